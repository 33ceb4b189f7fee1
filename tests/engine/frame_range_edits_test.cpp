// Edits over runs of frames: order, timing, merging, trimming, each read back from the
// saved file and compared with what a viewer sees.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "frame_range_edits.h"
#include "frame_range_test_util.h"

using namespace range_test;

namespace {

// The global colour index each frame of a strip shows (whole frames of one colour).
std::vector<int> Colors(TGifDocument& document) {
  std::vector<int> colors;
  for (const Screen& screen : Screens(document)) {
    // found stays -1 when no global entry matches, and the loop does not stop at a match, so a
    // colour held twice in the map reports its last index; only the first pixel is compared, which
    // is enough for frames of one colour.
    int found = -1;
    for (int i = 0; i < document.ScreenColorMap().ColorCount(); ++i)
      if (screen[0] == GlobalColor(document, i)) found = i;
    colors.push_back(found);
  }
  return colors;
}

// Frames without a control extension count as 0, since Delay reads 0 when there is none.
std::vector<int> Delays(TGifDocument& document) {
  std::vector<int> delays;
  for (const auto& frame : document.FrameItems()) delays.push_back(Delay(*frame));
  return delays;
}

TEST(ScreenComposer, FollowsDisposalAndTransparency) {
  TGifDocument document;
  MakeLayered(document);
  const TScreenPixel c1 = GlobalColor(document, 1), c2 = GlobalColor(document, 2), c3 = GlobalColor(document, 3),
                     c4 = GlobalColor(document, 4), clear = ClearScreenPixel;
  // The screen is 4 wide and stored row by row, so the second frame's pixel at (2, 1) lands at
  // index 6, and the third frame's 2 x 2 corner covers indexes 0, 1, 4 and 5, of which 1 and 4
  // carry its transparent index 0.
  const std::vector<Screen> expected = {
      {c1, c1, c1, c1, c1, c1, c1, c1},
      {c1, c1, c1, c1, c1, c1, c2, c1},
      // "previous" took the pixel away again; the corner's transparent pixels show through
      {c3, c1, c1, c1, c1, c3, c1, c1},
      // "background" cleared the corner: nothing shows there any more
      {clear, clear, c1, c4, clear, clear, c1, c1},
  };
  EXPECT_EQ(Screens(document), expected);
}

TEST(FrameRangeEdits, OrderEditsKeepFramesTimingAndLooping) {
  // Ranges are {first, count} and {} means every frame: on a strip of colours 1..5 with delays
  // 10..50, {1, 2} names the frames of colours 2 and 3. Dropping every third of {1, 4} takes
  // colour 4 and adds its 40 to the frame before it (30 + 40 = 70); the count it returns is
  // checked inside the edit.
  struct Case {
    const char* name;
    std::function<void(TGifDocument&)> edit;
    std::vector<int> colors;  // of the five frames 1..5
    std::vector<int> delays;
  } cases[] = {
      {"delete a middle run", [](TGifDocument& d) { DeleteFrames(d, {1, 2}); }, {1, 4, 5}, {10, 40, 50}},
      {"delete the first frame", [](TGifDocument& d) { DeleteFrames(d, {0, 1}); }, {2, 3, 4, 5}, {20, 30, 40, 50}},
      {"duplicate a run", [](TGifDocument& d) { DuplicateFrames(d, {1, 2}); },
       {1, 2, 3, 2, 3, 4, 5}, {10, 20, 30, 20, 30, 40, 50}},
      {"duplicate the whole", [](TGifDocument& d) { DuplicateFrames(d, {}); },
       {1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, {10, 20, 30, 40, 50, 10, 20, 30, 40, 50}},
      {"reverse a run", [](TGifDocument& d) { ReverseFrameRange(d, {1, 3}); }, {1, 4, 3, 2, 5}, {10, 40, 30, 20, 50}},
      {"reverse the whole", [](TGifDocument& d) { ReverseFrameRange(d, {}); }, {5, 4, 3, 2, 1}, {50, 40, 30, 20, 10}},
      // A looping whole returns to its first frame by itself.
      {"yoyo the whole", [](TGifDocument& d) { YoyoFrames(d, {}); },
       {1, 2, 3, 4, 5, 4, 3, 2}, {10, 20, 30, 40, 50, 40, 30, 20}},
      {"yoyo a run", [](TGifDocument& d) { YoyoFrames(d, {1, 3}); },
       {1, 2, 3, 4, 3, 2, 5}, {10, 20, 30, 40, 30, 20, 50}},
      {"drop every second", [](TGifDocument& d) { EXPECT_EQ(DropEveryNthFrame(d, {}, 2), 2); },
       {1, 3, 5}, {30, 70, 50}},
      {"drop every third of a run", [](TGifDocument& d) { EXPECT_EQ(DropEveryNthFrame(d, {1, 4}, 3), 1); },
       {1, 2, 3, 5}, {10, 20, 70, 50}},
  };
  // Each case starts from a fresh strip, and the round trip makes the checks read the saved file;
  // the loop block must end up on frame 0 even when the first frame was deleted or moved away.
  for (const Case& c : cases) {
    TGifDocument document;
    MakeStrip(document, 5);
    c.edit(document);
    RoundTrip(document);
    EXPECT_EQ(Colors(document), c.colors) << c.name;
    EXPECT_EQ(Delays(document), c.delays) << c.name;
    EXPECT_EQ(FramesWithLoop(document), std::vector<int>{0}) << c.name;
  }
}

// Frames that paint over their predecessors show what they showed, wherever they move.
TEST(FrameRangeEdits, LayeredFramesShowTheirScreensAfterReordering) {
  struct Case {
    const char* name;
    std::function<void(TGifDocument&)> edit;
    std::vector<int> order;  // original frames, by index
  } cases[] = {
      {"reverse", [](TGifDocument& d) { ReverseFrameRange(d, {}); }, {3, 2, 1, 0}},
      {"delete the first", [](TGifDocument& d) { DeleteFrames(d, {0, 1}); }, {1, 2, 3}},
      {"delete the second", [](TGifDocument& d) { DeleteFrames(d, {1, 1}); }, {0, 2, 3}},
      {"duplicate", [](TGifDocument& d) { DuplicateFrames(d, {2, 2}); }, {0, 1, 2, 3, 2, 3}},
      {"yoyo", [](TGifDocument& d) { YoyoFrames(d, {}); }, {0, 1, 2, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    TGifDocument document;
    MakeLayered(document);
    // The screens are taken before the edit, so each expected screen is the one the same original
    // frame showed; "duplicate" with {2, 2} copies frames 2 and 3, giving 0, 1, 2, 3, 2, 3.
    const std::vector<Screen> before = Screens(document);
    c.edit(document);
    RoundTrip(document);
    std::vector<Screen> expected;
    for (int i : c.order) expected.push_back(before[size_t(i)]);
    EXPECT_EQ(Screens(document), expected) << c.name;
    EXPECT_EQ(FramesWithLoop(document), std::vector<int>{0}) << c.name;
  }
}

TEST(FrameRangeEdits, DeletingEveryFrameIsRefused) {
  TGifDocument document;
  MakeStrip(document, 3);
  try {
    // The empty range names all three frames; the call must raise with the LastFrameKept text
    // rather than empty the document.
    DeleteFrames(document, {});
    FAIL() << "deleted every frame";
  } catch (const EGifError& e) {
    EXPECT_STREQ(e.what(), GifText::LastFrameKept);
  }
  EXPECT_EQ(document.FrameItems().ItemCount(), 3);
  // A range past the end ({2, 2} on three frames) and a negative start raise as well, and none of
  // the refused calls may have removed a frame.
  EXPECT_THROW(DeleteFrames(document, {2, 2}), EGifError);
  EXPECT_THROW(SetFrameDelays(document, {-1, 1}, 5), EGifError);
  EXPECT_EQ(document.FrameItems().ItemCount(), 3);
}

TEST(FrameRangeEdits, TimingKeepsTheTotalWithinOneHundredth) {
  struct Case {
    const char* name;
    std::vector<int> delays;
    std::function<void(TGifDocument&)> edit;
    int total;  // hundredths the whole should take
  } cases[] = {
      // Per-frame rounding would give 20 (off by 33 ms).
      {"300 % of ten 7s", std::vector<int>(10, 7), [](TGifDocument& d) { ChangeSpeed(d, {}, 300); }, 23},
      {"50 % of uneven", {3, 5, 7, 11}, [](TGifDocument& d) { ChangeSpeed(d, {}, 50); }, 52},
      {"33 % of 100 frames of 4", std::vector<int>(100, 4), [](TGifDocument& d) { ChangeSpeed(d, {}, 33); }, 1212},
      {"1.234 s over seven", {4, 9, 2, 30, 8, 8, 6}, [](TGifDocument& d) { SetTotalDuration(d, {}, 1234); }, 123},
      {"2 s over frames without delays", {0, 0, 0}, [](TGifDocument& d) { SetTotalDuration(d, {}, 2000); }, 200},
      {"set the delay of all", {3, 4, 5}, [](TGifDocument& d) { SetFrameDelays(d, {}, 12); }, 36},
  };
  // For "33 %", 100 frames of 4 make 400 hundredths, and 400 × 100 / 33 ≈ 1212.1, so the whole
  // must come within one of 1212 while no frame falls below 2.
  for (const Case& c : cases) {
    TGifDocument document;
    MakeStrip(document, int(c.delays.size()));
    for (size_t i = 0; i < c.delays.size(); ++i)
      Control(*document.FrameItems().FrameAt(int(i))).SetDelayHundredths(c.delays[i]);
    c.edit(document);
    RoundTrip(document);
    const std::vector<int> delays = Delays(document);
    EXPECT_NEAR(std::accumulate(delays.begin(), delays.end(), 0), c.total, 1) << c.name;
    for (int d : delays) EXPECT_GE(d, 2) << c.name << ": viewers show shorter frames slower";
  }
}

TEST(FrameRangeEdits, SpeedOfARunLeavesTheOthers) {
  TGifDocument document;
  MakeStrip(document, 4);
  // Frames 1 and 2 (20 and 30) run twice as fast, becoming 10 and 15, while frames 0 and 3 keep 10
  // and 40; a speed of 0 and a delay too large for the 16-bit field raise.
  ChangeSpeed(document, {1, 2}, 200);
  EXPECT_EQ(Delays(document), (std::vector<int>{10, 10, 15, 40}));
  EXPECT_THROW(ChangeSpeed(document, {}, 0), EGifError);
  EXPECT_THROW(SetFrameDelays(document, {}, 70000), EGifError);
}

// Frames that show the same screen merge, even when one of them is an empty
// transparent frame over the other, and the viewer's timeline stays the same.
TEST(FrameRangeEdits, DuplicatesMergeIntoOneFrame) {
  TGifDocument document;
  SetGlobalColors(document, 8);
  document.ScreenHeader().SetScreenSize(4, 2);
  const uint8_t colors[] = {1, 1, 2, 2, 2, 1};
  // Six whole frames of colours 1, 1, 2, 2, 2, 1 at 10 each, then a 2 x 1 frame whose only index,
  // 5, is transparent, so it changes nothing on screen.
  for (uint8_t c : colors) Control(*AddFrame(document, 0, 0, 4, 2, std::vector<uint8_t>(8, c))).SetDelayHundredths(10);
  TGifGraphicControlExtension& nothing = Control(*AddFrame(document, 1, 1, 2, 1, {5, 5}));
  nothing.SetTransparencyOn(true);
  nothing.SetTransparentIndex(5);
  nothing.SetDelayHundredths(25);
  const std::vector<Screen> timeline = Timeline(document);

  // Seven frames become three: 10 + 10 = 20, 10 + 10 + 10 = 30, and the last colour-1 frame
  // absorbs the empty one, 10 + 25 = 35; the per-hundredth timeline must be what it was.
  EXPECT_EQ(RemoveDuplicateFrames(document, {}), 4);
  RoundTrip(document);
  EXPECT_EQ(Colors(document), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(Delays(document), (std::vector<int>{20, 30, 35}));
  EXPECT_EQ(Timeline(document), timeline);
}

TEST(FrameRangeEdits, DuplicatesMergeOnlyWithinTheRange) {
  TGifDocument document;
  MakeStrip(document, 1);
  DuplicateFrames(document, {});
  DuplicateFrames(document, {});  // four frames of one colour
  // Only frames 1 and 2 lie in {1, 2}, so they merge into one of 20, while frames 0 and 3 stay
  // apart though they show the same screen.
  EXPECT_EQ(RemoveDuplicateFrames(document, {1, 2}), 1);
  EXPECT_EQ(Delays(document), (std::vector<int>{10, 20, 10}));
}

TEST(FrameRangeEdits, TrimDropsStillFramesAtBothEnds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> colors;
    std::vector<int> kept;
  } cases[] = {
      {"still start and end", {1, 1, 1, 2, 3, 4, 4}, {1, 2, 3, 4}},
      {"nothing still", {1, 2, 3}, {1, 2, 3}},
      {"still throughout", {5, 5, 5}, {5}},
      {"still start only", {1, 1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    TGifDocument document;
    SetGlobalColors(document, 8);
    document.ScreenHeader().SetScreenSize(4, 2);
    for (uint8_t color : c.colors)
      Control(*AddFrame(document, 0, 0, 4, 2, std::vector<uint8_t>(8, color))).SetDelayHundredths(color);
    // The loop block sits on frame 0, one of the still frames trimming may drop, and must still be
    // on the first frame afterwards.
    AddLoop(document, 3);
    // The return value is the number of frames dropped: for 1, 1, 1, 2, 3, 4, 4 two leading and
    // one trailing copy go, 7 - 4 = 3, and a strip still throughout keeps one frame.
    EXPECT_EQ(TrimStillFrames(document), int(c.colors.size() - c.kept.size())) << c.name;
    RoundTrip(document);
    EXPECT_EQ(Colors(document), c.kept) << c.name;
    EXPECT_EQ(FramesWithLoop(document), std::vector<int>{0}) << c.name;
  }
}

}  // namespace
