// One rule for alpha in every reader: alpha 0 is transparent (the mask), partial
// alpha is blended over the white canvas, opaque pixels stay as they are. The files
// are written here byte by byte, each with the same three pixels.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "picture_reader.h"

namespace {
using Bytes = std::vector<uint8_t>;

void Put32BE(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void PngChunk(Bytes& out, const char* type, const Bytes& data) {
  Put32BE(out, uint32_t(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32BE(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A one-row PNG: colour type, the row's samples (filter byte added), and the
// palette and tRNS chunks when given.
Bytes Png(uint8_t colorType, int width, const Bytes& samples, const Bytes& palette = {}, const Bytes& trns = {}) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Put32BE(header, uint32_t(width));
  Put32BE(header, 1);
  header.insert(header.end(), {8, colorType, 0, 0, 0});
  PngChunk(out, "IHDR", header);
  if (!palette.empty()) PngChunk(out, "PLTE", palette);
  if (!trns.empty()) PngChunk(out, "tRNS", trns);
  Bytes raw = {0};
  raw.insert(raw.end(), samples.begin(), samples.end());
  uLongf size = compressBound(uLong(raw.size()));
  Bytes packed(size);
  compress(packed.data(), &size, raw.data(), uLong(raw.size()));
  packed.resize(size);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", {});
  return out;
}

// A one-row 32-bit TGA, top row first, with 8 alpha bits.
Bytes Tga(const Bytes& bgra) {
  Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(bgra.size() / 4), 0, 1, 0, 32, 0x28};
  out.insert(out.end(), bgra.begin(), bgra.end());
  return out;
}

TEST(Alpha, EveryReaderBlendsPartialAlphaAndMasksAlphaZero) {
  // Pixels: opaque, half transparent, fully transparent; blue, or gray 0 for gray files.
  struct Case {
    const char* name;
    Bytes file;
    const char* extension;
    TRGB opaque, half;
  };
  const TRGB blue{0, 0, 255}, halfBlue{127, 127, 255}, black{0, 0, 0}, halfBlack{127, 127, 127};
  const Case cases[] = {
      {"PNG RGBA", Png(6, 3, {0, 0, 255, 255, 0, 0, 255, 128, 0, 0, 255, 0}), "png", blue, halfBlue},
      {"PNG gray and alpha", Png(4, 3, {0, 255, 0, 128, 0, 0}), "png", black, halfBlack},
      {"PNG palette with tRNS", Png(3, 3, {0, 1, 2}, {0, 0, 255, 0, 0, 255, 0, 0, 255}, {255, 128, 0}), "png", blue,
       halfBlue},
      {"TGA 32 bits", Tga({255, 0, 0, 255, 255, 0, 0, 128, 255, 0, 0, 0}), "tga", blue, halfBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap picture;
    try {
      picture = ReadPicture(c.file, c.extension);
    } catch (const EPictureError& e) {
      FAIL() << e.what();
    }
    ASSERT_EQ(picture.Width(), 3);
    ASSERT_TRUE(picture.Transparent());
    EXPECT_FALSE(picture.MaskAt(0, 0));
    EXPECT_FALSE(picture.MaskAt(1, 0)) << "half transparent is shown, not dropped";
    EXPECT_TRUE(picture.MaskAt(2, 0));
    EXPECT_EQ(picture.ColorAt(0, 0), c.opaque);
    EXPECT_EQ(picture.ColorAt(1, 0), c.half);
  }
}
}  // namespace
