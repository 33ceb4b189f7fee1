#include "bmp_rle_reader.h"

#include <string>

#include "picture_errors.h"
#include "picture_support.h"

namespace {
constexpr size_t FileHeaderSize = 14;

struct TBmpRleHeader {
  uint32_t PixelsAt = 0, HeaderSize = 0;
  int32_t Width = 0, Height = 0;
  uint16_t BitCount = 0;
  uint32_t Compression = 0, ColorsUsed = 0;
};

TBmpRleHeader ReadHeader(std::span<const uint8_t> data) {
  TByteReader in(data);
  if (in.U8() != 'B' || in.U8() != 'M') throw EPictureError(PictureText::Damaged, "not a BMP file");
  in.Skip(8);
  TBmpRleHeader h;
  h.PixelsAt = in.U32LE();
  h.HeaderSize = in.U32LE();
  h.Width = int32_t(in.U32LE());
  h.Height = int32_t(in.U32LE());
  in.Skip(2);  // planes
  h.BitCount = in.U16LE();
  h.Compression = in.U32LE();
  in.Skip(12);  // image size, resolution
  h.ColorsUsed = in.U32LE();
  return h;
}
}  // namespace

bool IsRleBmp(std::span<const uint8_t> data) {
  try {
    const TBmpRleHeader h = ReadHeader(data);
    const bool windowsHeader = h.HeaderSize == 40 || h.HeaderSize == 52 || h.HeaderSize == 56 ||
                               h.HeaderSize == 108 || h.HeaderSize == 124;
    return windowsHeader && h.Height > 0 &&
           ((h.Compression == 1 && h.BitCount == 8) || (h.Compression == 2 && h.BitCount == 4));
  } catch (const EPictureError&) {
    return false;
  }
}

TBitmap ReadRleBmp(std::span<const uint8_t> data, const TPictureLimits& limits) {
  const TBmpRleHeader h = ReadHeader(data);
  CheckPictureSize(h.Width, h.Height, limits);
  const int bits = h.BitCount;
  const uint32_t most = 1u << bits;
  const uint32_t colors = h.ColorsUsed == 0 ? most : h.ColorsUsed;
  if (colors > most) throw EPictureError(PictureText::Damaged, "BMP colour table of " + std::to_string(colors));
  TByteReader table(data);
  table.Seek(FileHeaderSize);
  table.Skip(h.HeaderSize);
  TPalette palette(colors);
  for (TRGB& c : palette) {
    auto entry = table.Take(4);
    c = TRGB{entry[2], entry[1], entry[0]};
  }
  const int w = h.Width, height = h.Height;
  TBitmap bitmap(w, height, IndexedDepthFor(int(colors)));
  bitmap.SetPalette(std::move(palette));

  TByteReader in(data);
  in.Seek(h.PixelsAt);
  // Where the next pixel goes: x may run past the row, and the pixels then land at
  // the start of the next one (which its own data then overwrites), as in the
  // general reader; writers that code the padding of each row rely on it.
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](int index) {
    if (uint32_t(index) >= colors) throw EPictureError(PictureText::Damaged, "BMP colour index beyond the table");
    const int64_t at = y * w + x++;
    if (at < int64_t(w) * height) bitmap.SetIndexAt(int(at % w), height - 1 - int(at / w), index);
  };
  while (y < height) {
    const uint8_t count = in.U8(), code = in.U8();
    if (count > 0) {
      for (int i = 0; i < count; ++i)
        put(bits == 8 ? code : (i % 2 == 0 ? code >> 4 : code & 15));
    } else if (code == 0) {  // end of the line
      x = 0;
      ++y;
    } else if (code == 1) {  // end of the picture
      break;
    } else if (code == 2) {  // a move right and up
      x += in.U8();
      y += in.U8();
    } else {  // `code` pixels as they are, padded to a whole word
      auto bytes = in.Take(bits == 8 ? code : (code + 1) / 2);
      for (int i = 0; i < code; ++i)
        put(bits == 8 ? bytes[size_t(i)] : (i % 2 == 0 ? bytes[size_t(i / 2)] >> 4 : bytes[size_t(i / 2)] & 15));
      if (bytes.size() % 2 && in.Remaining() > 0) in.Skip(1);
    }
  }
  return bitmap;
}
