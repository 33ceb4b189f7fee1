/*
 * Checks the colour lookups that map an RGB colour to a palette index and report the palette
 * colour they chose. Table cases for the monochrome, grey, web-safe and fast lookups run through
 * one parameterized test. Separate tests cover how the fast lookup caches one answer per key, so
 * the first query for a key decides later ones, and that it uses at most 256 entries. Others check
 * the fixed lookups' colour counts, and that the exact lookup agrees with a brute-force
 * squared-distance search.
 */
#include "color_lookup.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "palettes.h"

namespace {

struct LookupCase {
  const char* name;
  std::function<std::unique_ptr<TColorLookup>()> make;
  TRGB color;
  int index;
  TRGB actual;
};

std::unique_ptr<TColorLookup> Mono() { return std::make_unique<TMonochromeLookup>(); }
std::unique_ptr<TColorLookup> Gray() { return std::make_unique<TGrayScaleLookup>(); }
std::unique_ptr<TColorLookup> Netscape() { return std::make_unique<TNetscapeColorLookup>(); }
std::unique_ptr<TColorLookup> Fast(TPalette p) { return std::make_unique<TFastColorLookup>(p); }

// The Netscape cases use six levels per channel, 0, 51, ..., 255, with index 36 r + 6 g + b, so
// (255, 100, 200) comes out as levels 5, 2, 3 and index 195. The fast cases measure the sum of
// absolute differences: (70, 40, 0) is 110 from entry 0, 70 from entry 1 and 30 from entry 2.
const LookupCase kCases[] = {
    {"MonoMidGrayIsWhite", Mono, {128, 128, 128}, 1, {255, 255, 255}},
    {"MonoJustBelowIsBlack", Mono, {127, 127, 127}, 0, {0, 0, 0}},
    {"MonoGreenWeighsMost", Mono, {0, 217, 0}, 1, {255, 255, 255}},  // 217 * 150 = 32550
    {"MonoGreenJustShort", Mono, {0, 216, 0}, 0, {0, 0, 0}},         // 216 * 150 = 32400
    {"GrayPureRed", Gray, {255, 0, 0}, 76, {76, 76, 76}},
    {"GrayPureBlue", Gray, {0, 0, 255}, 28, {28, 28, 28}},
    {"GrayWhite", Gray, {255, 255, 255}, 255, {255, 255, 255}},
    {"Netscape48IsLevel1", Netscape, {48, 0, 0}, 36, {51, 0, 0}},
    {"Netscape47IsLevel0", Netscape, {47, 47, 47}, 0, {0, 0, 0}},
    {"NetscapeLevelsPerChannel", Netscape, {255, 100, 200}, 5 * 36 + 2 * 6 + 3, {255, 102, 153}},
    {"FastExactEntry", [] { return Fast(MakeHalftonePalette()); }, {0xA6, 0xCA, 0xF0}, 9, {0xA6, 0xCA, 0xF0}},
    {"FastSmallestAbsoluteSum", [] { return Fast({{0, 0, 0}, {100, 0, 0}, {60, 60, 0}}); }, {70, 40, 0}, 2,
     {60, 60, 0}},
    // (5, 5, 0) is 10 away from both; the earlier entry wins.
    {"FastTieGoesToFirst", [] { return Fast({{10, 0, 0}, {0, 10, 0}}); }, {5, 5, 0}, 0, {10, 0, 0}},
    // Both entries share key 0: the first claims it, the second is never answered.
    {"FastFirstEntryClaimsItsKey", [] { return Fast({{0, 0, 0}, {7, 7, 7}}); }, {7, 7, 7}, 0, {0, 0, 0}},
};

class LookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, NearestEntry) {
  const LookupCase& c = GetParam();
  auto lookup = c.make();
  // Starts from a colour no case expects, so the test can see that NearestEntry writes actual.
  TRGB actual{1, 2, 3};
  EXPECT_EQ(lookup->NearestEntry(c.color.r, c.color.g, c.color.b, actual), c.index);
  EXPECT_EQ(actual, c.actual);
}

INSTANTIATE_TEST_SUITE_P(Lookups, LookupTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST(FastColorLookup, ColoursOfOneKeyShareTheFirstAnswer) {
  // (10,10,10) and (8,8,8) share a key; (8,8,8) alone ties and would get entry 0.
  const TPalette palette{{0, 0, 0}, {16, 16, 16}};
  TRGB actual;
  TFastColorLookup first(palette);
  // (10, 10, 10) is 30 from entry 0 and 18 from entry 1, so entry 1 is taken and cached for the
  // key. (8, 8, 8) then also gets entry 1, although its own distances tie at 24 each.
  EXPECT_EQ(first.NearestEntry(10, 10, 10, actual), 1);
  EXPECT_EQ(first.NearestEntry(8, 8, 8, actual), 1);
  EXPECT_EQ(actual, (TRGB{16, 16, 16}));

  TFastColorLookup other(palette);
  // In a fresh lookup the tie for (8, 8, 8) comes first and goes to entry 0, so (10, 10, 10) now
  // gets that cached 0.
  EXPECT_EQ(other.NearestEntry(8, 8, 8, actual), 0);
  EXPECT_EQ(other.NearestEntry(10, 10, 10, actual), 0);
}

TEST(FastColorLookup, CountsAtMost256Entries) {
  EXPECT_EQ(TFastColorLookup(TPalette{}).Colors(), 0);
  EXPECT_EQ(TFastColorLookup(MakeWebSafePalette()).Colors(), 216);
  TPalette big(300, TRGB{9, 9, 9});
  // Only the first 256 entries count, so entry 299's exact red cannot be found. All 256 usable
  // entries are (9, 9, 9), and entry 0 wins.
  big[299] = TRGB{200, 0, 0};
  TFastColorLookup lookup(big);
  EXPECT_EQ(lookup.Colors(), 256);
  TRGB actual;
  EXPECT_EQ(lookup.NearestEntry(200, 0, 0, actual), 0) << "entry 299 lies beyond the 256 usable ones";
}

TEST(FixedLookups, KnowTheirColourCounts) {
  EXPECT_EQ(TMonochromeLookup().Colors(), 2);
  EXPECT_EQ(TGrayScaleLookup().Colors(), 256);
  EXPECT_EQ(TNetscapeColorLookup().Colors(), 216);
}

}  // namespace

// The exact lookup agrees with a search of the whole palette (squared distance, the
// first entry winning a tie) for palettes of every size, with repeated entries too.
TEST(ExactColorLookup, AnswersLikeAFullSearch) {
  uint32_t seed = 99;
  auto next = [&] {
    // A linear congruential generator with a fixed seed gives the same colours on every run; each
    // value uses the top byte of the state.
    seed = seed * 1664525u + 1013904223u;
    return uint8_t(seed >> 24);
  };
  for (int size : {1, 2, 17, 255, 256}) {
    SCOPED_TRACE(size);
    TPalette palette(static_cast<size_t>(size));
    for (TRGB& c : palette) c = TRGB{next(), next(), next()};
    // The last entry repeats entry 1. Since the search only accepts a strictly smaller distance,
    // that last entry can never be the answer.
    if (size > 2) palette[size_t(size) - 1] = palette[1];  // a repeat never wins
    TExactColorLookup lookup(palette);
    for (int n = 0; n < 20000; ++n) {
      const int r = next(), g = next(), b = next();
      int best = 0, bestDistance = 1 << 30;
      for (int i = 0; i < size; ++i) {
        const TRGB& p = palette[size_t(i)];
        const int d = (p.r - r) * (p.r - r) + (p.g - g) * (p.g - g) + (p.b - b) * (p.b - b);
        if (d < bestDistance) {
          bestDistance = d;
          best = i;
        }
      }
      TRGB actual;
      ASSERT_EQ(lookup.NearestEntry(r, g, b, actual), best) << r << "," << g << "," << b;
      EXPECT_EQ(actual, palette[size_t(best)]);
    }
  }
}
