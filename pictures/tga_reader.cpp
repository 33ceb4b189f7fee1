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

// Pixels as stored, whole picture, in file order. Run-length packets may run on
// from one row into the next.
std::vector<uint8_t> ReadPixelBytes(TByteReader& in, const TTgaHeader& h) {
  const size_t pixelBytes = size_t(BytesOf(h.PixelBits));
  const size_t total = size_t(h.Width) * h.Height * pixelBytes;
  if (!IsRle(h.ImageType)) {
    auto bytes = in.Take(total);
    return {bytes.begin(), bytes.end()};
  }
  // Before allocating: a packet of one count byte and one pixel gives 128 pixels at
  // most, so a short file cannot claim a huge picture.
  const uint64_t pixels = uint64_t(h.Width) * h.Height;
  if ((pixels + 127) / 128 * (1 + pixelBytes) > in.Remaining())
    throw EPictureError(PictureText::Damaged, "TGA run-length data too short");
  std::vector<uint8_t> out(total);
  size_t o = 0;
  while (o < total) {
    const uint8_t packet = in.U8();
    const size_t count = size_t(packet & 0x7F) + 1;
    if (count * pixelBytes > total - o) throw EPictureError(PictureText::Damaged, "TGA packet runs past the picture");
    if (packet & 0x80) {
      auto pixel = in.Take(pixelBytes);
      for (size_t i = 0; i < count; ++i, o += pixelBytes) std::copy(pixel.begin(), pixel.end(), out.begin() + std::ptrdiff_t(o));
    } else {
      auto run = in.Take(count * pixelBytes);
      std::copy(run.begin(), run.end(), out.begin() + std::ptrdiff_t(o));
      o += run.size();
    }
  }
  return out;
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
  const std::vector<uint8_t> stored = ReadPixelBytes(in, h);

  const int w = h.Width, height = h.Height;
  const size_t pixelBytes = size_t(BytesOf(h.PixelBits));
  const bool topFirst = h.Descriptor & 0x20, rightToLeft = h.Descriptor & 0x10;
  // The stored pixel that shows at (x, y).
  auto at = [&](int x, int y) {
    const size_t row = size_t(topFirst ? y : height - 1 - y), column = size_t(rightToLeft ? w - 1 - x : x);
    return stored.data() + (row * size_t(w) + column) * pixelBytes;
  };

  TBitmap bitmap;
  std::vector<uint8_t> alpha(size_t(w) * size_t(height), 255);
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
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = at(x, y);
        const size_t index = h.PixelBits == 8 ? p[0] : size_t(p[0] | p[1] << 8);
        if (index < first || index - first >= palette.size())
          throw EPictureError(PictureText::Damaged, "TGA colour index outside the palette");
        const TTgaColor& c = palette[index - first];
        if (indexed)
          bitmap.SetIndexAt(x, y, int(index));
        else
          bitmap.SetColorAt(x, y, TRGB{c.r, c.g, c.b});
        alpha[size_t(y) * w + x] = c.a;
      }
  } else if (type == TgaGray) {
    bitmap = TBitmap(w, height, 8);
    TPalette ramp(256);
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    bitmap.SetPalette(std::move(ramp));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = at(x, y);
        bitmap.SetIndexAt(x, y, p[0]);
        if (h.PixelBits == 16) alpha[size_t(y) * w + x] = p[1];  // gray and alpha
      }
  } else {
    bitmap = TBitmap(w, height, 24);
    for (int y = 0; y < height; ++y) {
      uint8_t* out = bitmap.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const TTgaColor c = DecodeColor(at(x, y), h.PixelBits, alphaBit);
        out[3 * x] = c.r;
        out[3 * x + 1] = c.g;
        out[3 * x + 2] = c.b;
        alpha[size_t(y) * w + x] = c.a;
      }
    }
  }
  // An alpha channel that is 0 everywhere was left unset by its writer.
  if (std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 0; })) ApplyAlphaPlane(bitmap, alpha);
  return bitmap;
}
