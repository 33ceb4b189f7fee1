// The models behind the optimization dialogs: merging similar colours, the swatch
// grid, the magic optimize estimate, and colour reduction of a whole document.
#include <gtest/gtest.h>

#include <set>

#include "color_map_tools.h"
#include "document_reduction.h"
#include "gif_size_estimate.h"
#include "gif_test_util.h"

namespace {

struct MergeCase {
  const char* name;
  int depth;
  std::vector<TRGB> colors;
  std::vector<TRGB> expected;
};

class MergeSimilarColorsTest : public ::testing::TestWithParam<MergeCase> {};

// Fills the screen colour map with the case's colours, merges in place, then checks every entry in
// order. Each case keeps as many entries as it starts with, so merging rewrites colours rather
// than removing entries.
TEST_P(MergeSimilarColorsTest, MergesWithinDepth) {
  const MergeCase& c = GetParam();
  TGifDocument document;
  for (TRGB color : c.colors) document.ScreenColorMap().AppendColor(RGBToColor(color));
  // The third argument, (1,1,1), is the reserved transparent colour. The last two cases show it is
  // never rewritten and never used as an anchor for later entries.
  MergeSimilarColors(document.ScreenColorMap(), c.depth, RGBToColor(1, 1, 1));
  // The count must stay equal to the input size, since every expected list is as long as its input
  // list.
  ASSERT_EQ(document.ScreenColorMap().ColorCount(), int(c.expected.size()));
  for (size_t i = 0; i < c.expected.size(); ++i) {
    const TRGB got = document.ScreenColorMap().EntryAt(int(i));
    EXPECT_EQ(got, c.expected[i]) << "entry " << i << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
}

const TRGB grey{100, 100, 100};
// With depth 5, entries merge only when every channel differs by less than 5. For example,
// (104,96,103) against grey differs by 4, 4 and 3, so it merges, while a single difference of
// exactly 5 keeps the entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeSimilarColorsTest,
    ::testing::Values(
        MergeCase{"every_difference_below_depth", 5, {grey, {104, 96, 103}}, {grey, grey}},
        MergeCase{"one_difference_at_depth", 5, {grey, {105, 100, 100}}, {grey, {105, 100, 100}}},
        MergeCase{"depth_zero_merges_nothing", 0, {grey, grey, {101, 100, 100}}, {grey, grey, {101, 100, 100}}},
        MergeCase{"depth_one_only_equal", 1, {grey, {101, 100, 100}, grey}, {grey, {101, 100, 100}, grey}},
        // Entry 1 becomes entry 0's colour, then anchors entry 2 with that colour.
        MergeCase{"changed_entry_anchors_with_new_colour", 5, {{10, 10, 10}, {14, 10, 10}, {17, 10, 10}},
                  {{10, 10, 10}, {10, 10, 10}, {17, 10, 10}}},
        MergeCase{"reserved_transparent_never_merged", 5, {{2, 2, 2}, {1, 1, 1}}, {{2, 2, 2}, {1, 1, 1}}},
        MergeCase{"reserved_transparent_never_anchor", 5, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
                  {{1, 1, 1}, {2, 2, 2}, {2, 2, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first three fields are inputs; the rest are the expected layout.
struct GridCase {
  int count, width, height;
  int rows, columns, swatchWidth, swatchHeight, offsetX, offsetY;
};

// Each swatch is the area divided by rows or columns, truncated, and the offset is half the
// leftover, truncated. For example, 256 colours in 240x71 give 16x16 cells of 15x4 (71/16 = 4),
// leaving 71 - 64 = 7 rows of pixels, so OffsetY = 3.
TEST(PaletteGrid, LaysOutRowsColumnsAndMargins) {
  const GridCase cases[] = {
      {256, 240, 71, 16, 16, 15, 4, 0, 3},
      {200, 300, 280, 14, 15, 20, 20, 0, 0},
      {2, 100, 50, 1, 2, 50, 50, 0, 0},
      {3, 100, 50, 1, 3, 33, 50, 0, 0},
      {5, 100, 50, 2, 3, 33, 25, 0, 0},
      {16, 103, 65, 4, 4, 25, 16, 1, 0},
  };
  for (const GridCase& c : cases) {
    const TPaletteGrid g = LayPaletteGrid(c.count, c.width, c.height);
    SCOPED_TRACE(testing::Message() << c.count << " colours in " << c.width << "x" << c.height);
    EXPECT_EQ(g.Rows, c.rows);
    EXPECT_EQ(g.Columns, c.columns);
    EXPECT_EQ(g.SwatchWidth, c.swatchWidth);
    EXPECT_EQ(g.SwatchHeight, c.swatchHeight);
    EXPECT_EQ(g.OffsetX, c.offsetX);
    EXPECT_EQ(g.OffsetY, c.offsetY);
  }
}

TEST(PaletteGrid, HitTestFindsEntriesAndNothingElse) {
  // The layout is 90/3 = 30 wide and 40/2 = 20 high with no leftover, so cells start at the
  // origin.
  const TPaletteGrid g = LayPaletteGrid(5, 90, 40);  // 2 rows of 3, cells 30 x 20
  EXPECT_EQ(g.IndexAt(0, 0), 0);
  EXPECT_EQ(g.IndexAt(89, 0), 2);
  // Hit testing is row-major: (31,21) falls in row 1, column 1, giving index 1*3 + 1 = 4.
  EXPECT_EQ(g.IndexAt(31, 21), 4);
  // Row 1, column 2 would be index 5, which is not below the count of 5.
  EXPECT_EQ(g.IndexAt(61, 21), -1) << "the empty place after the last colour";
  EXPECT_EQ(g.IndexAt(90, 5), -1) << "right of the grid";
  EXPECT_EQ(g.IndexAt(-1, 5), -1);
  EXPECT_EQ(LayPaletteGrid(0, 90, 40).IndexAt(1, 1), -1);
  // 256 colours in 10x10 truncate to zero-size swatches, so no point hits any cell.
  EXPECT_EQ(LayPaletteGrid(256, 10, 10).IndexAt(0, 0), -1) << "cells of no size";
}

// A two-frame animation whose second frame repeats most of the first: crop and
// cleanup have work to do, and nothing should change what a frame shows.
void MakeRepeatingAnimation(TGifDocument& document) {
  document.SetWidth(32);
  document.SetHeight(32);
  SetGlobalColors(document, 4);
  // The two frames differ only in the 4x4 block at x and y from 10 to 13, which becomes index 2 in
  // the second frame.
  std::vector<uint8_t> first(32 * 32, 1), second(32 * 32, 1);
  for (int y = 10; y < 14; ++y)
    for (int x = 10; x < 14; ++x) second[size_t(y * 32 + x)] = 2;
  AddFrame(document, 0, 0, 32, 32, first);
  AddFrame(document, 0, 0, 32, 32, second);
}

// Before must equal the saved size and After the size MagicOptimize produces, while the source
// document still saves byte for byte as before.
TEST(MagicEstimate, MeasuresCompleteFilesAndLeavesTheDocument) {
  TGifDocument document;
  MakeRepeatingAnimation(document);
  const Bytes before = SaveBytes(document);
  int progressReports = 0;
  const TMagicEstimate estimate = EstimateMagicOptimize(
      document, TEngineSettings{}, [&](TPersistent*, TProgressStage, int, bool, const TRect&, const std::string&) { ++progressReports; });
  ASSERT_TRUE(estimate.Complete()) << estimate.Error;
  EXPECT_EQ(estimate.Before, int64_t(before.size()));
  EXPECT_EQ(SaveBytes(document), before) << "the estimate works on a copy";

  TGifDocument optimized;
  // The optimized copy is reloaded from the same bytes, so it starts where the estimate's own copy
  // started.
  LoadBytes(optimized, before);
  MagicOptimize(optimized);
  EXPECT_EQ(estimate.After, int64_t(SaveBytes(optimized).size()));
  EXPECT_TRUE(estimate.Smaller());
  EXPECT_GT(progressReports, 0) << "the test copy reports its progress";
}

// Each case is a percentage of Before, rounded half away from zero: 995 of 1000 is 0.5% and gives
// 1, 1005 is -0.5% and gives -1, and 199 of 200 is also 0.5% and gives 1.
TEST(MagicEstimate, SavingPercentRoundsHalvesAwayFromZero) {
  struct Case {
    int64_t before, after;
    int percent;
  };
  for (const Case c : {Case{1000, 1000, 0}, Case{1000, 995, 1}, Case{1000, 1005, -1}, Case{200, 199, 1},
                       Case{1000, 994, 1}, Case{1000, 750, 25}}) {
    TMagicEstimate e;
    e.Before = c.before;
    e.After = c.after;
    EXPECT_EQ(e.SavingPercent(), c.percent) << c.before << " -> " << c.after;
  }
}

TEST(MagicEstimate, UnreadableTestCopyIsAnErrorNotASaving) {
  TGifDocument document;
  MakeRepeatingAnimation(document);
  // The test copy is read under a pixel budget smaller than the animation.
  TEngineSettings small;
  // 100 pixels is below the 32*32 = 1024 of a single frame.
  small.MaxDocumentPixels = 100;
  const TMagicEstimate estimate = EstimateMagicOptimize(document, small, nullptr);
  // Before is still measured from the document even though reading the copy fails.
  EXPECT_GT(estimate.Before, 0);
  EXPECT_EQ(estimate.Error, GifText::PixelBudgetExceeded);
  EXPECT_FALSE(estimate.Complete());
  EXPECT_FALSE(estimate.Smaller());
}

// A document without frames is written as its screen alone; optimizing leaves it so.
TEST(MagicEstimate, EmptyAnimationKeepsItsSize) {
  TGifDocument document;
  const TMagicEstimate estimate = EstimateMagicOptimize(document, TEngineSettings{}, nullptr);
  EXPECT_EQ(estimate.Error, "");
  EXPECT_GT(estimate.Before, 0);
  EXPECT_EQ(estimate.After, estimate.Before);
}

// A 24-bit gradient with many colours, as one frame.
TBitmap Gradient(int width, int height) {
  TBitmap picture(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.SetColorAt(x, y, TRGB{uint8_t(x * 255 / width), uint8_t(y * 255 / height), uint8_t((x + y) * 2)});
  return picture;
}

// Passes 1 as the current frame, so only the second frame is reduced to monochrome.
TEST(ReduceDocumentColors, CurrentFrameOnlyLeavesTheOthers) {
  TGifDocument document;
  document.AppendFrame(Gradient(40, 30));
  document.AppendFrame(Gradient(40, 30));
  TReduceChoices choices;
  choices.Method = ReductionMonochrome;
  choices.AllFrames = false;
  ReduceDocumentColors(document, choices, 1);
  TGifDocument saved;
  // The document is reloaded from its saved bytes, so the checks count the colours that were
  // actually written.
  LoadBytes(saved, SaveBytes(document));
  EXPECT_GT(saved.FrameItems().FrameAt(0)->EffectiveColorMap().ColorCount(), 2);
  EXPECT_LE(saved.FrameItems().FrameAt(1)->EffectiveColorMap().ColorCount(), 2);
}

TEST(ReduceDocumentColors, BitsOutsideRangeChangeNothing) {
  TGifDocument document;
  document.AppendFrame(Gradient(8, 8));
  const Bytes before = SaveBytes(document);
  TReduceChoices choices;
  choices.Method = ReductionOptimized;
  // A bit depth of 9 is out of range. The call must throw before any choice is applied, so neither
  // the compression nor the saved bytes change.
  choices.Bits = 9;
  choices.Compression = CompressRLE;
  EXPECT_THROW(ReduceDocumentColors(document, choices, 0), EGifError);
  EXPECT_EQ(document.ImageCompression, CompressLZW);
  EXPECT_EQ(SaveBytes(document), before);
}

TEST(ReduceDocumentColors, TransparentPixelsStayTransparent) {
  TGifDocument document;
  TBitmap picture = Gradient(8, 8);
  std::vector<uint8_t> mask(8 * 8, 0);
  // In the 8-wide bitmap, mask entries 0 and 9 are the pixels (0,0) and (1,1).
  mask[0] = mask[9] = 1;
  picture.SetMask(mask);
  document.AppendFrame(picture);
  // The precondition checks that appending a masked bitmap gives the frame a transparent index.
  ASSERT_GE(document.FrameItems().FrameAt(0)->TransparentIndex(), 0);
  TReduceChoices choices;
  choices.Method = ReductionNetscape;
  choices.Dither = DitherFloydSteinberg;
  ReduceDocumentColors(document, choices, 0);
  TGifDocument saved;
  LoadBytes(saved, SaveBytes(document));
  TGifFrame* frame = saved.FrameItems().FrameAt(0);
  ASSERT_GE(frame->TransparentIndex(), 0);
  EXPECT_EQ(frame->PixelAt(0, 0), frame->TransparentIndex());
  EXPECT_EQ(frame->PixelAt(1, 1), frame->TransparentIndex());
  // The unmasked pixel (2,2) must not be dithered onto the transparent index.
  EXPECT_NE(frame->PixelAt(2, 2), frame->TransparentIndex());
}

// Assign must copy ImageCompression along with the frames, because the saved bytes depend on it.
TEST(DocumentCopy, CarriesTheCompressionThatSavingUses) {
  TGifDocument document;
  document.AppendFrame(Gradient(32, 8));
  document.ImageCompression = CompressRLE;
  TGifDocument copy;
  copy.Assign(&document);
  EXPECT_EQ(copy.ImageCompression, CompressRLE);
  EXPECT_EQ(SaveBytes(copy), SaveBytes(document));
}

}  // namespace
