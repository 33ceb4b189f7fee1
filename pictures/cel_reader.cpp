/*
 * Decodes an uncompressed 8-bit Animator picture. ReadCelHeader reads the fixed little-endian
 * fields, and CheckCelHeader rejects any other variant or a size past the limits. ReadCel then
 * reads the 768-byte palette right after the 32-byte header, followed by one byte per pixel, and
 * copies the pixels row by row into an 8-bit bitmap.
 */
#include "cel_reader.h"

#include <algorithm>
#include <string>

#include "picture_errors.h"
#include "picture_support.h"

TCelHeader ReadCelHeader(std::span<const uint8_t> data) {
  TByteReader in(data);
  in.Take(CelHeaderSize);  // the whole header must be there
  // Back to the start to read the fields in order.
  in.Seek(0);
  TCelHeader h;
  h.Magic = in.U16LE();
  h.Width = in.U16LE();
  h.Height = in.U16LE();
  h.X = in.U16LE();
  h.Y = in.U16LE();
  h.Depth = in.U8();
  h.Compression = in.U8();
  h.DataSize = in.U32LE();
  return h;
}

void CheckCelHeader(const TCelHeader& h, const TPictureLimits& limits) {
  if (h.Magic != CelMagic) throw EPictureError(PictureText::Damaged, "not an Autodesk CEL/PIC file");
  if (h.Depth != 8)
    throw EPictureError(PictureText::UnsupportedVariant, "CEL/PIC depth " + std::to_string(h.Depth));
  if (h.Compression != 0)
    throw EPictureError(PictureText::UnsupportedVariant, "CEL/PIC compression " + std::to_string(h.Compression));
  CheckPictureSize(h.Width, h.Height, limits);
}

TBitmap ReadCel(std::span<const uint8_t> data, const TPictureLimits& limits) {
  const TCelHeader header = ReadCelHeader(data);
  CheckCelHeader(header, limits);
  TByteReader in(data);
  in.Seek(CelHeaderSize);
  // 256 entries of three bytes each.
  auto entries = in.Take(768);
  const size_t w = header.Width, h = header.Height;
  // Computed in 64 bits so a large width times height cannot wrap.
  auto pixels = in.Take(uint64_t(w) * h);

  // Animator stores six-bit VGA levels; a few later writers stored full bytes,
  // which shows as a level above 63.
  const bool sixBit = std::all_of(entries.begin(), entries.end(), [](uint8_t v) { return v < 64; });
  TPalette palette(256);
  for (size_t i = 0; i < 256; ++i) {
    // Six bits are widened to eight by repeating the top bits: 63 becomes 255, 32 becomes 130.
    auto level = [&](uint8_t v) { return sixBit ? uint8_t((v << 2) | (v >> 4)) : v; };
    palette[i] = TRGB{level(entries[3 * i]), level(entries[3 * i + 1]), level(entries[3 * i + 2])};
  }
  TBitmap bitmap(int(w), int(h), 8);
  bitmap.SetPalette(std::move(palette));
  for (size_t y = 0; y < h; ++y) std::copy_n(pixels.data() + y * w, w, bitmap.ScanLine(int(y)));
  return bitmap;
}
