// The optimizer's steps on small hand-built documents. That no picture changes on
// real files is checked against ImageMagick in tests/optimizer.
#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <cstdlib>

#include "gif_optimizer.h"
#include "gif_test_util.h"

namespace {

TGifGraphicControlExtension* Control(TGifFrame* frame, int delay, int disposal = DisposalUnspecified,
                                     int transparent = -1) {
  auto made = std::make_unique<TGifGraphicControlExtension>(frame);
  TGifGraphicControlExtension* gce = made.get();
  frame->FrameExtensions().AppendItem(std::move(made));
  gce->SetDelayHundredths(delay);
  gce->SetDisposalMode(disposal);
  if (transparent >= 0) {
    gce->SetTransparentIndex(transparent);
    gce->SetTransparencyOn(true);
  }
  return gce;
}

template <class T>
T* Append(TGifFrame* frame) {
  auto made = std::make_unique<T>(frame);
  T* ext = made.get();
  frame->FrameExtensions().AppendItem(std::move(made));
  return ext;
}

template <class T>
int CountOf(const TGifFrame* frame) {
  int n = 0;
  for (const auto& ext : frame->FrameExtensions()) n += dynamic_cast<T*>(ext.get()) != nullptr;
  return n;
}

std::vector<uint8_t> Pixels(const TGifFrame* frame) {
  return {frame->PixelData(), frame->PixelData() + frame->PixelDataSize()};
}

std::vector<uint8_t> Filled(int count, uint8_t value) { return std::vector<uint8_t>(size_t(count), value); }

void Optimize(TGifDocument& document, unsigned options) {
  OptimizeFrames(document, options, ReductionNone, 8, DitherNearest);
}

// --- Crop: frames that show nothing -------------------------------------------------

struct EmptyFrameCase {
  const char* name;
  bool firstFrame;         // the empty frame is the first one
  bool previousControl;    // the frame before it has a control extension
  int previousDelay, previousDisposal;
  int delay, disposal;
  bool deleted;            // else it stays, as one transparent pixel (or whole)
  int previousDelayAfter;
};

class EmptyFrameTest : public testing::TestWithParam<EmptyFrameCase> {};

TEST_P(EmptyFrameTest, GoesOnlyWhenThePictureBeforeItTakesItsTime) {
  const EmptyFrameCase& c = GetParam();
  TGifDocument document;
  SetGlobalColors(document, 4);
  TGifFrame* previous = nullptr;
  if (!c.firstFrame) {
    previous = AddFrame(document, 0, 0, 4, 4, Filled(16, 1));
    if (c.previousControl) Control(previous, c.previousDelay, c.previousDisposal);
  }
  TGifFrame* empty = AddFrame(document, 1, 1, 3, 3, Filled(9, 2));
  Control(empty, c.delay, c.disposal, 2);
  AddFrame(document, 0, 0, 2, 2, Filled(4, 3));
  int before = document.FrameItems().ItemCount();

  Optimize(document, OptimizeCrop);

  ASSERT_EQ(document.FrameItems().ItemCount(), before - (c.deleted ? 1 : 0));
  if (c.deleted) {
    EXPECT_EQ(document.FrameItems().IndexOf(empty), -1);
  } else if (c.disposal == DisposalBackground) {
    EXPECT_EQ(empty->FrameRect(), (TRect{1, 1, 4, 4})) << "the rectangle cleared after it stays";
  } else {
    EXPECT_EQ(empty->FrameRect(), (TRect{1, 1, 2, 2}));
    EXPECT_EQ(Pixels(empty), Filled(1, 2));
    EXPECT_TRUE(empty->HasTransparency());
  }
  if (previous && c.previousControl) {
    EXPECT_EQ(previous->ControlExtension()->DelayHundredths(), c.previousDelayAfter);
  }
  EXPECT_EQ(document.Width(), 4);
  EXPECT_EQ(document.Height(), 4);
}

const EmptyFrameCase emptyFrameCases[] = {
    {"DelayAddedToPrevious", false, true, 10, DisposalKeep, 20, DisposalUnspecified, true, 30},
    {"RestoringFrameGoesToo", false, true, 10, DisposalUnspecified, 20, DisposalPrevious, true, 30},
    {"NoDelayNoControlBefore", false, false, 0, 0, 0, DisposalUnspecified, true, 0},
    {"DelayWithNoControlBefore", false, false, 0, 0, 20, DisposalUnspecified, false, 0},
    {"PreviousClearsItself", false, true, 10, DisposalBackground, 20, DisposalUnspecified, false, 10},
    {"PreviousRestores", false, true, 10, DisposalPrevious, 20, DisposalUnspecified, false, 10},
    {"ClearsItsRectangle", false, true, 10, DisposalKeep, 20, DisposalBackground, false, 10},
    {"DelaySumPast16Bits", false, true, 65000, DisposalKeep, 600, DisposalUnspecified, false, 65000},
    {"FirstFrame", true, false, 0, 0, 20, DisposalUnspecified, false, 0},
};
INSTANTIATE_TEST_SUITE_P(Crop, EmptyFrameTest, testing::ValuesIn(emptyFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CropTest, TrimsToTheShownPixelsAndKeepsAScreenThatFramesStickOutOf) {
  TGifDocument document;
  SetGlobalColors(document, 4);
  AddFrame(document, 0, 0, 4, 4, Filled(16, 1));
  // Read from a file, a frame may reach past the logical screen.
  TGifFrame* frame = AddFrame(document, 2, 1, 4, 4, {0, 0, 0, 0,
                                                      0, 0, 3, 0,
                                                      0, 2, 0, 3,
                                                      0, 0, 0, 0});
  Control(frame, 5, DisposalKeep, 0);
  document.ScreenHeader().SetScreenSize(4, 4);
  WarningLog warnings;
  warnings.Attach(document);

  Optimize(document, OptimizeCrop);

  EXPECT_EQ(frame->FrameRect(), (TRect{3, 2, 6, 4}));
  EXPECT_EQ(Pixels(frame), (std::vector<uint8_t>{0, 3, 0, 2, 0, 3}));
  EXPECT_EQ(document.Width(), 4);
  EXPECT_EQ(document.Height(), 4);
  EXPECT_TRUE(warnings.messages.empty());
}

// --- Merge --------------------------------------------------------------------------

TEST(MergeTest, IdenticalFrameBecomesTransparentAndWithCropGoes) {
  for (unsigned options : {unsigned(OptimizeMerge), unsigned(OptimizeMerge | OptimizeCrop)}) {
    SCOPED_TRACE(options);
    TGifDocument document;
    std::vector<uint8_t> picture = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1};
    TGifFrame* first = AddFrame(document, 0, 0, 5, 2, picture, 4);
    Control(first, 10);
    TGifFrame* second = AddFrame(document, 0, 0, 5, 2, picture, 4);
    Control(second, 15);

    // Merge alone is seen before the optimizer weighs the masked frame against the
    // frame as it was (here the masked one codes longer, for its grown map).
    if (options & OptimizeCrop)
      Optimize(document, options);
    else
      MaskUnchangedPixels(*second, first);

    if (options & OptimizeCrop) {
      ASSERT_EQ(document.FrameItems().ItemCount(), 1);
      EXPECT_EQ(first->ControlExtension()->DelayHundredths(), 25);
    } else {
      ASSERT_EQ(second->OwnColorMap().ColorCount(), 5);
      EXPECT_EQ(second->OwnColorMap().ColorAt(4), clBlack);
      EXPECT_EQ(second->TransparentIndex(), 4);
      EXPECT_EQ(Pixels(second), Filled(10, 4));
      EXPECT_EQ(Pixels(first), picture);
    }
  }
}

TEST(MergeTest, SameColourInAnotherMapIsUnchangedButTransparentPixelsBeneathAreNot) {
  TGifDocument document;
  SetGlobalColors(document, 4);
  TGifFrame* first = AddFrame(document, 0, 0, 4, 1, {0, 1, 2, 3});
  Control(first, 0, DisposalKeep, 3);
  // A local map holding the global colours 1 and 2 at other indexes, and 3 as well.
  TGifFrame* second = AddFrame(document, 1, 0, 3, 1, {1, 0, 2});
  second->OwnColorMap().ClearColors();
  for (int i : {2, 1, 3}) second->OwnColorMap().AppendColor(document.ScreenColorMap().ColorAt(i));

  MaskUnchangedPixels(*second, first);

  // Pixel 0 shows colour 1 (same), pixel 1 colour 2 (same), pixel 2 colour 3 over a
  // transparent pixel of the first frame: it must stay.
  EXPECT_EQ(second->TransparentIndex(), 3);
  EXPECT_EQ(Pixels(second), (std::vector<uint8_t>{3, 3, 2}));
}

TEST(MergeTest, FramesThatRestoreTheScreenAreSkippedButNeverTheFirst) {
  struct Case {
    const char* name;
    int firstDisposal;
    bool masked;
  } cases[] = {{"ComparedWithFirst", DisposalKeep, true}, {"FirstRestores", DisposalPrevious, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGifDocument document;
    SetGlobalColors(document, 4);
    TGifFrame* first = AddFrame(document, 0, 0, 2, 2, {1, 1, 2, 2});
    Control(first, 10, c.firstDisposal);
    TGifFrame* middle = AddFrame(document, 0, 0, 2, 2, {3, 3, 3, 3});
    Control(middle, 10, DisposalPrevious);
    TGifFrame* last = AddFrame(document, 0, 0, 2, 2, {1, 0, 2, 0});
    Control(last, 10, DisposalKeep, 3);

    Optimize(document, OptimizeMerge);

    EXPECT_EQ(Pixels(last), c.masked ? (std::vector<uint8_t>{3, 0, 3, 0}) : (std::vector<uint8_t>{1, 0, 2, 0}));
    EXPECT_EQ(Pixels(middle), Filled(4, 3));
  }
}

TEST(MergeTest, BorrowsAnotherFramesTransparentIndexOnlyWhenItIsNotOneOfItsColours) {
  struct Case {
    const char* name;
    uint8_t shownColour;  // the third frame's colour outside the unchanged pixels
    int index;            // its transparent index afterwards
    int globalCount;
  } cases[] = {{"Borrowed", 2, 3, 4}, {"LentIndexIsShownAnUnshownEntryServes", 3, 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGifDocument document;
    SetGlobalColors(document, 4);
    AddFrame(document, 0, 0, 2, 2, Filled(4, 1));
    TGifFrame* lender = AddFrame(document, 0, 0, 2, 2, {3, 1, 1, 1});
    Control(lender, 0, DisposalKeep, 3);
    TGifFrame* frame = AddFrame(document, 0, 0, 2, 2, {1, 1, c.shownColour, 0});

    MaskUnchangedPixels(*frame, lender);

    EXPECT_EQ(frame->TransparentIndex(), c.index);
    // The first pixel lies over the lender's transparent pixel: it stays.
    EXPECT_EQ(Pixels(frame), (std::vector<uint8_t>{1, uint8_t(c.index), c.shownColour, 0}));
    EXPECT_EQ(document.ScreenColorMap().ColorCount(), c.globalCount);
  }
}

// A full map whose every entry the frame shows leaves no index to be transparent.
TEST(MergeTest, NoRoomForATransparentIndexLeavesTheFrame) {
  TGifDocument document;
  SetGlobalColors(document, 256);
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
  TGifFrame* first = AddFrame(document, 0, 0, 256, 1, all);
  TGifFrame* frame = AddFrame(document, 0, 0, 256, 1, all);
  MaskUnchangedPixels(*frame, first);
  EXPECT_FALSE(frame->HasTransparency());
  EXPECT_EQ(Pixels(frame), all);
}

// --- Cleanup ------------------------------------------------------------------------

TEST(CleanupTest, OneFrameLosesLoopingCommentsAndAControlWithOnlyADelay) {
  TGifDocument document;
  SetGlobalColors(document, 2);
  TGifFrame* frame = AddFrame(document, 0, 0, 2, 1, {0, 1});
  Append<TGifLoopExtension>(frame);
  Append<TGifCommentExtension>(frame)->CommentLines = {"made by hand"};
  Control(frame, 50, DisposalBackground);

  Optimize(document, OptimizeCleanup);

  EXPECT_EQ(frame->FrameExtensions().ItemCount(), 0);
  EXPECT_EQ(frame->ControlExtension(), nullptr);
}

TEST(CleanupTest, KeepsOneLoopOnTheFirstFrameAndControlsThatMatter) {
  TGifDocument document;
  SetGlobalColors(document, 2);
  TGifFrame* first = AddFrame(document, 0, 0, 2, 1, {0, 1});
  Control(first, 0, DisposalKeep);
  TGifFrame* second = AddFrame(document, 0, 0, 2, 1, {1, 1});
  Control(second, 7);
  Append<TGifLoopExtension>(second)->LoopCount = 3;
  Append<TGifLoopExtension>(second);
  Append<TGifUnknownAppExtension>(second);
  TGifFrame* third = AddFrame(document, 0, 0, 2, 1, {1, 0});
  Control(third, 0)->SetWaitsForInput(true);
  TGifFrame* trailing = document.NewFrame().release();
  document.AppendFrame(std::unique_ptr<TGifFrame>(trailing));
  Append<TGifCommentExtension>(trailing);

  Optimize(document, OptimizeCleanup);

  ASSERT_EQ(document.FrameItems().ItemCount(), 3) << "the comment-only frame goes";
  EXPECT_EQ(first->ControlExtension(), nullptr);
  // A looping block elsewhere moves to the first frame rather than being lost.
  ASSERT_EQ(CountOf<TGifLoopExtension>(first), 1);
  EXPECT_EQ(dynamic_cast<TGifLoopExtension*>(first->FrameExtensions().ItemAt(0))->LoopCount, 3);
  EXPECT_EQ(second->FrameExtensions().ItemCount(), 1);
  EXPECT_EQ(second->ControlExtension()->DelayHundredths(), 7);
  EXPECT_NE(third->ControlExtension(), nullptr);
}

// A frame without a control block is shown by some decoders with the delay and
// disposal of the last block before it: a zero delay after a longer one must be said.
TEST(CleanupTest, AZeroDelayControlGoesOnlyAfterPlainOnes) {
  TGifDocument document;
  SetGlobalColors(document, 2);
  TGifFrame* first = AddFrame(document, 0, 0, 2, 1, {0, 1});
  Control(first, 0);
  TGifFrame* second = AddFrame(document, 0, 0, 2, 1, {1, 1});
  Control(second, 0);
  TGifFrame* third = AddFrame(document, 0, 0, 2, 1, {1, 0});
  Control(third, 50);
  TGifFrame* fourth = AddFrame(document, 0, 0, 1, 1, {0});
  Control(fourth, 0);
  TGifFrame* fifth = AddFrame(document, 1, 0, 1, 1, {0});
  Control(fifth, 0, DisposalBackground);
  TGifFrame* sixth = AddFrame(document, 0, 0, 1, 1, {1});
  Control(sixth, 0, DisposalKeep);

  Optimize(document, OptimizeCleanup);

  EXPECT_EQ(first->ControlExtension(), nullptr);
  EXPECT_EQ(second->ControlExtension(), nullptr) << "after a plain block";
  ASSERT_NE(fourth->ControlExtension(), nullptr) << "after a delay of 50";
  EXPECT_EQ(fourth->ControlExtension()->DelayHundredths(), 0);
  ASSERT_NE(sixth->ControlExtension(), nullptr) << "after a block that clears";
  EXPECT_EQ(sixth->ControlExtension()->DelayHundredths(), 0);
}

TEST(CleanupTest, UnusedTransparencyAndCoveredDisposals) {
  struct Case {
    const char* name;
    int nextDisposal;
    bool nextTransparent;
    TRect nextRect;
    int disposalAfter;
  } cases[] = {
      {"Covered", DisposalKeep, false, {0, 0, 4, 2}, DisposalUnspecified},
      {"NextShowsThrough", DisposalKeep, true, {0, 0, 4, 2}, DisposalBackground},
      {"NextSmaller", DisposalKeep, false, {0, 0, 2, 2}, DisposalBackground},
      {"NextRestoresWhatThisLeft", DisposalPrevious, false, {0, 0, 4, 2}, DisposalBackground},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGifDocument document;
    SetGlobalColors(document, 4);
    TGifFrame* frame = AddFrame(document, 1, 0, 2, 2, {1, 2, 2, 1});
    TGifGraphicControlExtension* gce = Control(frame, 10, DisposalBackground, 3);  // index 3 unused
    TRect r = c.nextRect;
    TGifFrame* next = AddFrame(document, r.left, r.top, r.Width(), r.Height(), Filled(r.Width() * r.Height(), 0));
    Control(next, 10, c.nextDisposal, c.nextTransparent ? 0 : -1);
    AddFrame(document, 0, 0, 1, 1, {1});

    Optimize(document, OptimizeCleanup);

    EXPECT_FALSE(frame->HasTransparency());
    EXPECT_EQ(gce->DisposalMode(), c.disposalAfter);
  }
}

// --- Colour maps --------------------------------------------------------------------

TEST(ColorMapTest, SortsByUseAndTheBackgroundFollowsItsColour) {
  TGifDocument document;
  SetGlobalColors(document, 4);
  document.ScreenHeader().SetScreenBackgroundIndex(2);
  TColor most = document.ScreenColorMap().ColorAt(2);
  TGifFrame* frame = AddFrame(document, 0, 0, 4, 1, {2, 2, 1, 2});

  Optimize(document, OptimizeColorMap);

  ASSERT_EQ(document.ScreenColorMap().ColorCount(), 2);
  EXPECT_EQ(document.ScreenColorMap().ColorAt(0), most);
  EXPECT_EQ(Pixels(frame), (std::vector<uint8_t>{0, 0, 1, 0}));
  EXPECT_EQ(document.ScreenHeader().BackgroundIndex(), 0);
}

// The screen's background colour is an index: when sorting drops its colour (no pixel
// uses it), the colour comes back in a slot the table holds anyway, or else the
// nearest kept colour stands in. Either way the index never names an unrelated colour.
TEST(ColorMapTest, BackgroundColourNoPixelUsesIsKept) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;  // over a global map of 4 entries, background 3
    bool exact;
  } cases[] = {{"room in the table", {0, 1, 2, 0}, true}, {"table full", {0, 1, 1, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGifDocument document;
    SetGlobalColors(document, 4);
    document.ScreenColorMap().SetColorAt(1, RGBToColor(10, 250, 10));
    document.ScreenColorMap().SetColorAt(3, RGBToColor(12, 240, 14));  // nearest to entry 1
    document.ScreenHeader().SetScreenBackgroundIndex(3);
    const TColor background = document.ScreenColorMap().ColorAt(3);
    AddFrame(document, 0, 0, 4, 1, c.pixels);

    Optimize(document, OptimizeColorMap);

    const int index = document.ScreenHeader().BackgroundIndex();
    ASSERT_LT(index, document.ScreenColorMap().ColorCount());
    EXPECT_EQ(document.ScreenColorMap().ColorAt(index), c.exact ? background : RGBToColor(10, 250, 10));
    EXPECT_LE(document.ScreenColorMap().ColorCount(), c.exact ? 4 : 2);
  }
}

// A small frame of two rare colours: they go to the front of the global map and its
// transparent index to the lowest entry it does not show, so its codes need 2 bits
// instead of 4. Every frame keeps its colours and the screen its background colour.
TEST(ColorMapTest, RareColoursOfASmallFrameComeFirst) {
  TGifDocument document;
  SetGlobalColors(document, 16);
  document.ScreenHeader().SetScreenBackgroundIndex(5);
  const TColor background = document.ScreenColorMap().ColorAt(5);
  std::vector<uint8_t> big;
  for (int i = 0; i < 16; ++i) big.insert(big.end(), i == 12 || i == 13 ? 1 : 40, uint8_t(i));
  TGifFrame* first = AddFrame(document, 0, 0, int(big.size()), 1, big);
  std::vector<uint8_t> small;
  for (int i = 0; i < 64; ++i) small.push_back(i % 3 == 0 ? 12 : (i % 3 == 1 ? 13 : 15));
  TGifFrame* second = AddFrame(document, 0, 0, 8, 8, small);
  Control(second, 10, DisposalKeep, 15);
  auto colours = [&](TGifFrame* frame) {
    std::vector<TColor> shown;
    for (uint8_t p : Pixels(frame))
      shown.push_back(p == frame->TransparentIndex() ? TColor(-1) : document.ScreenColorMap().ColorAt(p));
    return shown;
  };
  const auto firstBefore = colours(first), secondBefore = colours(second);

  Optimize(document, OptimizeColorMap);

  EXPECT_EQ(colours(first), firstBefore);
  EXPECT_EQ(colours(second), secondBefore);
  EXPECT_EQ(document.ScreenColorMap().ColorAt(document.ScreenHeader().BackgroundIndex()), background);
  const auto pixels = Pixels(second);
  EXPECT_LT(*std::max_element(pixels.begin(), pixels.end()), 4);
}

// A transparent index past the global map, as some tools write it: its pixels stay
// transparent whichever way the colour-map step goes (a way tried and given up
// included), and every other pixel keeps its colour.
TEST(ColorMapTest, ATransparentIndexPastTheMapStaysTransparent) {
  TGifDocument document;
  SetGlobalColors(document, 2);
  // Each frame is cleared after it, so the merge step masks none of them.
  TGifFrame* first = AddFrame(document, 0, 0, 4, 2, {0, 1, 1, 0, 1, 0, 0, 1});
  Control(first, 10, DisposalBackground);
  TGifFrame* second = AddFrame(document, 0, 0, 4, 2, {2, 2, 1, 0, 2, 2, 0, 1});
  Control(second, 10, DisposalBackground);
  second->ControlExtension()->RestoreTransparentIndex(2);
  second->ControlExtension()->SetTransparencyOn(true);
  TGifFrame* third = AddFrame(document, 0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, 4);  // a local map of its own
  auto colours = [&](TGifFrame* frame) {
    std::vector<TColor> shown;
    for (uint8_t p : Pixels(frame))
      shown.push_back(frame->HasTransparency() && p == frame->TransparentIndex() ? TColor(-1)
                                                                               : frame->EffectiveColorMap().ColorAt(p));
    return shown;
  };
  const auto before = std::vector{colours(first), colours(second), colours(third)};

  Optimize(document, OptimizeColorMap | OptimizeMerge);

  EXPECT_EQ(colours(first), before[0]);
  EXPECT_EQ(colours(second), before[1]);
  EXPECT_EQ(colours(third), before[2]);
}

// However a frame was, the optimizer writes it no longer than before: masking that
// does not pay (a tiny frame, a grown map) is undone frame by frame.
// Sorting drops a local map's unused entries, so the merge has to append one for the
// transparent pixels; when the frame then goes back to how it was (or stays masked),
// its map and its transparent index must come back together.
TEST(OptimizeFramesTest, ColourMapsAndMergeTogetherKeepEveryColour) {
  TGifDocument document;
  WarningLog warnings;
  warnings.Attach(document);
  // 256 colours on the global map, all shown by the first frame: the frames' colours
  // do not fit one map, so the frame with its own map keeps it.
  for (int i = 0; i < 256; ++i) document.ScreenColorMap().AppendColor(RGBToColor(uint8_t(i), uint8_t(i), 40));
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
  Control(AddFrame(document, 0, 0, 16, 16, all), 10);
  // Two of those colours in stripes, then the same stripes on a map of its own (six
  // colours used, two entries unused) with a few pixels of new colours.
  std::vector<uint8_t> stripes(256), own(256);
  for (int i = 0; i < 256; ++i) {
    stripes[size_t(i)] = (i / 16) % 2 ? 7 : 200;
    own[size_t(i)] = (i / 16) % 2 ? 1 : 0;
  }
  for (int i : {17, 50, 99, 140, 201, 230}) own[size_t(i)] = uint8_t(2 + i % 4);
  Control(AddFrame(document, 0, 0, 16, 16, stripes), 10);
  TGifFrame* last = AddFrame(document, 0, 0, 16, 16, own);
  Control(last, 10);
  const TColor localColors[8] = {RGBToColor(200, 200, 40), RGBToColor(7, 7, 40),  RGBToColor(250, 0, 0),
                                 RGBToColor(0, 250, 0),     RGBToColor(0, 0, 250), RGBToColor(250, 250, 250),
                                 RGBToColor(1, 2, 3),       RGBToColor(3, 2, 1)};
  for (TColor c : localColors) last->OwnColorMap().AppendColor(c);
  // The screen after each frame (every frame covers it and keeps it).
  auto screens = [&] {
    std::vector<std::vector<TColor>> out;
    std::vector<TColor> screen(256, clNone);
    for (const auto& frame : document.FrameItems()) {
      for (int i = 0; i < 256; ++i) {
        const int p = frame->PixelAt(i % 16, i / 16);
        if (!frame->HasTransparency() || p != frame->TransparentIndex())
          screen[size_t(i)] = frame->EffectiveColorMap().ColorAt(p);
      }
      out.push_back(screen);
    }
    return out;
  };
  const auto before = screens();

  Optimize(document, OptimizeColorMap | OptimizeMerge);

  EXPECT_TRUE(warnings.messages.empty()) << warnings.messages.front();
  ASSERT_EQ(document.FrameItems().ItemCount(), 3);
  for (const auto& frame : document.FrameItems()) ASSERT_EQ(frame->FrameRect(), TRect({0, 0, 16, 16}));
  EXPECT_EQ(screens(), before);
}

TEST(OptimizeFramesTest, NoOptionMakesTheFileLarger) {
  std::mt19937 random(5);
  for (int round = 0; round < 12; ++round) {
    TGifDocument document;
    SetGlobalColors(document, 2 + int(random() % 15));
    const int colors = document.ScreenColorMap().ColorCount();
    const int width = 4 + int(random() % 40), height = 3 + int(random() % 30);
    std::vector<uint8_t> pixels(size_t(width * height));
    for (uint8_t& p : pixels) p = uint8_t(random() % colors);
    for (int f = 0; f < 4; ++f) {
      // Each frame changes a few pixels of the one before.
      for (int n = int(random() % 20); n > 0; --n) pixels[random() % pixels.size()] = uint8_t(random() % colors);
      Control(AddFrame(document, 0, 0, width, height, pixels), 5);
    }
    const size_t before = SaveBytes(document).size();
    for (unsigned options : {unsigned(OptimizeMerge), unsigned(OptimizeMerge | OptimizeCrop), OptimizeAll}) {
      TGifDocument copy;
      LoadBytes(copy, SaveBytes(document));
      Optimize(copy, options);
      EXPECT_LE(SaveBytes(copy).size(), before) << "round " << round << ", options " << options;
    }
  }
}

TEST(ColorMapTest, ATransparentIndexDroppedBySortingIsReplacedWhenMerging) {
  TGifDocument document;
  AddFrame(document, 0, 0, 3, 1, {0, 1, 2}, 4);
  TGifFrame* frame = AddFrame(document, 0, 0, 3, 1, {0, 1, 1}, 4);
  Control(frame, 0, DisposalKeep, 3);  // no pixel shows it

  Optimize(document, OptimizeColorMap | OptimizeMerge);

  // Either a usable index again, or (when the frame codes shorter unmasked) none.
  int t = frame->TransparentIndex();
  if (frame->HasTransparency()) {
    EXPECT_LT(t, frame->EffectiveColorMap().ColorCount());
  }
  EXPECT_NO_THROW(SaveBytes(document));
}

// --- Global colour map --------------------------------------------------------------

TEST(GlobalColorMapTest, ThreeHundredColoursBecome256WithNearestColours) {
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "with a transparent frame" : "opaque");
    TGifDocument document;
    // Frame a: 150 reds (i, 0, 0) twice each. Frame b: 150 greens (0, 2j+1, 0), the
    // first 106 twice, the last 44 once; those 44 find no room.
    std::vector<uint8_t> a, b;
    for (int i = 0; i < 150; ++i) a.insert(a.end(), {uint8_t(i), uint8_t(i)});
    for (int j = 0; j < 150; ++j) b.insert(b.end(), j < 106 ? 2 : 1, uint8_t(j));
    if (transparent) b.push_back(150);
    TGifFrame* fa = AddFrame(document, 0, 0, 30, 10, a);
    TGifFrame* fb = AddFrame(document, 0, 0, int(b.size()), 1, b);
    for (int i = 0; i < 150; ++i) fa->OwnColorMap().AppendColor(RGBToColor(uint8_t(i), 0, 0));
    for (int j = 0; j < 150; ++j) fb->OwnColorMap().AppendColor(RGBToColor(0, uint8_t(2 * j + 1), 0));
    if (transparent) {
      fb->OwnColorMap().AppendColor(clWhite);
      Control(fb, 0, DisposalKeep, 150);
    }

    BuildGlobalColorMap(document);

    TGifGlobalColorMap& map = document.ScreenColorMap();
    ASSERT_EQ(map.ColorCount(), 256);
    EXPECT_EQ(fa->OwnColorMap().ColorCount(), 0);
    EXPECT_EQ(fb->OwnColorMap().ColorCount(), 0);
    auto distance = [](TColor x, TColor y) {
      const TRGB p = ColorToRGB(x), q = ColorToRGB(y);
      return (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
    };
    auto nearest = [&](TColor c) {
      int best = 3 * 255 * 255 + 1;
      for (int i = 0; i < (transparent ? 255 : 256); ++i) best = std::min(best, distance(map.ColorAt(i), c));
      return best;
    };
    auto check = [&](TColor original, int pixel) {
      if (!transparent) {
        // Every red and the first 106 greens keep their colour; the other greens
        // take (0, 211, 0), the nearest kept colour.
        TColor expected = original;
        if ((original & 0xFF) == 0 && ((original >> 8) & 0xFF) > 211) expected = RGBToColor(0, 211, 0);
        EXPECT_EQ(map.ColorAt(pixel), expected);
      } else {
        ASSERT_LT(pixel, 255);
        EXPECT_EQ(distance(map.ColorAt(pixel), original), nearest(original));
      }
    };
    for (size_t i = 0; i < a.size(); ++i) check(RGBToColor(a[i], 0, 0), fa->PixelData()[i]);
    for (size_t i = 0; i < b.size(); ++i) {
      if (b[i] == 150) {
        EXPECT_EQ(fb->PixelData()[i], 255);
        continue;
      }
      check(RGBToColor(0, uint8_t(2 * b[i] + 1), 0), fb->PixelData()[i]);
    }
    if (transparent) {
      EXPECT_EQ(map.ColorAt(255), TEngineSettings{}.ReservedTransparentColor);
      EXPECT_EQ(fb->TransparentIndex(), 255);
    }
  }
}

TEST(GlobalColorMapTest, AColourWithoutRoomTakesTheNearestNotTheOneOfEqualSum) {
  // 256 colours shown twice fill the map; a blue shown once finds no room. A red of the
  // same channel sum (215 + 23 + 6 = 24 + 22 + 198) is in the map, and so is a blue.
  TGifDocument document;
  std::vector<uint8_t> a;
  for (int i = 0; i < 256; ++i) a.insert(a.end(), {uint8_t(i), uint8_t(i)});
  TGifFrame* fa = AddFrame(document, 0, 0, 32, 16, a);
  for (int i = 0; i < 256; ++i) {
    const TColor c = i == 0 ? RGBToColor(215, 23, 6) : i == 1 ? RGBToColor(23, 7, 201) : RGBToColor(uint8_t(i), 128, uint8_t(i / 2));
    fa->OwnColorMap().AppendColor(c);
  }
  TGifFrame* fb = AddFrame(document, 0, 0, 1, 1, {0}, 0);
  fb->OwnColorMap().AppendColor(RGBToColor(24, 22, 198));

  BuildGlobalColorMap(document);

  EXPECT_EQ(document.ScreenColorMap().ColorAt(fb->PixelData()[0]), RGBToColor(23, 7, 201));
}

TEST(GlobalColorMapTest, TransparencyWithoutTransparentPixelsIsDropped) {
  TGifDocument document;
  TGifFrame* frame = AddFrame(document, 0, 0, 3, 1, {0, 1, 1}, 3);
  TGifGraphicControlExtension* gce = Control(frame, 0, DisposalKeep, 2);
  WarningLog warnings;
  warnings.Attach(document);

  BuildGlobalColorMap(document);

  EXPECT_FALSE(gce->TransparencyOn());
  EXPECT_EQ(gce->TransparentIndex(), 0);
  EXPECT_EQ(document.ScreenColorMap().ColorCount(), 2);
  EXPECT_TRUE(warnings.messages.empty());
}

TEST(GlobalColorMapTest, PixelsPastTheMapWarnAndTakeEntryZero) {
  TGifDocument document;
  TGifFrame* frame = AddFrame(document, 0, 0, 3, 1, {1, 7, 0}, 2);
  WarningLog warnings;
  warnings.Attach(document);

  BuildGlobalColorMap(document);

  EXPECT_EQ(warnings.Count(GifText::ColorNotInTable), 1);
  TGifGlobalColorMap& map = document.ScreenColorMap();
  EXPECT_EQ(map.ColorAt(frame->PixelData()[1]), map.ColorAt(frame->PixelData()[2]));
}

// --- The whole run ------------------------------------------------------------------

TEST(OptimizeFramesTest, AllStepsRunAndReportProgress) {
  TGifDocument document;
  SetGlobalColors(document, 4);
  TGifFrame* first = AddFrame(document, 0, 0, 3, 3, Filled(9, 1));
  Append<TGifLoopExtension>(first);
  Control(first, 10);
  AddFrame(document, 0, 0, 3, 3, {1, 1, 1, 1, 2, 1, 1, 1, 1});
  AddFrame(document, 0, 0, 3, 3, {1, 1, 1, 1, 2, 1, 1, 1, 1}, 3);
  std::vector<std::pair<TProgressStage, int>> stages;
  document.OnProgress = [&](TPersistent*, TProgressStage stage, int percent, bool, const TRect&,
                            const std::string& message) {
    EXPECT_EQ(message, GifText::Optimizing);
    stages.emplace_back(stage, percent);
  };

  EXPECT_NO_THROW(Optimize(document, OptimizeAll));

  ASSERT_GE(stages.size(), 3u);
  EXPECT_EQ(stages.front(), std::make_pair(ProgressStarted, 0));
  EXPECT_EQ(stages.back(), std::make_pair(ProgressEnded, 100));
  for (size_t i = 1; i + 1 < stages.size(); ++i) {
    EXPECT_EQ(stages[i].first, ProgressRunning);
    EXPECT_LE(stages[i].second, 100);
    EXPECT_GE(stages[i].second, stages[i - 1].second);
  }
  EXPECT_EQ(document.FrameItems().FrameAt(1)->FrameRect(), (TRect{1, 1, 2, 2}));
  document.OnProgress = nullptr;
  EXPECT_NO_THROW(SaveBytes(document));
}

TEST(OptimizeFramesTest, PaletteReductionNeedsCleanup) {
  struct Case {
    unsigned options;
    ReductionMethod reduction;
    bool raises;
  } cases[] = {
      {OptimizeReduceColors, ReductionPalette, true},
      {OptimizeReduceColors | OptimizeCrop, ReductionPalette, true},
      {OptimizeReduceColors | OptimizeCleanup, ReductionPalette, false},
      {OptimizeReduceColors, ReductionOptimized, false},
      {OptimizeCrop, ReductionPalette, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    TGifDocument document;
    SetGlobalColors(document, 2);
    AddFrame(document, 0, 0, 2, 1, {0, 1});
    int ended = -1;
    document.OnProgress = [&](TPersistent*, TProgressStage stage, int percent, bool, const TRect&,
                              const std::string&) {
      if (stage == ProgressEnded) ended = percent;
    };
    if (c.raises) {
      try {
        OptimizeFrames(document, c.options, c.reduction, 8, DitherNearest);
        ADD_FAILURE() << "no error";
      } catch (const EGifError& e) {
        EXPECT_STREQ(e.what(), GifText::InvalidReductionMethod);
      }
      EXPECT_EQ(ended, 0);
    } else {
      EXPECT_NO_THROW(OptimizeFrames(document, c.options, c.reduction, 8, DitherNearest));
      EXPECT_EQ(ended, 100);
    }
  }
}

TEST(OptimizeFramesTest, EmptyDocumentIsLeftAlone) {
  TGifDocument document;
  bool progress = false;
  document.OnProgress = [&](TPersistent*, TProgressStage, int, bool, const TRect&, const std::string&) {
    progress = true;
  };
  Optimize(document, OptimizeAll);
  EXPECT_FALSE(progress);
}

}  // namespace
