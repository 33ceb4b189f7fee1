#include "tga_reader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "picture_errors.h"
#include "picture_alpha.h"
#include "picture_support.h"

namespace {
struct TTgaColor {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

int BytesOf(int bits) { return (bits + 7) / 8; }

// One pixel or palette entry as stored: 15 and 16 bits are x1555 (bit 15 alpha when
// the picture says it has one), 24 bits B G R, 32 bits B G R A.
TTgaColor DecodeColor(const uint8_t* p, int bits, bool alphaBit) {
  TTgaColor c;
  switch (bits) {
    case 15:
    case 16: {
      const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
      auto five = [](unsigned x) { return uint8_t((x << 3) | (x >> 2)); };
      c.r = five((v >> 10) & 31);
      c.g = five((v >> 5) & 31);
      c.b = five(v & 31);
      c.a = alphaBit && bits == 16 && !(v & 0x8000) ? 0 : 255;
      break;
    }
    case 24: c = {p[2], p[1], p[0], 255}; break;
    case 32: c = {p[2], p[1], p[0], alphaBit ? p[3] : uint8_t(255)}; break;
  }
  return c;
}

bool IsRle(uint8_t type) { return type >= TgaRleColorMapped; }
uint8_t BaseType(uint8_t type) { return IsRle(type) ? uint8_t(type - 8) : type; }

// Calls take(i, pixel) for every stored pixel in file order, without a copy of the
// whole picture as stored: run-length packets may run on from one row into the next.
template <typename Take>
void ForEachStoredPixel(TByteReader& in, const TTgaHeader& h, Take take) {
  const size_t pixelBytes = size_t(BytesOf(h.PixelBits));
  const size_t pixels = size_t(h.Width) * h.Height;
  if (!IsRle(h.ImageType)) {
    const uint8_t* stored = in.Take(uint64_t(pixels) * pixelBytes).data();
    for (size_t i = 0; i < pixels; ++i) take(i, stored + i * pixelBytes);
    return;
  }
  size_t i = 0;
  while (i < pixels) {
    const uint8_t packet = in.U8();
    const size_t count = size_t(packet & 0x7F) + 1;
    if (count > pixels - i) throw EPictureError(PictureText::Damaged, "TGA packet runs past the picture");
    if (packet & 0x80) {
      const uint8_t* pixel = in.Take(pixelBytes).data();
      for (size_t k = 0; k < count; ++k) take(i++, pixel);
    } else {
      const uint8_t* run = in.Take(count * pixelBytes).data();
      for (size_t k = 0; k < count; ++k) take(i++, run + k * pixelBytes);
    }
  }
}
}  // namespace

TTgaHeader ReadTgaHeader(std::span<const uint8_t> data) {
  TByteReader in(data);
  TTgaHeader h;
  h.IdLength = in.U8();
  h.ColorMapType = in.U8();
  h.ImageType = in.U8();
  h.ColorMapFirst = in.U16LE();
  h.ColorMapLength = in.U16LE();
  h.ColorMapEntryBits = in.U8();
  in.Skip(4);  // x and y origin: placement on a screen, not used here
  h.Width = in.U16LE();
  h.Height = in.U16LE();
  h.PixelBits = in.U8();
  h.Descriptor = in.U8();
  return h;
}

void CheckTgaHeader(const TTgaHeader& h, const TPictureLimits& limits) {
  // The format has no signature: a palette flag that is neither 0 nor 1, or an image
  // type no writer uses, means some other file.
  if (h.ColorMapType > 1 || h.ImageType > 127) throw EPictureError(PictureText::Damaged, "not a TGA file");
  const uint8_t type = BaseType(h.ImageType);
  if (h.ImageType == 0 || (h.ImageType > TgaGray && h.ImageType < TgaRleColorMapped) || h.ImageType > TgaRleGray)
    throw EPictureError(PictureText::UnsupportedVariant, "TGA image type " + std::to_string(h.ImageType));
  bool depthOk = false;
  switch (type) {
    case TgaColorMapped: depthOk = h.PixelBits == 8 || h.PixelBits == 16; break;
    case TgaTrueColor: depthOk = h.PixelBits == 15 || h.PixelBits == 16 || h.PixelBits == 24 || h.PixelBits == 32; break;
    case TgaGray: depthOk = h.PixelBits == 8 || h.PixelBits == 16; break;
  }
  if (!depthOk)
    throw EPictureError(PictureText::UnsupportedVariant, "TGA pixel depth " + std::to_string(h.PixelBits));
  if (h.ColorMapType == 1) {
    const uint8_t e = h.ColorMapEntryBits;
    if (e != 15 && e != 16 && e != 24 && e != 32)
      throw EPictureError(PictureText::UnsupportedVariant, "TGA palette entry size " + std::to_string(e));
  }
  if (type == TgaColorMapped && (h.ColorMapType != 1 || h.ColorMapLength == 0))
    throw EPictureError(PictureText::Damaged, "TGA palette missing");
  CheckPictureSize(h.Width, h.Height, limits);
}

TBitmap ReadTga(std::span<const uint8_t> data, const TPictureLimits& limits) {
  const TTgaHeader h = ReadTgaHeader(data);
  CheckTgaHeader(h, limits);
  TByteReader in(data);
  in.Seek(TgaHeaderSize);
  in.Skip(h.IdLength);
  const uint8_t type = BaseType(h.ImageType);
  const bool alphaBit = (h.Descriptor & 0x0F) != 0;

  std::vector<TTgaColor> palette;
  if (h.ColorMapType == 1) {
    const int entryBytes = BytesOf(h.ColorMapEntryBits);
    auto entries = in.Take(uint64_t(h.ColorMapLength) * entryBytes);
    for (size_t i = 0; i < h.ColorMapLength; ++i)
      palette.push_back(DecodeColor(entries.data() + i * size_t(entryBytes), h.ColorMapEntryBits, alphaBit));
  }
  // Before allocating: the data must be able to fill the picture. A run-length
  // packet of one count byte and one pixel gives 128 pixels at most.
  const uint64_t pixels = uint64_t(h.Width) * h.Height, pixelBytes = uint64_t(BytesOf(h.PixelBits));
  const uint64_t needed = IsRle(h.ImageType) ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
  if (needed > in.Remaining()) throw EPictureError(PictureText::Damaged, "TGA pixel data too short");

  const int w = h.Width, height = h.Height;
  const bool topFirst = h.Descriptor & 0x20, rightToLeft = h.Descriptor & 0x10;
  // Where the i-th stored pixel shows.
  auto place = [&](size_t i, int& x, int& y) {
    const int row = int(i / size_t(w)), column = int(i % size_t(w));
    y = topFirst ? row : height - 1 - row;
    x = rightToLeft ? w - 1 - column : column;
  };
  // The alpha plane is made on the first pixel that is not opaque. An alpha channel
  // that is 0 everywhere was left unset by its writer.
  std::vector<uint8_t> alpha;
  bool anyAlpha = false;
  auto setAlpha = [&](int x, int y, uint8_t a) {
    anyAlpha = anyAlpha || a != 0;
    if (a == 255) return;
    if (alpha.empty()) alpha.assign(size_t(w) * size_t(height), 255);
    alpha[size_t(y) * size_t(w) + size_t(x)] = a;
  };

  TBitmap bitmap;
  if (type == TgaColorMapped) {
    const size_t first = h.ColorMapFirst;
    const bool indexed = h.PixelBits == 8 && first + palette.size() <= 256;
    if (indexed) {
      // Indexes are kept; entries before the first stored one read as black.
      TPalette colors(first + palette.size());
      for (size_t i = 0; i < palette.size(); ++i) colors[first + i] = TRGB{palette[i].r, palette[i].g, palette[i].b};
      bitmap = TBitmap(w, height, IndexedDepthFor(int(colors.size())));
      bitmap.SetPalette(std::move(colors));
    } else {
      bitmap = TBitmap(w, height, 24);
    }
    ForEachStoredPixel(in, h, [&](size_t i, const uint8_t* p) {
      int x, y;
      place(i, x, y);
      const size_t index = h.PixelBits == 8 ? p[0] : size_t(p[0] | p[1] << 8);
      if (index < first || index - first >= palette.size())
        throw EPictureError(PictureText::Damaged, "TGA colour index outside the palette");
      const TTgaColor& c = palette[index - first];
      if (indexed)
        bitmap.SetIndexAt(x, y, int(index));
      else
        bitmap.SetColorAt(x, y, TRGB{c.r, c.g, c.b});
      setAlpha(x, y, c.a);
    });
  } else if (type == TgaGray) {
    bitmap = TBitmap(w, height, 8);
    TPalette ramp(256);
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    bitmap.SetPalette(std::move(ramp));
    ForEachStoredPixel(in, h, [&](size_t i, const uint8_t* p) {
      int x, y;
      place(i, x, y);
      bitmap.ScanLine(y)[x] = p[0];
      setAlpha(x, y, h.PixelBits == 16 ? p[1] : uint8_t(255));  // gray and alpha
    });
  } else {
    bitmap = TBitmap(w, height, 24);
    ForEachStoredPixel(in, h, [&](size_t i, const uint8_t* p) {
      int x, y;
      place(i, x, y);
      const TTgaColor c = DecodeColor(p, h.PixelBits, alphaBit);
      uint8_t* out = bitmap.ScanLine(y) + 3 * size_t(x);
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
      setAlpha(x, y, c.a);
    });
  }
  if (anyAlpha && !alpha.empty()) ApplyAlphaPlane(bitmap, alpha);
  return bitmap;
}
