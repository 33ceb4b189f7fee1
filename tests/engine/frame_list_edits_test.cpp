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
  pixels[size_t(20) * 40 + 10] = 3;  // transparent
  pixels[size_t(20) * 40 + 12] = 2;
  TGifFrame* second = AddFrame(document, 0, 0, 40, 30, pixels, 4);
  MakeTransparent(*second, 3);
  ASSERT_EQ(CropFramesToChanges(document), 1);
  second = document.FrameItems().FrameAt(1);
  ASSERT_EQ(second->FrameRect(), TRect({10, 20, 13, 21}));
  ASSERT_TRUE(second->HasTransparency());
  EXPECT_EQ(second->PixelAt(0, 0), second->TransparentIndex());
  EXPECT_NE(second->PixelAt(1, 0), second->TransparentIndex());
  EXPECT_NE(second->PixelAt(2, 0), second->TransparentIndex());
}

}  // namespace
