// Re-reducing a frame's picture the quick way gives what the full reduction gives:
// the same palette and the same index for every pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "color_reduction.h"
#include "frame_requantize.h"

namespace {

// A palette, a picture size and the list of indexes the pixels are drawn from; indexes may lie
// beyond the palette.
struct Case {
  const char* name;
  TPalette palette;
  int width, height;
  // Indexes used, spread over the picture in a scrambled order.
  std::vector<int> indexes;
};

// Builds `count` entries from i * step, each channel wrapped to 0..255 by & 255, so larger steps
// repeat; with step 7, i = 40 gives red 280 & 255 = 24, green 93, blue -25 & 255 = 231.
TPalette Ramp(int count, int step) {
  TPalette palette;
  for (int i = 0; i < count; ++i)
    palette.push_back(TRGB{uint8_t((i * step) & 255), uint8_t((i * step / 3) & 255), uint8_t((255 - i * step) & 255)});
  return palette;
}

std::vector<int> Upto(int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(i);
  return v;
}

// A linear congruential generator seeded with 12345 picks each pixel's index from c.indexes using
// the bits from 8 up, so each run builds the same scrambled picture.
TBitmap Picture(const Case& c) {
  TBitmap picture(c.width, c.height, 8);
  picture.SetPalette(c.palette);
  uint32_t seed = 12345;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      picture.ScanLine(y)[x] = uint8_t(c.indexes[(seed >> 8) % c.indexes.size()]);
    }
  return picture;
}

TEST(RequantizedBitmap, MatchesTheFullReduction) {
  const Case cases[] = {
      {"two colours", {TRGB{221, 232, 240}, TRGB{255, 0, 0}}, 64, 48, {0, 1}},
      // Colours that share a lookup key: the one the palette lists first answers.
      {"colours sharing a key", {TRGB{10, 10, 10}, TRGB{12, 13, 14}, TRGB{8, 9, 15}, TRGB{200, 100, 50}}, 40, 30,
       {0, 1, 2, 3}},
      {"system colours among them", {TRGB{0, 0, 0}, TRGB{255, 255, 255}, TRGB{128, 0, 0}, TRGB{1, 1, 1}}, 33, 17,
       {0, 1, 2, 3}},
      {"the same colour twice", {TRGB{5, 6, 7}, TRGB{90, 80, 70}, TRGB{5, 6, 7}}, 20, 20, {0, 1, 2}},
      {"indexes beyond a short palette", {TRGB{30, 60, 90}, TRGB{250, 20, 20}}, 25, 9, {0, 1, 7, 200}},
      {"only some of the palette in use", Ramp(256, 7), 31, 23, {3, 9, 27, 81, 243}},
      {"as many colours as the quantizer keeps", Ramp(256, 1), 60, 50, Upto(236)},
      {"one more than the quantizer keeps", Ramp(256, 1), 60, 50, Upto(237)},
      {"every index", Ramp(256, 3), 64, 64, Upto(256)},
      {"one pixel", {TRGB{17, 34, 51}}, 1, 1, {0}},
  };
  for (const Case& c : cases) {
    const TBitmap picture = Picture(c);
    // The reference: the full reduction with ReductionOptimizedWindows, nearest colour without
    // dithering, no given palette, 8 bits. The quick path must match its size, depth, palette and
    // every index.
    const TBitmap expected = ReduceBitmapColors(picture, ReductionOptimizedWindows, DitherNearest, TPalette{}, 8);
    const TBitmap quick = RequantizedBitmap(picture, 8);
    ASSERT_EQ(quick.Width(), expected.Width()) << c.name;
    ASSERT_EQ(quick.Height(), expected.Height()) << c.name;
    ASSERT_EQ(quick.BitsPerPixel(), expected.BitsPerPixel()) << c.name;
    EXPECT_TRUE(quick.Palette() == expected.Palette()) << c.name;
    // Counts every mismatched pixel rather than stopping at the first, so one failure shows how
    // far the two results differ.
    int differing = 0;
    for (int y = 0; y < expected.Height(); ++y)
      for (int x = 0; x < expected.Width(); ++x) differing += quick.ScanLine(y)[x] != expected.ScanLine(y)[x];
    EXPECT_EQ(differing, 0) << c.name;
  }
}

}  // namespace
