// Engine bitmaps to QImage and back, for every depth, with and without a mask.
#include <gtest/gtest.h>

#include "image_conversion.h"
#include "toolkit_test_util.h"

namespace {
// The image's pixels as Qt's own conversion sees them (what a QPainter would draw);
// alpha below half counts as transparent.
TBitmap Drawn(const QImage& image) {
  // Converting to ARGB32, which holds unpremultiplied colour, gives one read path for every source
  // format (indexed, mono or premultiplied) and matches what Qt itself would draw.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  TBitmap bitmap(argb.width(), argb.height(), 24);
  // One byte per pixel in row order: at width 13, pixel (2,1) is entry 1 × 13 + 2 = 15.
  std::vector<uint8_t> mask(size_t(argb.width()) * argb.height());
  bool any = false;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb c = argb.pixel(x, y);
      bitmap.SetColorAt(x, y, TRGB{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))});
      // The line stores the below-half test in the mask and also sets any: alpha 127 is masked,
      // 128 is not.
      any |= (mask[size_t(y) * argb.width() + x] = qAlpha(c) < 128) != 0;
    }
  // A mask is attached only when some pixel is clear, so an opaque image compares as an unmasked
  // bitmap.
  if (any) bitmap.SetMask(mask);
  return bitmap;
}

// One row of the depth table: what PatternBitmap builds (depth, palette size, mask), the QImage
// format BitmapToImage must give, and the depth ImageToBitmap must give back.
struct DepthCase {
  const char* label;
  int bits;
  int paletteSize;
  bool masked;
  QImage::Format format;
  int bitsBack;
};

// In this table, 4-bit sources widen to Indexed8 and return as 8 bits, and 1 bit stays Mono; every
// masked source becomes ARGB32 and returns as 24 bits.
const DepthCase DepthCases[] = {
    {"1 bit", 1, 2, false, QImage::Format_Mono, 1},
    {"1 bit, one palette entry", 1, 1, false, QImage::Format_Mono, 1},
    {"4 bits", 4, 16, false, QImage::Format_Indexed8, 8},
    {"4 bits, short palette", 4, 5, false, QImage::Format_Indexed8, 8},
    {"8 bits", 8, 256, false, QImage::Format_Indexed8, 8},
    {"8 bits, short palette", 8, 9, false, QImage::Format_Indexed8, 8},
    {"24 bits", 24, 0, false, QImage::Format_RGB888, 24},
    {"1 bit masked", 1, 2, true, QImage::Format_ARGB32, 24},
    {"4 bits masked", 4, 16, true, QImage::Format_ARGB32, 24},
    {"8 bits masked", 8, 200, true, QImage::Format_ARGB32, 24},
    {"24 bits masked", 24, 0, true, QImage::Format_ARGB32, 24},
};

TEST(ImageConversion, EveryDepthShowsItsColoursAndComesBack) {
  // Odd widths cross byte and nibble boundaries inside a row.
  for (int width : {1, 13, 64}) {
    for (const DepthCase& c : DepthCases) {
      SCOPED_TRACE(std::string(c.label) + ", width " + std::to_string(width));
      const TBitmap bitmap = PatternBitmap(width, 7, c.bits, c.paletteSize, c.masked);
      const QImage image = BitmapToImage(bitmap);
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.format(), c.format);
      EXPECT_EQ(image.size(), QSize(width, 7));
      // Indexes beyond a short palette read as black on both sides.
      EXPECT_EQ(CompareColors(Drawn(image), bitmap), "");

      // The return trip starts from the produced QImage, so it checks ImageToBitmap on exactly
      // what BitmapToImage made.
      const TBitmap back = ImageToBitmap(image);
      EXPECT_EQ(back.BitsPerPixel(), c.bitsBack);
      EXPECT_EQ(back.Transparent(), c.masked);
      EXPECT_EQ(CompareColors(back, bitmap), "");
      // Only row 0 is checked pixel by pixel, masked pixels included.
      if (c.bitsBack == 24 && c.masked) {
        // Colours beneath the mask survive: the frame converter may still want them.
        for (int x = 0; x < width; ++x) EXPECT_EQ(back.ColorAt(x, 0), bitmap.ColorAt(x, 0)) << x;
      }
      if (c.bits <= 8 && !c.masked) {
        // Indexed stays indexed: same indexes, same palette (black entries added up to
        // the highest index used).
        int highest = 0;
        for (int y = 0; y < 7; ++y)
          for (int x = 0; x < width; ++x) {
            ASSERT_EQ(back.IndexAt(x, y), bitmap.IndexAt(x, y)) << x << "," << y;
            highest = std::max(highest, bitmap.IndexAt(x, y));
          }
        TPalette expected = bitmap.Palette();
        // For example, a 4-bit bitmap with a 5-entry palette and a highest index of 9 expects 10
        // entries, and a 1-bit bitmap with a single entry expects at least 2.
        expected.resize(std::max<size_t>({expected.size(), size_t(highest) + 1, c.bits == 1 ? 2u : 0u}));
        EXPECT_EQ(back.Palette(), expected);
      }
    }
  }
}

TEST(ImageConversion, ForeignImagesBecomeBitmaps) {
  struct Case {
    const char* label;
    QImage image;
    int bits;
    bool masked;
  };
  // Pixels left at alpha 0 are masked; (2,1) at alpha 200 stays visible and (3,1) at alpha 100 is
  // masked, with the 128 cut-off between them.
  QImage premultiplied(5, 3, QImage::Format_ARGB32_Premultiplied);
  premultiplied.fill(qRgba(0, 0, 0, 0));
  premultiplied.setPixel(1, 1, qPremultiply(qRgba(200, 100, 50, 255)));
  premultiplied.setPixel(2, 1, qPremultiply(qRgba(200, 100, 50, 200)));  // mostly opaque stays
  premultiplied.setPixel(3, 1, qPremultiply(qRgba(200, 100, 50, 100)));  // mostly clear goes

  QImage indexed(4, 2, QImage::Format_Indexed8);
  // Entry 1 is green with alpha 0, so pixel (1,0) must come back masked while the result stays
  // 8-bit.
  indexed.setColorTable({qRgb(255, 0, 0), qRgba(0, 255, 0, 0), qRgb(0, 0, 255)});
  indexed.fill(0);
  indexed.setPixel(1, 0, 1);
  indexed.setPixel(3, 1, 2);

  // MonoLSB keeps the leftmost pixel in each byte's low bit; pixel 9 lies in the row's second
  // byte, so reading the bits in the wrong order would move it.
  QImage lsb(10, 2, QImage::Format_MonoLSB);
  lsb.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  lsb.fill(0);
  lsb.setPixel(9, 1, 1);

  // RGB32 carries no alpha, so the expected result is 24 bits and unmasked.
  QImage opaque(6, 2, QImage::Format_RGB32);
  opaque.fill(qRgb(12, 34, 56));

  const Case cases[] = {
      {"premultiplied alpha", premultiplied, 24, true},
      {"indexed with a clear colour-table entry", indexed, 8, true},
      {"least significant bit first", lsb, 1, false},
      {"32-bit opaque", opaque, 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TBitmap bitmap = ImageToBitmap(c.image);
    EXPECT_EQ(bitmap.BitsPerPixel(), c.bits);
    EXPECT_EQ(bitmap.Transparent(), c.masked);
    // Qt's own conversion of the same source image is the reference for the colours.
    EXPECT_EQ(CompareColors(bitmap, Drawn(c.image)), "");
  }
  const TBitmap fromPremultiplied = ImageToBitmap(premultiplied);
  // The fully opaque premultiplied pixel must come back as its straight colour.
  EXPECT_EQ(fromPremultiplied.ColorAt(1, 1), (TRGB{200, 100, 50}));
  EXPECT_FALSE(fromPremultiplied.MaskAt(2, 1));
  EXPECT_TRUE(fromPremultiplied.MaskAt(3, 1));
}

TEST(ImageConversion, EmptyOnEitherSideStaysEmpty) {
  EXPECT_TRUE(BitmapToImage(TBitmap()).isNull());
  EXPECT_TRUE(ImageToBitmap(QImage()).Empty());
}
}  // namespace
