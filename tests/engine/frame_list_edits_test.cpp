// Cropping every frame to what changed since the frame before it.
#include <gtest/gtest.h>

#include "frame_list_edits.h"
#include "gif_extension.h"
#include "gif_frame.h"
#include "gif_test_util.h"

namespace {

std::vector<uint8_t> Filled(int width, int height, uint8_t index) {
  return std::vector<uint8_t>(size_t(width) * size_t(height), index);
}

TColor ColorAt(TGifFrame& frame, int x, int y) { return frame.EffectiveColorMap().ColorAt(frame.PixelAt(x, y)); }

void MakeTransparent(TGifFrame& frame, int index) {
  auto control = std::make_unique<TGifGraphicControlExtension>(&frame);
  control->SetTransparencyOn(true);
  control->SetTransparentIndex(index);
  frame.FrameExtensions().AppendItem(std::move(control));
}

TEST(CropFramesToChanges, FramesShrinkToTheirChangedRectangle) {
  struct Case {
    const char* name;
    TRect second;                      // where the second frame lies
    std::vector<std::pair<int, int>> changed;  // its pixels (in its own picture) of colour 2
    int cropped;
    TRect expected;
  } cases[] = {
      {"identical frames", {0, 0, 40, 30}, {}, 0, {0, 0, 40, 30}},
      {"one pixel at (10, 20)", {0, 0, 40, 30}, {{10, 20}}, 1, {10, 20, 11, 21}},
      {"two corners of a block", {0, 0, 40, 30}, {{3, 4}, {12, 7}}, 1, {3, 4, 13, 8}},
      {"a smaller frame keeps its offset", {5, 6, 25, 16}, {{3, 4}}, 1, {8, 10, 9, 11}},
  };
  for (const Case& c : cases) {
    TGifDocument document;
    AddFrame(document, 0, 0, 40, 30, Filled(40, 30, 1), 4);
    const int w = c.second.right - c.second.left, h = c.second.bottom - c.second.top;
    std::vector<uint8_t> pixels = Filled(w, h, 1);
    for (auto [x, y] : c.changed) pixels[size_t(y) * w + x] = 2;
    TGifFrame* second = AddFrame(document, c.second.left, c.second.top, w, h, pixels, 4);
    const TColor changedColor = second->OwnColorMap().ColorAt(2);
    EXPECT_EQ(CropFramesToChanges(document), c.cropped) << c.name;
    second = document.FrameItems().FrameAt(1);
    EXPECT_EQ(second->FrameRect(), c.expected) << c.name;
    for (auto [x, y] : c.changed) {
      const int cx = x + c.second.left - c.expected.left, cy = y + c.second.top - c.expected.top;
      EXPECT_EQ(ColorAt(*second, cx, cy), changedColor) << c.name;
    }
    EXPECT_EQ(document.FrameItems().FrameAt(0)->FrameRect(), TRect({0, 0, 40, 30})) << c.name << ": first stays";
  }
}

// Each frame is compared with its predecessor as it was, not as already cropped.
TEST(CropFramesToChanges, ComparesWithTheUncroppedPredecessor) {
  TGifDocument document;
  AddFrame(document, 0, 0, 20, 10, Filled(20, 10, 1), 4);
  std::vector<uint8_t> second = Filled(20, 10, 1);
  second[size_t(5) * 20 + 15] = 2;
  AddFrame(document, 0, 0, 20, 10, second, 4);
  std::vector<uint8_t> third = second;
  third[size_t(1) * 20 + 2] = 3;
  AddFrame(document, 0, 0, 20, 10, third, 4);
  EXPECT_EQ(CropFramesToChanges(document), 2);
  EXPECT_EQ(document.FrameItems().FrameAt(1)->FrameRect(), TRect({15, 5, 16, 6}));
  EXPECT_EQ(document.FrameItems().FrameAt(2)->FrameRect(), TRect({2, 1, 3, 2}));
}

TEST(CropFramesToChanges, KeepsTransparentPixels) {
  TGifDocument document;
  AddFrame(document, 0, 0, 40, 30, Filled(40, 30, 1), 4);
  std::vector<uint8_t> pixels = Filled(40, 30, 1);
  pixels[size_t(20) * 40 + 10] = 2;
  pixels[size_t(20) * 40 + 11] = 3;  // transparent, between two changes
  pixels[size_t(20) * 40 + 12] = 2;
  TGifFrame* second = AddFrame(document, 0, 0, 40, 30, pixels, 4);
  MakeTransparent(*second, 3);
  ASSERT_EQ(CropFramesToChanges(document), 1);
  second = document.FrameItems().FrameAt(1);
  ASSERT_EQ(second->FrameRect(), TRect({10, 20, 13, 21}));
  ASSERT_TRUE(second->HasTransparency());
  EXPECT_NE(second->PixelAt(0, 0), second->TransparentIndex());
  EXPECT_EQ(second->PixelAt(1, 0), second->TransparentIndex());
  EXPECT_NE(second->PixelAt(2, 0), second->TransparentIndex());
}

// Frames are compared with the screen as composed beneath them: where they lie, what
// the frames before them cleared or restored, what shows through transparent pixels.
TEST(CropFramesToChanges, ComparesWithTheComposedScreen) {
  struct Frame {
    TRect rect;
    std::vector<uint8_t> pixels;  // rows of the rectangle; empty: all of colour 1
    int disposal = DisposalUnspecified;
    int transparent = -1;
  };
  auto stripe = [](int width, int height, int x0, uint8_t inside, uint8_t outside) {
    std::vector<uint8_t> p(size_t(width) * size_t(height), outside);
    for (int y = 0; y < height; ++y)
      for (int x = x0; x < width; ++x) p[size_t(y) * width + x] = inside;
    return p;
  };
  auto with = [](std::vector<uint8_t> p, int width, int x, int y, uint8_t value) {
    p[size_t(y) * width + x] = value;
    return p;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    TRect last;  // where the last frame lies afterwards
  } cases[] = {
      // The bar the frames repeat is gone from the screen each time: it must stay.
      {"after a frame cleared to the background",
       {{{0, 0, 10, 10}, {}, DisposalBackground}, {{0, 0, 10, 10}, with(Filled(10, 10, 1), 10, 5, 5, 2)}},
       {0, 0, 10, 10}},
      {"after a frame that restores what was before it",
       {{{0, 0, 10, 10}, {}},
        {{2, 2, 5, 5}, Filled(3, 3, 2), DisposalPrevious},
        {{2, 2, 5, 5}, with(Filled(3, 3, 2), 3, 1, 1, 3)}},
       {2, 2, 5, 5}},
      {"over a frame that restores, the screen beneath it",
       {{{0, 0, 10, 10}, {}},
        {{2, 2, 5, 5}, Filled(3, 3, 2), DisposalPrevious},
        {{0, 0, 10, 10}, with(Filled(10, 10, 1), 10, 8, 7, 3)}},
       {8, 7, 9, 8}},
      // Frame 1 lies over the right half (colour 2): its colour 1 changes the screen.
      {"at an offset, against what lies there",
       {{{0, 0, 10, 10}, stripe(10, 10, 5, 2, 1)}, {{5, 0, 10, 10}, with(Filled(5, 10, 1), 5, 2, 3, 3)}},
       {5, 0, 10, 10}},
      {"at an offset, the same colour as beneath",
       {{{0, 0, 10, 10}, stripe(10, 10, 5, 2, 1)}, {{5, 0, 10, 10}, with(Filled(5, 10, 2), 5, 2, 3, 3)}},
       {7, 3, 8, 4}},
      // Transparent pixels show the screen: the next frame's pixels there are compared
      // with the screen, not with the colour of the transparent index.
      {"over a transparent frame",
       {{{0, 0, 10, 10}, {}},
        {{0, 0, 10, 10}, stripe(10, 10, 4, 0, 2), DisposalUnspecified, 0},
        {{0, 0, 10, 10}, with(stripe(10, 10, 4, 0, 2), 10, 0, 9, 3)}},
       {0, 0, 10, 10}},
      {"through a transparent frame, the screen beneath",
       {{{0, 0, 10, 10}, {}},
        {{0, 0, 10, 10}, stripe(10, 10, 4, 0, 2), DisposalUnspecified, 0},
        {{0, 0, 10, 10}, with(stripe(10, 10, 4, 1, 2), 10, 0, 9, 3)}},
       {0, 9, 1, 10}},
      // Its rectangle is cleared after it: a smaller one would clear less.
      {"a frame cleared afterwards stays whole",
       {{{0, 0, 10, 10}, {}}, {{0, 0, 10, 10}, with(Filled(10, 10, 1), 10, 4, 4, 2), DisposalBackground}},
       {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGifDocument document;
    SetGlobalColors(document, 4);
    for (const Frame& f : c.frames) {
      const int w = f.rect.right - f.rect.left, h = f.rect.bottom - f.rect.top;
      TGifFrame* frame = AddFrame(document, f.rect.left, f.rect.top, w, h, f.pixels.empty() ? Filled(w, h, 1) : f.pixels);
      auto control = std::make_unique<TGifGraphicControlExtension>(frame);
      control->SetDisposalMode(f.disposal);
      if (f.transparent >= 0) {
        control->SetTransparencyOn(true);
        control->SetTransparentIndex(f.transparent);
      }
      frame->FrameExtensions().AppendItem(std::move(control));
    }
    const int last = int(c.frames.size()) - 1;
    const std::vector<uint8_t> before(document.FrameItems().FrameAt(last)->PixelData(),
                                      document.FrameItems().FrameAt(last)->PixelData() +
                                          document.FrameItems().FrameAt(last)->PixelDataSize());
    CropFramesToChanges(document);
    TGifFrame* frame = document.FrameItems().FrameAt(last);
    ASSERT_EQ(frame->FrameRect(), c.last);
    // The pixels kept are the ones that were there.
    const TRect was = c.frames.back().rect;
    const int wasWidth = was.right - was.left;
    for (int y = 0; y < frame->FrameHeight(); ++y)
      for (int x = 0; x < frame->FrameWidth(); ++x)
        EXPECT_EQ(frame->PixelAt(x, y),
                  before[size_t(frame->FrameTop() - was.top + y) * wasWidth + size_t(frame->FrameLeft() - was.left + x)]);
    EXPECT_EQ(document.Width(), 10);
    EXPECT_EQ(document.Height(), 10);
  }
}

}  // namespace
