// Writers: BMP and PNG come back exactly, JPEG within a quality floor; PNG rows use
// the "Up" filter only.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "../engine/file_size_limit.h"
#include "bmp_writer.h"
#include "jpeg_codec.h"
#include "picture_errors.h"
#include "picture_reader.h"
#include "picture_test_support.h"
#include "png_codec.h"

namespace {
struct Shape {
  const char* name;
  TBitmap bitmap;
};

std::vector<Shape> Shapes() {
  TBitmap shortPalette = PalettePicture(5, 3, 8, 3);  // 8 bits, 3 entries
  return {{"1bit_odd_width", PalettePicture(13, 5, 1, 2)},
          {"4bit", PalettePicture(9, 4, 4, 16)},
          {"8bit_short_palette", shortPalette},
          {"8bit_full", PalettePicture(31, 7, 8, 256)},
          {"24bit", ColorPicture(17, 6)},
          {"one_pixel", ColorPicture(1, 1)}};
}

// The filter byte of every row in the PNG's image data.
std::vector<int> PngRowFilters(const std::vector<uint8_t>& png, size_t rowBytes, int rows) {
  std::vector<uint8_t> compressed;
  for (size_t at = 8; at + 8 <= png.size();) {
    uint32_t length = uint32_t(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
      compressed.insert(compressed.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    at += 12 + length;
  }
  std::vector<uint8_t> raw((rowBytes + 1) * rows);
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, compressed.data(), compressed.size()), Z_OK);
  std::vector<int> filters;
  for (int y = 0; y < rows; ++y) filters.push_back(raw[y * (rowBytes + 1)]);
  return filters;
}
}  // namespace

TEST(Writers, BmpAndPngComeBackExactly) {
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    const TMatch match = shape.bitmap.IsIndexed() ? TMatch::Indexes : TMatch::Colors;
    try {
      // BMP is read back by GraphicsMagick, PNG by libpng: neither shares code with its writer.
      EXPECT_EQ(CompareBitmaps(ReadPicture(EncodeBmp(shape.bitmap), "bmp"), shape.bitmap, match), "") << "BMP";
      TBitmap png = ReadPng(EncodePng(shape.bitmap));
      EXPECT_EQ(CompareBitmaps(png, shape.bitmap, match), "") << "PNG";
      EXPECT_EQ(png.BitsPerPixel(), shape.bitmap.BitsPerPixel()) << "PNG";
    } catch (const EPictureError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(Writers, PngUsesOnlyTheUpFilter) {
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    const TBitmap& b = shape.bitmap;
    if (b.Height() == 1) continue;  // libpng filters nothing in a picture of one row
    auto filters = PngRowFilters(EncodePng(b), PackedRowBytes(b.Width(), b.IsIndexed() ? b.BitsPerPixel() : 24),
                                 b.Height());
    EXPECT_EQ(filters, std::vector<int>(size_t(b.Height()), 2));
  }
}

TEST(Writers, JpegFollowsQualityAndGrayscale) {
  const TBitmap picture = SmoothPicture(96, 64);
  const auto high = EncodeJpeg(picture, {90, false, false});
  const auto low = EncodeJpeg(picture, {10, false, false});
  EXPECT_EQ(CompareBitmaps(ReadJpeg(high), picture, TMatch::Psnr, 35), "");
  EXPECT_EQ(CompareBitmaps(ReadJpeg(low), picture, TMatch::Psnr, 22), "");
  EXPECT_LT(low.size(), high.size());

  TBitmap gray = ReadJpeg(EncodeJpeg(picture, {90, true, false}));
  EXPECT_EQ(gray.BitsPerPixel(), 8);
  TBitmap expectedGray = GrayPicture(96, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      TRGB c = picture.ColorAt(x, y);
      uint8_t v = uint8_t((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000);
      expectedGray.SetColorAt(x, y, TRGB{v, v, v});
    }
  EXPECT_EQ(CompareBitmaps(gray, expectedGray, TMatch::Psnr, 35), "");

  // Smoothing governs decoding only; the written file does not change.
  EXPECT_EQ(EncodeJpeg(picture, {90, false, true}), high);
  // Palette bitmaps are written through their palette.
  TBitmap indexed = PalettePicture(16, 16, 4, 9);
  TBitmap colors = indexed;
  colors.SetPixelFormat(24);
  EXPECT_EQ(EncodeJpeg(indexed), EncodeJpeg(colors));
}

TEST(Writers, RefuseEmptyBitmapsAndUnwritablePaths) {
  struct Case {
    const char* name;
    void (*write)(const TBitmap&, const std::string&);
  };
  const Case cases[] = {{"bmp", [](const TBitmap& b, const std::string& p) { WriteBmpFile(b, p); }},
                        {"png", [](const TBitmap& b, const std::string& p) { WritePngFile(b, p); }},
                        {"jpg", [](const TBitmap& b, const std::string& p) { WriteJpegFile(b, p); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.write(TBitmap(0, 0, 24), "/tmp/never-written");
      ADD_FAILURE() << "empty bitmap written";
    } catch (const EPictureError& e) {
      EXPECT_STREQ(e.Text(), PictureText::EmptyBitmap);
    }
    try {
      c.write(ColorPicture(2, 2), "/nonexistent-folder/picture");
      ADD_FAILURE() << "no error for a missing folder";
    } catch (const EPictureError& e) {
      EXPECT_STREQ(e.Text(), PictureText::CannotWrite);
    }
  }
}

// A frame's transparency survives PNG export: one transparent index becomes a tRNS
// entry (the picture stays indexed), any other mask an alpha channel.
TEST(Writers, PngKeepsTheMask) {
  TBitmap oneIndex = PalettePicture(12, 5, 8, 6);
  std::vector<uint8_t> mask(oneIndex.Pixels().size());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 12; ++x) {
      if (x < 4) oneIndex.SetIndexAt(x, y, 5);
      mask[size_t(y) * 12 + x] = oneIndex.IndexAt(x, y) == 5;
    }
  oneIndex.SetMask(mask);
  TBitmap holes = PalettePicture(12, 5, 4, 16);
  PunchHoles(holes);  // masked pixels of many indexes, some also shown unmasked
  TBitmap rgb = ColorPicture(9, 7);
  PunchHoles(rgb);
  struct Case {
    const char* name;
    const TBitmap& bitmap;
    int bits;
  } cases[] = {{"one index", oneIndex, 8}, {"indexed holes", holes, 24}, {"true colour holes", rgb, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBitmap back = ReadPng(EncodePng(c.bitmap));
    EXPECT_EQ(CompareBitmaps(back, c.bitmap, TMatch::Colors), "");
    EXPECT_EQ(back.BitsPerPixel(), c.bits);
  }
}

// A disk that fills up part-way through a picture: each writer fails, and the old
// picture is still there byte for byte, with no temporary file beside it.
TEST(Writers, WriteFailingPartWayLeavesTheOldPicture) {
  namespace fs = std::filesystem;
  // Noise, so that every format needs far more than the limit.
  TBitmap noise(200, 150, 24);
  std::mt19937 random(3);
  for (uint8_t& byte : noise.Pixels()) byte = uint8_t(random());
  struct Case {
    const char* name;
    void (*write)(const TBitmap&, const std::string&);
  };
  const Case cases[] = {{"bmp", [](const TBitmap& b, const std::string& p) { WriteBmpFile(b, p); }},
                        {"png", [](const TBitmap& b, const std::string& p) { WritePngFile(b, p); }},
                        {"jpg", [](const TBitmap& b, const std::string& p) { WriteJpegFile(b, p); }}};
  const fs::path dir = fs::temp_directory_path() / ("reelcraft-writers-" + std::to_string(std::random_device()()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir);
    const fs::path path = dir / (std::string("picture.") + c.name);
    const std::string old = "the old picture";
    std::ofstream(path, std::ios::binary) << old;
    const int code = RunWithFileSizeLimit(4096, [&] {
      try {
        c.write(noise, path.string());
      } catch (const EPictureError& e) {
        return std::strcmp(e.Text(), PictureText::CannotWrite) == 0;
      }
      return false;
    });
    EXPECT_EQ(code, 0) << "no CannotWrite error";
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
  }
}
