/*
 * Builds a complete uncompressed Windows bitmap file in memory: a 14-byte file header, a 40-byte
 * information header, a colour table for indexed depths, then the pixel rows bottom first, each
 * padded to four bytes. All sizes are worked out before writing so the headers can state them.
 * WriteBmpFile only hands the bytes to WriteWholeFile.
 */
#include "bmp_writer.h"

#include <algorithm>

#include "picture_errors.h"
#include "picture_support.h"

namespace {
// Little-endian: low byte first.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
// Low half first, so 0x12345678 comes out as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
}  // namespace

std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap) {
  if (bitmap.Empty()) throw EPictureError(PictureText::EmptyBitmap);
  const int bits = bitmap.BitsPerPixel();
  const size_t rowBytes = PackedRowBytes(bitmap.Width(), bits);
  // Rounds up to a multiple of four: 10 bytes become 12.
  const size_t storedRow = (rowBytes + 3) & ~size_t(3);
  const size_t colors = bitmap.IsIndexed() ? std::min(bitmap.Palette().size(), size_t(1) << bits) : 0;
  // Readers disagree about short colour tables; a full one costs at most 1 KB.
  const size_t tableEntries = bitmap.IsIndexed() ? size_t(1) << bits : 0;
  // Where the pixels start: for 8 bits, 14 + 40 + 256 × 4 = 1078.
  const size_t offset = 14 + 40 + tableEntries * 4;
  const size_t total = offset + storedRow * size_t(bitmap.Height());
  // The file size field holds only 32 bits.
  if (total > 0xFFFFFFFFu) throw EPictureError(PictureText::TooLarge, "over 4 GB as a bitmap file");

  std::vector<uint8_t> out;
  out.reserve(total);
  out.push_back('B');
  out.push_back('M');
  Put32(out, uint32_t(total));
  Put32(out, 0);
  Put32(out, uint32_t(offset));
  Put32(out, 40);
  Put32(out, uint32_t(bitmap.Width()));
  Put32(out, uint32_t(bitmap.Height()));  // positive: bottom row first
  Put16(out, 1);
  Put16(out, uint32_t(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, uint32_t(storedRow * size_t(bitmap.Height())));
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, uint32_t(tableEntries));
  Put32(out, uint32_t(colors));
  for (size_t i = 0; i < tableEntries; ++i) {
    // Table entries past the palette are written black.
    TRGB c = i < colors ? bitmap.Palette()[i] : TRGB{};
    out.insert(out.end(), {c.b, c.g, c.r, 0});
  }
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    const uint8_t* row = bitmap.ScanLine(y);
    if (bits == 24) {
      // Scanlines hold red, green, blue; the file wants blue first.
      for (int x = 0; x < bitmap.Width(); ++x) out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    } else {
      out.insert(out.end(), row, row + rowBytes);
    }
    // Pads with zero bytes up to the stored row length.
    out.resize(out.size() + storedRow - rowBytes, 0);
  }
  return out;
}

void WriteBmpFile(const TBitmap& bitmap, const std::string& path) {
  WriteWholeFile(path, EncodeBmp(bitmap));
}
