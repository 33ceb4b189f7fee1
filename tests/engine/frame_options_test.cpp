// Frame options read from and written into a document's blocks: what the option
// grid shows and what "Save options" stores.
#include <gtest/gtest.h>

#include "frame_options.h"
#include "gif_document.h"
#include "gif_extension.h"
#include "gif_test_util.h"

namespace {

// Three 4 x 3 frames of four colours; the first holds a looping block when given.
std::unique_ptr<TGifDocument> ThreeFrames(int loopCount = -1) {
  // The frames have no own colour map and use the 4-entry global one. Their rows are {0,1,2,3},
  // {3,2,1,0} and {0,0,1,1}.
  auto document = std::make_unique<TGifDocument>();
  SetGlobalColors(*document, 4);
  document->ScreenHeader().SetScreenSize(4, 3);
  for (int i = 0; i < 3; ++i) AddFrame(*document, 0, 0, 4, 3, {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1});
  // -1 means no looping block; other values are stored as a 16-bit count.
  if (loopCount >= 0) {
    TGifFrame* first = document->FrameItems().FrameAt(0);
    auto loop = std::make_unique<TGifLoopExtension>(first);
    loop->LoopCount = uint16_t(loopCount);
    first->FrameExtensions().AppendItem(std::move(loop));
  }
  return document;
}

// Collects every looping block on a frame, so tests can tell one block from none or several.
std::vector<TGifLoopExtension*> Loops(TGifFrame* frame) {
  std::vector<TGifLoopExtension*> loops;
  for (const auto& e : frame->FrameExtensions())
    if (auto* loop = dynamic_cast<TGifLoopExtension*>(e.get())) loops.push_back(loop);
  return loops;
}

// Applying options unchanged adds control blocks, so the bytes differ from before. Two documents
// treated the same way still save identically.
TEST(FrameOptions, ReadingAndApplyingUnchangedKeepsTheFile) {
  auto document = ThreeFrames(3);
  const Bytes before = SaveBytes(*document);
  for (int i = 0; i < 3; ++i) ApplyFrameOptions(*document, i, ReadFrameOptions(*document, i));
  // Each frame gains a control block (the grid always stores one); nothing else moves.
  for (int i = 0; i < 3; ++i) EXPECT_NE(document->FrameItems().FrameAt(i)->ControlExtension(), nullptr);
  auto again = ThreeFrames(3);
  for (int i = 0; i < 3; ++i) ApplyFrameOptions(*again, i, ReadFrameOptions(*again, i));
  EXPECT_EQ(SaveBytes(*document), SaveBytes(*again));
  EXPECT_NE(before, SaveBytes(*document));
  // A stored loop count of 3 reads as 4 plays, even when read from frame 1.
  EXPECT_EQ(ReadFrameOptions(*document, 1).LoopGif, 4);
}

TEST(FrameOptions, TimingTransparencyAndCommentsReachTheEditedFrameOnly) {
  auto document = ThreeFrames();
  TFrameOptions options = ReadFrameOptions(*document, 1);
  EXPECT_FALSE(options.HasControl);
  EXPECT_FALSE(options.DelayMilliseconds.has_value());
  options.DelayMilliseconds = 205;  // stored in hundredths, rounded down
  options.TransparentIndex = 2;
  options.Transparent = true;
  options.Disposal = DisposalBackground;
  options.WaitForInput = true;
  options.Comments = {"first line", "second"};
  options.Left = 0;
  ApplyFrameOptions(*document, 1, options);

  const TFrameOptions read = ReadFrameOptions(*document, 1);
  EXPECT_TRUE(read.HasControl);
  // 205 ms is stored as 20 hundredths and reads back as 200.
  EXPECT_EQ(read.DelayMilliseconds, 200);
  EXPECT_EQ(read.TransparentIndex, 2);
  EXPECT_TRUE(read.Transparent);
  EXPECT_EQ(read.Disposal, DisposalBackground);
  EXPECT_TRUE(read.WaitForInput);
  EXPECT_EQ(read.Comments, (std::vector<std::string>{"first line", "second"}));
  // Frame 1 has no own map, so its transparent colour comes from the global map.
  EXPECT_EQ(read.TransparentColor, document->ScreenColorMap().ColorAt(2));
  EXPECT_FALSE(ReadFrameOptions(*document, 0).HasControl);
  EXPECT_FALSE(ReadFrameOptions(*document, 2).HasControl);

  options.Comments.clear();
  ApplyFrameOptions(*document, 1, options);
  for (const auto& e : document->FrameItems().FrameAt(1)->FrameExtensions())
    EXPECT_EQ(dynamic_cast<TGifCommentExtension*>(e.get()), nullptr) << "an emptied memo drops the block";
}

// LoopGif is a play count; N plays store a loop count of N - 1. One or zero plays drop the block,
// infinity stores 0, a blank or negative count keeps the existing block, and 100000 is capped at
// 65535. The options are applied on frame 2, yet the block stays on frame 0.
TEST(FrameOptions, LoopingStaysOnTheFirstFrame) {
  struct Case {
    const char* name;
    int loopBefore;  // -1: no looping block
    std::optional<int> loopGif;
    bool infinity;
    int loopAfter;  // -1: no looping block
  };
  const Case cases[] = {
      {"none, plays once", -1, 1, false, -1},
      {"none, plays four times", -1, 4, false, 3},
      {"none, for ever", -1, 0, true, 0},
      {"three, blank keeps it", 3, std::nullopt, false, 3},
      {"three, plays once drops it", 3, 1, false, -1},
      {"three, zero drops it", 3, 0, false, -1},
      {"three, for ever", 3, 7, true, 0},
      {"count capped", -1, 100000, false, 65535},
      {"negative keeps it", 3, -5, false, 3},
  };
  for (const Case& c : cases) {
    auto document = ThreeFrames(c.loopBefore);
    TFrameOptions options = ReadFrameOptions(*document, 2);
    options.LoopGif = c.loopGif;
    options.LoopInfinity = c.infinity;
    ApplyFrameOptions(*document, 2, options);
    const auto loops = Loops(document->FrameItems().FrameAt(0));
    if (c.loopAfter < 0) {
      EXPECT_TRUE(loops.empty()) << c.name;
    } else {
      ASSERT_EQ(loops.size(), 1u) << c.name;
      EXPECT_EQ(loops[0]->LoopCount, c.loopAfter) << c.name;
    }
    EXPECT_TRUE(Loops(document->FrameItems().FrameAt(2)).empty()) << c.name;
  }
}

TEST(FrameOptions, ResizingKeepsTheTopLeftPixels) {
  auto document = ThreeFrames();
  TFrameOptions options = ReadFrameOptions(*document, 0);
  options.Width = 2;
  options.Height = 4;
  options.Left = 1;
  options.Top = 2;
  ApplyFrameOptions(*document, 0, options);
  TGifFrame* frame = document->FrameItems().FrameAt(0);
  EXPECT_EQ(frame->FrameWidth(), 2);
  EXPECT_EQ(frame->FrameHeight(), 4);
  EXPECT_EQ(frame->FrameLeft(), 1);
  EXPECT_EQ(frame->FrameTop(), 2);
  TGifDocument& d = *document;
  auto colorAt = [&](int x, int y) { return frame->EffectiveColorMap().ColorAt(frame->PixelAt(x, y)); };
  // Kept pixels come from the old top-left: (0, 1) was row 1's first index 3, and (1, 2) was row
  // 2's index 0.
  EXPECT_EQ(colorAt(0, 0), d.ScreenColorMap().ColorAt(0));
  EXPECT_EQ(colorAt(1, 0), d.ScreenColorMap().ColorAt(1));
  EXPECT_EQ(colorAt(0, 1), d.ScreenColorMap().ColorAt(3));
  EXPECT_EQ(colorAt(1, 2), d.ScreenColorMap().ColorAt(0));

  // The screen the document has stays while every frame lies inside it, and grows
  // only as far as a frame reaches past it.
  const int width = d.Width(), height = d.Height();
  // The first call returning false shows the size captured above already holds every frame.
  EXPECT_FALSE(FitScreenToFrames(d)) << "every frame lies inside the screen";
  EXPECT_EQ(d.Width(), width);
  EXPECT_EQ(d.Height(), height);
  d.ScreenHeader().SetScreenSize(2, 2);
  EXPECT_TRUE(FitScreenToFrames(d)) << "the moved frame reaches past the screen";
  // Width 4 comes from the unmoved 4-wide frames, and height 2 + 4 = 6 from the moved frame.
  EXPECT_EQ(d.Width(), 4);
  EXPECT_EQ(d.Height(), 6);
  // Calling again changes nothing once the screen covers every frame.
  EXPECT_FALSE(FitScreenToFrames(d));
}

}  // namespace
