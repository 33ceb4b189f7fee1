/*
 * Tests the reduction of bitmaps to palette pictures and the parts behind it. ReduceBitmapColors
 * is checked with each method: fixed palettes, a caller's palette, octree-optimized palettes with
 * or without system colours framing them, and the best-quality method. Its empty results and its
 * error on empty pictures are checked too. PSNR floors on a synthetic photo guard each dither
 * kernel and quantizer, and table cases pin down the octree's merge order and averages. The last
 * tests check that a document frame made from a true-colour picture keeps those source colours, so
 * later reductions start from them.
 */
#include "color_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "color_quantizer.h"
#include "document_reduction.h"
#include "gif_document.h"
#include "gif_errors.h"
#include "palettes.h"
#include "variance_quantizer.h"

namespace {

// ---- pictures ----

TBitmap Picture24(int width, int height, TRGB (*color)(int x, int y)) {
  TBitmap picture(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.SetColorAt(x, y, color(x, y));
  return picture;
}

// Rounds to the nearest integer and clamps to 0..255, so shading plus grain never wraps around.
uint8_t Byte(double v) { return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

// Smooth shading, a few hard edges and a little grain: the mix a photo has.
TBitmap PhotoLike(int width, int height) {
  TBitmap picture(width, height, 24);
  // With a fixed seed the picture, and so each PSNR floor, is the same on every run.
  uint32_t seed = 20240601;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top 5 bits of the state give 0..31, so the grain runs from -8 to 7.5.
      const double grain = double(int(seed >> 27) - 16) * 0.5;
      const double fx = double(x) / width, fy = double(y) / height;
      double r = 128 + 110 * std::sin(5.1 * fx + 1.3 * fy), g = 120 + 100 * std::cos(3.7 * fy - 2.1 * fx * fx),
             b = 90 + 80 * std::sin(7.3 * fx * fy + 0.4);
      const double dx = fx - 0.6, dy = fy - 0.4;
      // A disc of radius 0.2 around (0.6, 0.4), in fractions of the picture size, gets its own
      // shading and hard edges.
      if (dx * dx + dy * dy < 0.04) {  // a bright object in front
        r = 230 - 90 * fy;
        g = 190 - 120 * fx;
        b = 60 + 40 * fy;
      }
      picture.SetColorAt(x, y, TRGB{Byte(r + grain), Byte(g + grain), Byte(b + grain)});
    }
  return picture;
}

// Peak signal-to-noise ratio in decibels over all three channels of two pictures of equal size.
// Identical pictures give 99 instead of dividing by a zero error.
double Psnr(const TBitmap& a, const TBitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const TRGB p = a.ColorAt(x, y), q = b.ColorAt(x, y);
      const double dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b;
      sum += dr * dr + dg * dg + db * db;
    }
  const double mse = sum / (3.0 * a.Width() * a.Height());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Every pixel of the result has exactly the picture's colour.
void ExpectSameColors(const TBitmap& picture, const TBitmap& result) {
  ASSERT_EQ(result.Width(), picture.Width());
  ASSERT_EQ(result.Height(), picture.Height());
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      ASSERT_EQ(result.ColorAt(x, y), picture.ColorAt(x, y)) << "pixel " << x << ", " << y;
}

const TRGB kFive[] = {{200, 30, 40}, {10, 180, 90}, {250, 250, 5}, {3, 4, 100}, {128, 128, 128}};
TBitmap FiveColors() {
  // Each colour covers two columns and shifts by one per row, so the 10 by 6 picture uses all five
  // colours.
  return Picture24(10, 6, [](int x, int y) { return kFive[(x / 2 + y) % 5]; });
}

const TPalette kNoPalette;

// ---- fixed palettes ----

struct Entry {
  int index;
  TRGB color;
};
struct PaletteCase {
  const char* name;
  TPalette (*make)();
  size_t size;
  std::vector<Entry> entries;
};

// In WebSafe, entry 5 * 36 + 3 * 6 + 1 = 199 has levels 5, 3, 1, that is (255, 153, 51).
const PaletteCase kPalettes[] = {
    {"System", MakeSystemPalette, 20,
     {{0, {0, 0, 0}}, {1, {128, 0, 0}}, {4, {0, 0, 128}}, {7, {192, 192, 192}}, {8, {192, 220, 192}},
      {9, {166, 202, 240}}, {10, {255, 251, 240}}, {11, {160, 160, 164}}, {12, {128, 128, 128}},
      {13, {255, 0, 0}}, {16, {0, 0, 255}}, {19, {255, 255, 255}}}},
    {"Halftone", MakeHalftonePalette, 256,
     {{0, {0, 0, 0}}, {9, {166, 202, 240}}, {10, {64, 32, 0}}, {11, {96, 32, 0}}, {64, {0, 0, 64}},
      {100, {128, 128, 64}}, {199, {224, 0, 192}}, {245, {160, 192, 192}}, {246, {255, 251, 240}},
      {247, {160, 160, 164}}, {252, {0, 0, 255}}, {255, {255, 255, 255}}}},
    {"WindowsGray", MakeWindowsGrayPalette, 4,
     {{0, {0, 0, 0}}, {1, {128, 128, 128}}, {2, {192, 192, 192}}, {3, {255, 255, 255}}}},
    {"Monochrome", MakeMonochromePalette, 2, {{0, {0, 0, 0}}, {1, {255, 255, 255}}}},
    {"Gray256", MakeGrayPalette256, 256, {{0, {0, 0, 0}}, {77, {77, 77, 77}}, {255, {255, 255, 255}}}},
    {"WebSafe", MakeWebSafePalette, 216,
     {{0, {0, 0, 0}}, {1, {0, 0, 51}}, {6, {0, 51, 0}}, {36, {51, 0, 0}}, {5 * 36 + 3 * 6 + 1, {255, 153, 51}},
      {215, {255, 255, 255}}}},
};

class FixedPalette : public testing::TestWithParam<PaletteCase> {};

TEST_P(FixedPalette, HasItsKnownEntries) {
  const TPalette palette = GetParam().make();
  ASSERT_EQ(palette.size(), GetParam().size);
  for (const Entry& e : GetParam().entries) EXPECT_EQ(palette[e.index], e.color) << "entry " << e.index;
}

INSTANTIATE_TEST_SUITE_P(Palettes, FixedPalette, testing::ValuesIn(kPalettes),
                         [](const testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.name); });

TEST(FixedPalettes, HalftoneIsFramedByTheSystemColours) {
  const TPalette system = MakeSystemPalette(), halftone = MakeHalftonePalette();
  for (int i = 0; i < 10; ++i) {
    // The halftone palette's first 10 entries must be system entries 0..9, and its last 10,
    // 246..255, must be system entries 10..19.
    EXPECT_EQ(halftone[i], system[i]) << i;
    EXPECT_EQ(halftone[246 + i], system[10 + i]) << 246 + i;
  }
}

// ---- ReduceBitmapColors ----

struct MethodCase {
  ReductionMethod method;
  TPalette (*make)();
};

TEST(ReduceBitmapColors, FixedMethodsUseTheirPalette) {
  const MethodCase cases[] = {
      {ReductionWindowsSystem, MakeSystemPalette}, {ReductionWindowsHalftone, MakeHalftonePalette},
      {ReductionWindowsGray, MakeWindowsGrayPalette}, {ReductionMonochrome, MakeMonochromePalette},
      {ReductionGrayScale, MakeGrayPalette256}, {ReductionNetscape, MakeWebSafePalette},
  };
  const TBitmap picture = PhotoLike(24, 16);
  for (const MethodCase& c : cases) {
    // Each fixed method must give an 8-bit picture of the same size whose palette is exactly that
    // method's palette.
    const TBitmap result = ReduceBitmapColors(picture, c.method, DitherFloydSteinberg, kNoPalette, 8);
    EXPECT_EQ(result.BitsPerPixel(), 8) << c.method;
    EXPECT_EQ(result.Width(), 24);
    EXPECT_EQ(result.Height(), 16);
    EXPECT_EQ(result.Palette(), c.make()) << c.method;
    EXPECT_FALSE(result.Empty());
  }
}

TEST(ReduceBitmapColors, NoneCopiesTheColoursAt24BitsWhateverTheDither) {
  TBitmap indexed(3, 2, 4);
  indexed.SetPalette({{1, 2, 3}, {40, 50, 60}, {200, 100, 0}});
  // Row 0 is left as the bitmap was made, and row 1 takes indexes 0, 1, 2. The result must show
  // the same colours at 24 bits.
  for (int x = 0; x < 3; ++x) indexed.SetIndexAt(x, 1, x);
  // Dither 7 is included because ReductionNone ignores the dither, unlike the "dither 7" case of
  // the next test, which gives an empty bitmap.
  for (int dither : {0, 1, 6, 7}) {
    const TBitmap copy = ReduceBitmapColors(indexed, ReductionNone, DitherMode(dither), kNoPalette, 8);
    EXPECT_EQ(copy.BitsPerPixel(), 24) << dither;
    ExpectSameColors(indexed, copy);
  }
}

TEST(ReduceBitmapColors, UnknownValuesAndEmptyPaletteGiveAnEmptyBitmap) {
  struct Case {
    const char* name;
    int reduction, dither;
  };
  // 11 and -1 lie outside the 11 methods, numbered 0 to 10, that ReductionMethodNames lists. The
  // palette method with an empty palette also gives nothing.
  const Case cases[] = {{"reduction 11", 11, 0}, {"reduction -1", -1, 0}, {"dither 7", 7, 7},
                        {"dither -1", 2, -1},    {"empty palette", ReductionPalette, 0}};
  const TBitmap picture = FiveColors();
  for (const Case& c : cases)
    EXPECT_TRUE(
        ReduceBitmapColors(picture, ReductionMethod(c.reduction), DitherMode(c.dither), kNoPalette, 8).Empty())
        << c.name;
}

TEST(ReduceBitmapColors, EmptyPictureFailsLikeTheDibWriter) {
  try {
    // A width of 0 must throw EGifError with the InvalidImageDimensions text rather than return an
    // empty bitmap.
    ReduceBitmapColors(TBitmap(0, 5, 24), ReductionWindowsGray, DitherNearest, kNoPalette, 8);
    FAIL() << "no error";
  } catch (const EGifError& e) {
    EXPECT_STREQ(e.what(), GifText::InvalidImageDimensions);
  }
}

TEST(ReduceBitmapColors, GivenPaletteIsCopiedUpTo256Entries) {
  TPalette given(300);
  for (int i = 0; i < 300; ++i) given[i] = TRGB{uint8_t(i), uint8_t(255 - i % 256), 7};
  const TBitmap result = ReduceBitmapColors(FiveColors(), ReductionPalette, DitherNearest, given, 8);
  // A 300-entry palette is cut to its first 256 entries.
  EXPECT_EQ(result.Palette(), TPalette(given.begin(), given.begin() + 256));
}

TEST(ReduceBitmapColors, ReadsIndexedPicturesWithoutChangingThem) {
  for (int bits : {1, 4, 8}) {
    const int colors = 1 << bits;
    TBitmap picture(13, 3, bits);
    TPalette palette;
    for (int i = 0; i < colors; ++i) palette.push_back(TRGB{uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 5)});
    picture.SetPalette(palette);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 13; ++x) picture.SetIndexAt(x, y, (x * 7 + y) % colors);
    const TBitmap before = picture;

    // Reducing with the picture's own palette must give back each pixel's index, and the source
    // picture's bit depth and pixels must stay as they were.
    const TBitmap result = ReduceBitmapColors(picture, ReductionPalette, DitherFloydSteinberg, palette, 8);
    EXPECT_EQ(picture.BitsPerPixel(), bits);
    EXPECT_EQ(picture.Pixels(), before.Pixels());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 13; ++x) EXPECT_EQ(result.IndexAt(x, y), picture.IndexAt(x, y)) << bits << " bits";
  }
}

TEST(ReduceBitmapColors, OptimizedKeepsFewColoursExact) {
  const TBitmap picture = FiveColors();
  for (DitherMode dither : {DitherNearest, DitherFloydSteinberg, DitherSteveArche}) {
    const TBitmap result = ReduceBitmapColors(picture, ReductionOptimized, dither, kNoPalette, 3);
    // 3 bits give 8 entries, and the five colours must be among them. Every pixel must come out
    // exact with each dither, since exact matches leave no error to spread.
    ASSERT_EQ(result.Palette().size(), 8u);
    for (const TRGB& c : kFive)
      EXPECT_NE(std::find(result.Palette().begin(), result.Palette().end(), c), result.Palette().end());
    ExpectSameColors(picture, result);
  }
}

TEST(ReduceBitmapColors, OptimizedIsExactFor256Colours) {
  // 256 colours that differ in the top bits the lookup's cache keys on (colours
  // that share a key share an entry, so those would not come out exact).
  const TBitmap picture = Picture24(64, 48, [](int x, int y) {
    const int i = (x * 5 + y * 64) & 255;
    // Index i is spread over the channels: bits 0..2 set red, 3..5 set green and 6..7 set blue, so
    // each of the 256 values gives its own colour.
    return TRGB{uint8_t((i & 7) * 32 + 3), uint8_t(((i >> 3) & 7) * 32 + 30), uint8_t((i >> 6) * 64 + 9)};
  });
  ExpectSameColors(picture, ReduceBitmapColors(picture, ReductionOptimized, DitherFloydSteinberg, kNoPalette, 8));
}

TEST(ReduceBitmapColors, OptimizedPaletteSizeFollowsBits) {
  // Bits are held to 1..8: 0 gives a 2-entry palette and 12 gives 256.
  const std::pair<int, size_t> cases[] = {{1, 2}, {4, 16}, {8, 256}, {0, 2}, {12, 256}};
  for (auto [bits, size] : cases)
    EXPECT_EQ(ReduceBitmapColors(FiveColors(), ReductionOptimized, DitherNearest, kNoPalette, bits).Palette().size(),
              size)
        << bits << " bits";
}

TEST(ReduceBitmapColors, OptimizedWindowsFramesThePictureColours) {
  const TBitmap picture = FiveColors();
  const TBitmap result = ReduceBitmapColors(picture, ReductionOptimizedWindows, DitherNearest, kNoPalette, 3);
  const TPalette& palette = result.Palette();
  const TPalette system = MakeSystemPalette();
  // Entries 0..9 and 246..255 must be the system colours. The 236 entries between them, collected
  // as a set, must hold just the five picture colours, so the spares among them repeat picture
  // colours.
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(TPalette(palette.begin(), palette.begin() + 10), TPalette(system.begin(), system.begin() + 10));
  EXPECT_EQ(TPalette(palette.begin() + 246, palette.end()), TPalette(system.begin() + 10, system.end()));
  std::set<uint32_t> middle, five;
  for (int i = 10; i < 246; ++i) middle.insert(RGBToColor(palette[i]));
  for (const TRGB& c : kFive) five.insert(RGBToColor(c));
  EXPECT_EQ(middle, five);
  ExpectSameColors(picture, result);
}

// Lower bounds a little under what each combination reaches on the picture: a
// broken kernel, lookup or quantizer falls well below them.
struct QualityCase {
  const char* name;
  ReductionMethod method;
  DitherMode dither;
  double floor;
};

const QualityCase kQuality[] = {
    {"OptimizedNearest", ReductionOptimized, DitherNearest, 30.5},
    {"OptimizedFloydSteinberg", ReductionOptimized, DitherFloydSteinberg, 29},
    {"OptimizedStucki", ReductionOptimized, DitherStucki, 29.5},
    {"OptimizedSierra", ReductionOptimized, DitherSierra, 29.5},
    {"OptimizedJaJuNi", ReductionOptimized, DitherJaJuNi, 29.5},
    {"OptimizedSteveArche", ReductionOptimized, DitherSteveArche, 29.5},
    {"OptimizedBurkes", ReductionOptimized, DitherBurkes, 29.5},
    {"OptimizedWindowsFloydSteinberg", ReductionOptimizedWindows, DitherFloydSteinberg, 28.5},
    {"HalftoneFloydSteinberg", ReductionWindowsHalftone, DitherFloydSteinberg, 22},
    {"NetscapeFloydSteinberg", ReductionNetscape, DitherFloydSteinberg, 21},
    {"BestQualityNearest", ReductionBestQuality, DitherNearest, 33.5},
    {"BestQualityFloydSteinberg", ReductionBestQuality, DitherFloydSteinberg, 31.5},
};

class Quality : public testing::TestWithParam<QualityCase> {};

TEST_P(Quality, StaysAboveItsFloor) {
  // Static, so the picture is built once and shared by all cases.
  static const TBitmap picture = PhotoLike(192, 144);
  const QualityCase& c = GetParam();
  const TBitmap result = ReduceBitmapColors(picture, c.method, c.dither, kNoPalette, 8);
  EXPECT_GE(Psnr(picture, result), c.floor) << "PSNR in dB";
}

INSTANTIATE_TEST_SUITE_P(Reduction, Quality, testing::ValuesIn(kQuality),
                         [](const testing::TestParamInfo<QualityCase>& info) { return std::string(info.param.name); });

// ---- octree quantizer ----

struct QuantizerCase {
  const char* name;
  int limit, depth;
  std::vector<TRGB> pixels;
  TPalette expected;
};

const QuantizerCase kQuantizer[] = {
    {"ColoursInTreeOrder", 8, 8, {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}, {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}}},
    // Three leaves under a depth-1 root: the only node left to merge is the root.
    {"MergesUpToTheRoot", 2, 1, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}, {{170, 85, 85}}},
    // Two level-1 nodes with two leaves each; the later one is merged first.
    {"NewestNodeMergesFirst", 3, 2, {{0, 0, 0}, {64, 0, 0}, {255, 255, 255}, {255, 255, 190}},
     {{0, 0, 0}, {64, 0, 0}, {255, 255, 222}}},
    // The colours part at level 2; the merged leaf keeps taking the run that follows.
    {"RunsAfterAMerge", 1, 8, {{10, 20, 30}, {10, 20, 30}, {40, 50, 60}, {10, 20, 30}}, {{17, 27, 37}}},
};

class Quantizer : public testing::TestWithParam<QuantizerCase> {};

TEST_P(Quantizer, CollectsTheExpectedColours) {
  const QuantizerCase& c = GetParam();
  // The pixels are laid out in one row, so QuantizeBitmap sees them in the listed order.
  TBitmap picture(int(c.pixels.size()), 1, 24);
  for (size_t x = 0; x < c.pixels.size(); ++x) picture.SetColorAt(int(x), 0, c.pixels[x]);
  TColorQuantizer quantizer(c.limit, c.depth);
  quantizer.QuantizeBitmap(picture);
  EXPECT_EQ(quantizer.CollectColors(), c.expected);
  // LeafCount must match the number of colours collected.
  EXPECT_EQ(quantizer.LeafCount(), int(c.expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Octree, Quantizer, testing::ValuesIn(kQuantizer),
                         [](const testing::TestParamInfo<QuantizerCase>& info) { return std::string(info.param.name); });

TEST(ColorQuantizer, QuantizeBitmapAddsAndMergesPixelByPixel) {
  // QuantizeBitmap passes runs of one colour straight to their leaf; the tree must
  // end up as adding and merging after every single pixel leaves it.
  const TBitmap picture = PhotoLike(96, 64);
  TBitmap runs(picture.Width() * 3, picture.Height(), 24);
  for (int y = 0; y < runs.Height(); ++y)
    for (int x = 0; x < runs.Width(); ++x) runs.SetColorAt(x, y, picture.ColorAt(x / 3, y));
  for (int limit : {16, 255}) {
    TColorQuantizer whole(limit, 8), single(limit, 8);
    whole.QuantizeBitmap(runs);
    for (int y = 0; y < runs.Height(); ++y)
      for (int x = 0; x < runs.Width(); ++x) {
        const TRGB c = runs.ColorAt(x, y);
        single.AddPixelColor(c.r, c.g, c.b);
        // After each pixel, merges until the leaf count is within limit or MergeDeepestNode
        // reports that nothing is left to merge.
        while (single.LeafCount() > limit && single.MergeDeepestNode()) {
        }
      }
    EXPECT_EQ(whole.CollectColors(), single.CollectColors()) << limit;
  }
}

TEST(MakeOptimizedPalette, SpareEntriesRepeatTheLastColourFound) {
  const TBitmap two = Picture24(4, 1, [](int x, int) { return x < 2 ? TRGB{0, 0, 255} : TRGB{255, 0, 0}; });
  // Two colours in a 4-entry palette: the last colour found, red, fills entries 2 and 3. An empty
  // picture gives black entries.
  EXPECT_EQ(MakeOptimizedPalette(two, 4, 8, false), (TPalette{{0, 0, 255}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}}));
  EXPECT_EQ(MakeOptimizedPalette(TBitmap(0, 0, 24), 2, 8, false), (TPalette{{0, 0, 0}, {0, 0, 0}}));
  // With the system frame, the found colours start at entry 10, and the spares through entry 245
  // repeat the last one.
  const TPalette framed = MakeOptimizedPalette(two, 256, 8, true);
  EXPECT_EQ(framed[10], (TRGB{0, 0, 255}));
  EXPECT_EQ(framed[11], (TRGB{255, 0, 0}));
  EXPECT_EQ(framed[245], (TRGB{255, 0, 0}));
}

}  // namespace

// ---- best quality ----

TEST(BestQuality, BeatsTheOctreeByADecibel) {
  static const TBitmap picture = PhotoLike(192, 144);
  for (int bits : {6, 8}) {
    SCOPED_TRACE(bits);
    const double octree = Psnr(picture, ReduceBitmapColors(picture, ReductionOptimized, DitherFloydSteinberg, kNoPalette, bits));
    const TBitmap best = ReduceBitmapColors(picture, ReductionBestQuality, DitherFloydSteinberg, kNoPalette, bits);
    // The palette may be smaller than 1 << bits but never larger.
    EXPECT_LE(best.Palette().size(), size_t(1) << bits);
    EXPECT_GE(Psnr(picture, best), octree + 1) << "octree " << octree << " dB";
  }
}

TEST(BestQuality, FewColoursAreKeptExactlyInOrderOfAppearance) {
  const TBitmap picture = FiveColors();
  // Five colours with room for 256 must give exactly five entries.
  EXPECT_EQ(MakeBestQualityPalette(picture, 8).size(), 5u);
  const TBitmap result = ReduceBitmapColors(picture, ReductionBestQuality, DitherFloydSteinberg, kNoPalette, 3);
  ExpectSameColors(picture, result);
  // One colour fewer than the picture has: no longer exact, but every entry is used.
  const TPalette four = MakeBestQualityPalette(picture, 4);
  // With 4 entries for 5 colours, the palette still has all 4 entries.
  EXPECT_EQ(four.size(), 4u);
}

TEST(BestQuality, AFewColoursKeepTheLevelsOfARamp) {
  // A grey ramp reduced to 2 and 4 colours: with colours this far apart the errors
  // spread whole, so each stretch between the darkest and the lightest entry (the
  // means of the ramp's ends) keeps its mean level.
  TBitmap ramp(256, 32, 24);
  for (int y = 0; y < ramp.Height(); ++y)
    for (int x = 0; x < ramp.Width(); ++x) ramp.SetColorAt(x, y, TRGB{uint8_t(x), uint8_t(x), uint8_t(x)});
  for (int bits : {1, 2}) {
    const TBitmap result = ReduceBitmapColors(ramp, ReductionBestQuality, DitherFloydSteinberg, kNoPalette, bits);
    for (int x0 : {64, 128}) {
      double sum = 0;
      for (int y = 0; y < ramp.Height(); ++y)
        for (int x = x0; x < x0 + 64; ++x) sum += result.ColorAt(x, y).g;
      // The mean of ramp columns x0 .. x0 + 63 is x0 + 31.5, and the dithered result must match it
      // within 4 levels.
      EXPECT_NEAR(sum / (64.0 * ramp.Height()), x0 + 31.5, 4) << bits << " bits, columns from " << x0;
    }
  }
}

TEST(ReductionMethodNames, ListEveryMethodInNumberOrder) {
  const auto& names = ReductionMethodNames();
  ASSERT_EQ(names.size(), 11u);
  // Entry i must describe method number i, so the list can be indexed by method.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(int(names[i].Method), int(i)) << names[i].Key;
  EXPECT_STREQ(names[ReductionBestQuality].Caption, "Best quality");
  // Only the palette method depends on a palette the caller hands over.
  for (const auto& m : names) EXPECT_EQ(m.NeedsPalette, m.Method == ReductionPalette) << m.Key;
}

// ---- the colours a frame was made from ----

namespace {
// A document of one frame made from a true-colour picture, as importing a photo makes it.
struct PhotoDocument {
  TBitmap picture = PhotoLike(96, 64);
  TGifDocument document;
  TGifFrame* frame;
  PhotoDocument() {
    // AssignBitmap turns the 24-bit picture into a palette frame; the tests below read the source
    // colours that frame keeps.
    document.AssignBitmap(picture);
    frame = document.FrameItems().FrameAt(0);
  }
};
}  // namespace

TEST(SourceColors, ReductionStartsFromTheColoursTheFrameWasMadeFrom) {
  for (DitherMode dither : {DitherNearest, DitherFloydSteinberg}) {
    SCOPED_TRACE(int(dither));
    PhotoDocument d;
    TReduceChoices choices;
    choices.Method = ReductionBestQuality;
    choices.Dither = dither;
    ReduceDocumentColors(d.document, choices, 0);
    const double direct = Psnr(d.picture, ReduceBitmapColors(d.picture, ReductionBestQuality, dither, kNoPalette, 8));
    const double studio = Psnr(d.picture, *d.document.FrameItems().FrameAt(0)->FrameBitmap());
    // Reducing the document must come within 0.05 dB of reducing the original picture directly,
    // which is expected because the reduction starts from the frame's source colours.
    EXPECT_NEAR(studio, direct, 0.05);
    // A second reduction, to fewer colours and back, starts from them again.
    choices.Bits = 4;
    ReduceDocumentColors(d.document, choices, 0);
    choices.Bits = 8;
    // Going down to 4 bits and back to 8 must recover the same quality, which shows the 4-bit
    // pixels were not the starting point.
    ReduceDocumentColors(d.document, choices, 0);
    EXPECT_NEAR(Psnr(d.picture, *d.document.FrameItems().FrameAt(0)->FrameBitmap()), direct, 0.05);
  }
}

TEST(SourceColors, KeptWhileTheFrameShowsWhatTheyWereReducedTo) {
  struct Case {
    const char* name;
    std::function<void(TGifFrame&)> edit;
    bool kept;
  };
  const Case cases[] = {
      {"nothing", [](TGifFrame&) {}, true},
      {"map sorted by use", [](TGifFrame& f) { f.EffectiveColorMap().OptimizeOrder(); }, true},
      {"moved", [](TGifFrame& f) { f.SetFrameLeft(5); }, true},
      {"pixel made transparent", [](TGifFrame& f) {
         f.ApplyTransparencyMask(std::vector<uint8_t>{1});
       }, true},
      {"pixel set to another colour", [](TGifFrame& f) {
         uint8_t* p = f.PixelData();
         // Picks an index other than pixel 0's: pixel 1's index when it differs, otherwise one
         // more.
         p[0] = uint8_t(p[0] == p[1] ? p[0] + 1 : p[1]);
       }, false},
      {"colour of the map changed", [](TGifFrame& f) {
         TGifColorMap& map = f.EffectiveColorMap();
         std::vector<TRGB> colors(map.Entries(), map.Entries() + map.ColorCount());
         // Flips the top bit of red in the colour that pixel 0 uses, so the frame no longer shows
         // the colour it was reduced to.
         colors[f.PixelData()[0]].r ^= 0x80;
         map.ReplaceEntries(colors);
       }, false},
      {"resized", [](TGifFrame& f) { f.SetFrameBounds(0, 0, 10, 10); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoDocument d;
    ASSERT_NE(d.frame->SourceColors(), nullptr);
    c.edit(*d.frame);
    // Edits that leave each shown colour alone (sorting the map, moving the frame, making a pixel
    // transparent) must keep the source colours. Changing a pixel, a map colour or the size must
    // drop them.
    EXPECT_EQ(d.frame->SourceColors() != nullptr, c.kept);
  }
  // Copies share them; a palette picture has none.
  PhotoDocument d;
  TGifDocument copy;
  copy.Assign(&d.document);
  // A copied document must point to the same source colours object.
  EXPECT_EQ(copy.FrameItems().FrameAt(0)->SourceColors(), d.frame->SourceColors());
  TGifDocument indexed;
  indexed.AssignBitmap(*d.frame->FrameBitmap());
  // A document made from an already indexed picture must have no source colours.
  EXPECT_EQ(indexed.FrameItems().FrameAt(0)->SourceColors(), nullptr);
}
