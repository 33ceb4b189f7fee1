#include "ditherers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color_lookup.h"
#include "palettes.h"

namespace {

// Black or white by the red channel, remembering every red value it was asked
// about: the values show exactly what the ditherer added to each pixel, and in
// which order it visited them.
class RecordingLookup : public TColorLookup {
public:
  RecordingLookup() : TColorLookup(2) {}
  int NearestEntry(int red, int, int, TRGB& actual) override {
    asked.push_back(red);
    const uint8_t v = red >= 128 ? 255 : 0;
    actual = TRGB{v, v, v};
    return v ? 1 : 0;
  }
  std::vector<int> asked;
};

std::vector<uint8_t> GrayRow(const std::vector<uint8_t>& values) {
  std::vector<uint8_t> row;
  for (uint8_t v : values) row.insert(row.end(), {v, v, v});
  return row;
}

const char* ModeName(DitherMode mode) {
  static const char* const names[] = {"Nearest", "FloydSteinberg", "Stucki", "Sierra",
                                      "JaJuNi",  "SteveArche",     "Burkes"};
  return names[mode];
}

const DitherMode kAllModes[] = {DitherNearest, DitherFloydSteinberg, DitherStucki, DitherSierra,
                                DitherJaJuNi,  DitherSteveArche,     DitherBurkes};

class EveryDitherer : public testing::TestWithParam<DitherMode> {};

TEST_P(EveryDitherer, WalksRowsAsASerpentine) {
  RecordingLookup lookup;
  auto ditherer = MakeDitherer(GetParam(), 4, lookup);
  ASSERT_TRUE(ditherer);
  std::vector<int> columns, directions;
  TRGB actual;
  for (int row = 0; row < 3; ++row) {
    directions.push_back(ditherer->RowDirection());
    for (int n = 0; n < 4; ++n) {
      columns.push_back(ditherer->CurrentColumn());
      if (n == 1)
        ditherer->SkipPixel();
      else
        ditherer->DitherPixel(0, 0, 0, actual);
    }
    ditherer->NextRow();
  }
  EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3}));
  EXPECT_EQ(directions, (std::vector<int>{1, -1, 1}));
  EXPECT_EQ(lookup.asked.size(), 9u) << "skipped pixels are not looked up";
}

TEST_P(EveryDitherer, KeepsAnAreaOfAnExactPaletteColour) {
  TFastColorLookup lookup(MakeHalftonePalette());  // entry 100 is (128, 128, 64)
  const int width = 13, height = 7;
  auto ditherer = MakeDitherer(GetParam(), width, lookup);
  std::vector<uint8_t> rgb;
  for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {128, 128, 64});
  std::vector<uint8_t> indexes(width);
  for (int y = 0; y < height; ++y) {
    ditherer->DitherRow(rgb.data(), indexes.data());
    EXPECT_EQ(indexes, std::vector<uint8_t>(width, 100)) << "row " << y;
  }
}

// One row of 100s against a threshold at 128: the second and third values show the
// weights the kernel puts one and two pixels ahead, and its divisor and rounding.
struct FirstRowCase {
  DitherMode mode;
  std::vector<int> values;
};

const FirstRowCase kFirstRows[] = {
    {DitherNearest, {100, 100, 100}},         {DitherFloydSteinberg, {100, 144, 52}},
    {DitherStucki, {100, 119, 132}},          {DitherSierra, {100, 116, 128}},
    {DitherJaJuNi, {100, 115, 127}},          {DitherSteveArche, {100, 100, 116}},
    {DitherBurkes, {100, 125, 144}},
};

class FirstRow : public testing::TestWithParam<FirstRowCase> {};

TEST_P(FirstRow, SpreadsTheErrorAhead) {
  RecordingLookup lookup;
  auto ditherer = MakeDitherer(GetParam().mode, 3, lookup);
  const auto row = GrayRow({100, 100, 100});
  std::vector<uint8_t> indexes(3);
  ditherer->DitherRow(row.data(), indexes.data());
  EXPECT_EQ(lookup.asked, GetParam().values);
}

// Two rows worked by hand; the second row runs right to left, so its values are
// listed for columns 2, 1, 0.
struct TwoRowCase {
  const char* name;
  DitherMode mode;
  std::vector<uint8_t> row0, row1;
  std::vector<int> values;
  std::vector<uint8_t> indexes0, indexes1;
};

const TwoRowCase kTwoRows[] = {
    // Row 1 column 0: 100 + (-299 - 714 + 8) / 16 = 100 - 62 (division truncates).
    {"FloydSteinberg", DitherFloydSteinberg, {100, 100, 100}, {100, 100, 100}, {100, 144, 52, 100, 153, 38},
     {0, 1, 0}, {0, 1, 0}},
    // Column 1 hits white exactly (error 0): nothing is carried on and the
    // running values below stay as they were.
    {"FloydSteinbergZeroError", DitherFloydSteinberg, {100, 255, 100}, {100, 100, 100},
     {100, 255, 100, 100, 181, 118}, {0, 1, 0}, {0, 1, 0}},
    {"Stucki", DitherStucki, {100, 100, 100}, {100, 100, 100}, {100, 119, 132, 94, 138, 111}, {0, 0, 1},
     {0, 1, 0}},
};

class TwoRows : public testing::TestWithParam<TwoRowCase> {};

TEST_P(TwoRows, CarryTheErrorDown) {
  const TwoRowCase& c = GetParam();
  RecordingLookup lookup;
  auto ditherer = MakeDitherer(c.mode, 3, lookup);
  const auto row0 = GrayRow(c.row0), row1 = GrayRow(c.row1);
  std::vector<uint8_t> indexes0(3), indexes1(3);
  ditherer->DitherRow(row0.data(), indexes0.data());
  ditherer->DitherRow(row1.data(), indexes1.data());
  EXPECT_EQ(lookup.asked, c.values);
  EXPECT_EQ(indexes0, c.indexes0);
  EXPECT_EQ(indexes1, c.indexes1);
}

TEST(DitherPixel, MatchesDitherRow) {
  // The per-pixel interface (used where some pixels are skipped) and the row
  // interface give the same result, whatever the lookup.
  TFastColorLookup fast(MakeWindowsGrayPalette());
  TNetscapeColorLookup netscape;
  TMonochromeLookup mono;
  TColorLookup* const lookups[] = {&fast, &netscape, &mono};
  const int width = 9;
  std::vector<uint8_t> rgb;
  for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {uint8_t(x * 29), uint8_t(200 - x * 11), uint8_t(x * 7)});
  for (TColorLookup* lookup : lookups)
    for (DitherMode mode : kAllModes) {
      auto byRow = MakeDitherer(mode, width, *lookup), byPixel = MakeDitherer(mode, width, *lookup);
      for (int y = 0; y < 4; ++y) {
        std::vector<uint8_t> a(width), b(width);
        byRow->DitherRow(rgb.data(), a.data());
        TRGB actual;
        for (int n = 0; n < width; ++n) {
          const int x = byPixel->CurrentColumn();
          b[x] = uint8_t(byPixel->DitherPixel(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2], actual));
        }
        byPixel->NextRow();
        EXPECT_EQ(a, b) << ModeName(mode) << " with " << lookup->Colors() << " colours, row " << y;
      }
    }
}

TEST(MakeDitherer, UnknownModeGivesNone) {
  RecordingLookup lookup;
  EXPECT_FALSE(MakeDitherer(DitherMode(7), 4, lookup));
  EXPECT_FALSE(MakeDitherer(DitherMode(-1), 4, lookup));
}

// Two rows of 100s against the threshold at 128, worked by hand: every error of ~100
// spreads as 16 at most (plain Floyd-Steinberg asks 144 for the second pixel), and
// the second row, right to left, gets 1, 5 and 3 sixteenths of them.
TEST(DampedFloydSteinberg, SpreadsAtMostSixteenLevels) {
  RecordingLookup lookup;
  TDampedFloydSteinbergDitherer ditherer(3, lookup);
  const auto row = GrayRow({100, 100, 100});
  std::vector<uint8_t> indexes(3);
  ditherer.DitherRow(row.data(), indexes.data());
  ditherer.DitherRow(row.data(), indexes.data());
  EXPECT_EQ(lookup.asked, (std::vector<int>{100, 107, 107, 106, 116, 115}));
}

TEST(DampedFloydSteinberg, DitherPixelMatchesDitherRow) {
  // The row loop inlines the exact lookup; pixel by pixel goes through the interface.
  TPalette palette;
  for (int i = 0; i < 64; ++i) palette.push_back(TRGB{uint8_t(i * 4), uint8_t(255 - i * 3), uint8_t(i * i % 256)});
  TExactColorLookup rowLookup(palette), pixelLookup(palette);
  const int width = 11;
  std::vector<uint8_t> rgb;
  for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {uint8_t(x * 23), uint8_t(90 + x * 13), uint8_t(250 - x * 17)});
  TDampedFloydSteinbergDitherer byRow(width, rowLookup), byPixel(width, pixelLookup);
  for (int y = 0; y < 4; ++y) {
    std::vector<uint8_t> a(width), b(width);
    byRow.DitherRow(rgb.data(), a.data());
    TRGB actual;
    for (int n = 0; n < width; ++n) {
      const int x = byPixel.CurrentColumn();
      b[x] = uint8_t(byPixel.DitherPixel(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2], actual));
    }
    byPixel.NextRow();
    EXPECT_EQ(a, b) << "row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Ditherers, EveryDitherer, testing::ValuesIn(kAllModes),
                         [](const testing::TestParamInfo<DitherMode>& info) { return ModeName(info.param); });
INSTANTIATE_TEST_SUITE_P(Ditherers, FirstRow, testing::ValuesIn(kFirstRows),
                         [](const testing::TestParamInfo<FirstRowCase>& info) { return ModeName(info.param.mode); });
INSTANTIATE_TEST_SUITE_P(Ditherers, TwoRows, testing::ValuesIn(kTwoRows),
                         [](const testing::TestParamInfo<TwoRowCase>& info) { return std::string(info.param.name); });

}  // namespace
