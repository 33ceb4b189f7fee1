// Whole-animation transforms, read back from the saved file: every screen the viewer
// sees is the transformed screen of before, with timing, disposal, looping and colours
// kept.
#include <gtest/gtest.h>

#include <functional>

#include "animation_transforms.h"
#include "frame_range_test_util.h"

using namespace range_test;

namespace {

struct Picture {
  int width, height;
  Screen pixels;
};

// What the screen should become: the pixel of `before` at the place `from` names for
// each new pixel, or nothing where it names none.
using Mapping = std::function<bool(int x, int y, int& sx, int& sy)>;

// Builds the expected screen at the new size. Every pixel starts as ClearScreenPixel and takes the
// pixel of before at (sx, sy) wherever from returns true; width is the row length of before.
Screen Mapped(const Screen& before, int width, int newWidth, int newHeight, const Mapping& from) {
  Screen after(size_t(newWidth) * size_t(newHeight), ClearScreenPixel);
  for (int y = 0; y < newHeight; ++y)
    for (int x = 0; x < newWidth; ++x) {
      int sx, sy;
      if (from(x, y, sx, sy)) after[size_t(y) * size_t(newWidth) + size_t(x)] = before[size_t(sy) * size_t(width) + size_t(sx)];
    }
  return after;
}

// Copies the global colour map's entries, in order, so colours can be compared before and after a
// transform.
std::vector<TRGB> GlobalColors(TGifDocument& document) {
  const TGifColorMap& map = document.ScreenColorMap();
  return std::vector<TRGB>(map.Entries(), map.Entries() + map.ColorCount());
}

// In "rotate 90", new pixel (x, y) of the 2 by 4 screen takes old pixel (y, 1 - x). So new (0, 0)
// takes old (0, 1): the old bottom-left becomes the top-left, which is a clockwise turn. "crop
// past the edge" asks for 10 by 10 at (1, 1) and gets only the 3 by 1 that lies on the 4 by 2
// screen.
TEST(AnimationTransforms, IndexMovesShowTheMovedScreens) {
  // The layered animation is 4 x 2.
  struct Case {
    const char* name;
    std::function<void(TGifDocument&)> transform;
    int width, height;
    Mapping from;
  } cases[] = {
      {"rotate 90", [](TGifDocument& d) { RotateAnimation(d, 90); }, 2, 4,
       [](int x, int y, int& sx, int& sy) { sx = y, sy = 1 - x; return true; }},
      {"rotate 180", [](TGifDocument& d) { RotateAnimation(d, 180); }, 4, 2,
       [](int x, int y, int& sx, int& sy) { sx = 3 - x, sy = 1 - y; return true; }},
      {"rotate 270", [](TGifDocument& d) { RotateAnimation(d, 270); }, 2, 4,
       [](int x, int y, int& sx, int& sy) { sx = 3 - y, sy = x; return true; }},
      {"flip across", [](TGifDocument& d) { FlipAnimation(d, TFlip::Horizontal); }, 4, 2,
       [](int x, int y, int& sx, int& sy) { sx = 3 - x, sy = y; return true; }},
      {"flip upside down", [](TGifDocument& d) { FlipAnimation(d, TFlip::Vertical); }, 4, 2,
       [](int x, int y, int& sx, int& sy) { sx = x, sy = 1 - y; return true; }},
      // Frames 2 and 4 lie wholly outside: they keep their time and change nothing.
      {"crop the top left", [](TGifDocument& d) { CropAnimation(d, 0, 0, 2, 1); }, 2, 1,
       [](int x, int y, int& sx, int& sy) { sx = x, sy = y; return true; }},
      {"crop past the edge", [](TGifDocument& d) { CropAnimation(d, 1, 1, 10, 10); }, 3, 1,
       [](int x, int y, int& sx, int& sy) { sx = x + 1, sy = y + 1; return true; }},
      {"canvas grown around the centre", [](TGifDocument& d) { ResizeCanvas(d, 8, 4, TAnchor::Center); }, 8, 4,
       [](int x, int y, int& sx, int& sy) {
         // Growing 4 by 2 to 8 by 4 about the centre puts the old screen at offset ((8 - 4) / 2,
         // (4 - 2) / 2) = (2, 1).
         sx = x - 2, sy = y - 1;
         // Outside the old screen the mapping names no pixel, so the expected screen stays clear
         // there.
         return sx >= 0 && sx < 4 && sy >= 0 && sy < 2;
       }},
      {"canvas cut to the bottom right", [](TGifDocument& d) { ResizeCanvas(d, 2, 1, TAnchor::BottomRight); }, 2, 1,
       [](int x, int y, int& sx, int& sy) { sx = x + 2, sy = y + 1; return true; }},
      {"canvas grown from the top left", [](TGifDocument& d) { ResizeCanvas(d, 5, 3, TAnchor::TopLeft); }, 5, 3,
       [](int x, int y, int& sx, int& sy) {
         sx = x, sy = y;
         // Growing from the top left keeps old pixels where they were; only columns 0..3 of rows
         // 0..1 have a source.
         return x < 4 && y < 2;
       }},
  };
  for (const Case& c : cases) {
    TGifDocument document;
    MakeLayered(document);
    const std::vector<Screen> before = Screens(document);
    const std::vector<TRGB> colors = GlobalColors(document);
    // RoundTrip saves and reloads the document, so the checks read what the file holds.
    c.transform(document);
    RoundTrip(document);
    ASSERT_EQ(document.Width(), c.width) << c.name;
    ASSERT_EQ(document.Height(), c.height) << c.name;
    const std::vector<Screen> after = Screens(document);
    ASSERT_EQ(after.size(), before.size()) << c.name;
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(after[i], Mapped(before[i], 4, c.width, c.height, c.from)) << c.name << ", frame " << i;
    // Colours move, they do not change; a grown canvas may add a transparent entry
    // (and the file pads the table).
    std::vector<TRGB> colorsAfter = GlobalColors(document);
    // Only the first colours.size() entries are compared, so entries that a grown canvas or
    // padding adds at the end do not count.
    colorsAfter.resize(std::min(colorsAfter.size(), colors.size()));
    EXPECT_EQ(colorsAfter, colors) << c.name;
    const int delays[] = {10, 20, 30, 40};
    // The four frames must keep their delays of 10, 20, 30 and 40.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Delay(*document.FrameItems().FrameAt(i)), delays[i]) << c.name;
    EXPECT_EQ(FramesWithLoop(document), std::vector<int>{0}) << c.name;
    for (const auto& frame : document.FrameItems())
      EXPECT_LE(frame->FrameLeft() + frame->FrameWidth(), c.width) << c.name << ": frames stay on the screen";
  }
}

TEST(AnimationTransforms, RotationKeepsDisposalAndTransparency) {
  TGifDocument document;
  MakeLayered(document);
  RotateAnimation(document, 90);
  RoundTrip(document);
  // Frames must keep their disposal methods in order, and frame 2 must keep transparent index 0
  // after the turn.
  const int disposals[] = {DisposalUnspecified, DisposalPrevious, DisposalBackground, DisposalUnspecified};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Disposal(*document.FrameItems().FrameAt(i)), disposals[i]) << i;
  EXPECT_EQ(document.FrameItems().FrameAt(2)->TransparentIndex(), 0);
  EXPECT_EQ(document.FrameItems().FrameAt(1)->FrameRect(), (TRect{0, 2, 1, 3}));
}

TEST(AnimationTransforms, BadArgumentsChangeNothing) {
  TGifDocument document;
  MakeLayered(document);
  const Bytes before = SaveBytes(document);
  // Each bad call must throw EGifError, and the byte comparison at the end checks that the saved
  // file is unchanged. The calls are: 45, which is no right angle; a crop starting at x 4 on a 4
  // wide screen; a crop of width 0; a resize to width 0; and a canvas wider than the GIF format's
  // 16-bit size fields can hold.
  EXPECT_THROW(RotateAnimation(document, 45), EGifError);
  EXPECT_THROW(CropAnimation(document, 4, 0, 2, 2), EGifError);
  EXPECT_THROW(CropAnimation(document, 0, 0, 0, 2), EGifError);
  EXPECT_THROW(ResizeAnimation(document, 0, 10, TResizeFilter::Smooth), EGifError);
  EXPECT_THROW(ResizeCanvas(document, 70000, 10, TAnchor::Center), EGifError);
  EXPECT_EQ(SaveBytes(document), before);
}

TEST(AnimationTransforms, NearestResizeRepeatsAndPicksPixels) {
  struct Case {
    int width, height;
  } cases[] = {{8, 4}, {12, 2}, {2, 1}, {3, 5}};
  for (const Case& c : cases) {
    TGifDocument document;
    MakeLayered(document);
    const std::vector<Screen> before = Screens(document);
    const std::vector<TRGB> colors = GlobalColors(document);
    ResizeAnimation(document, c.width, c.height, TResizeFilter::Nearest);
    RoundTrip(document);
    const std::vector<Screen> after = Screens(document);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(after[i], Mapped(before[i], 4, c.width, c.height,
                                 [&](int x, int y, int& sx, int& sy) {
                                   // Takes the source pixel under the centre of each new pixel.
                                   // For width 3, x = 0, 1, 2 gives 4/6 = 0, 12/6 = 2 and 20/6 =
                                   // 3. For height 5, y = 0..4 gives rows 0, 0, 1, 1, 1.
                                   sx = (2 * x + 1) * 4 / (2 * c.width), sy = (2 * y + 1) * 2 / (2 * c.height);
                                   return true;
                                 }))
          << c.width << "x" << c.height << ", frame " << i;
    // Every colour shown was there before: the global map serves, no local maps.
    for (const auto& frame : document.FrameItems()) EXPECT_EQ(frame->OwnColorMap().ColorCount(), 0);
    std::vector<TRGB> colorsAfter = GlobalColors(document);
    ASSERT_GE(colorsAfter.size(), colors.size());
    colorsAfter.resize(colors.size());
    EXPECT_EQ(colorsAfter, colors);
    EXPECT_EQ(Delay(*document.FrameItems().FrameAt(3)), 40);
  }
}

// A red disc on nothing, made smaller: pixels at its edge blend red with red only. A
// filter that weighed the transparent pixels' colour in would darken the rim.
TEST(AnimationTransforms, SmoothResizeKeepsTransparentEdgesClean) {
  TGifDocument document;
  document.ScreenHeader().SetScreenSize(32, 32);
  document.ScreenColorMap().AppendColor(clBlack);
  document.ScreenColorMap().AppendColor(RGBToColor(220, 20, 30));
  std::vector<uint8_t> disc(32 * 32, 0);
  // Pixels within radius 12 of the centre (15.5, 15.5) take index 1, the red; all others take
  // index 0, which is made transparent below.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) disc[size_t(y * 32 + x)] = (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) < 144;
  TGifFrame* frame = AddFrame(document, 0, 0, 32, 32, disc);
  Control(*frame).SetTransparencyOn(true);
  Control(*frame).SetTransparentIndex(0);
  Control(*frame).SetDelayHundredths(7);

  ResizeAnimation(document, 11, 11, TResizeFilter::Smooth);
  RoundTrip(document);
  const Screen screen = Screens(document)[0];
  int opaque = 0, clear = 0;
  for (TScreenPixel p : screen) {
    // Clear pixels are counted. Every painted pixel must be the exact red, with no black from
    // index 0 blended in.
    if (!IsPainted(p)) {
      ++clear;
      continue;
    }
    ++opaque;
    // Masks off the high byte of the screen pixel, so only its colour is compared.
    EXPECT_EQ(p & 0xFFFFFFu, RGBToColor(220, 20, 30));
  }
  EXPECT_GT(opaque, 40);
  EXPECT_GT(clear, 30);
  // The centre (5, 5) of the 11 by 11 result must lie inside the disc, and the corner outside it.
  EXPECT_TRUE(IsPainted(screen[5 * 11 + 5]));
  EXPECT_FALSE(IsPainted(screen[0]));
  EXPECT_EQ(Delay(*document.FrameItems().FrameAt(0)), 7);
}

}  // namespace
