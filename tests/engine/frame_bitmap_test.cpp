// Frames to bitmaps and pictures to frames; device-independent bitmaps.
#include <gtest/gtest.h>

#include "dib.h"
#include "gif_test_util.h"

namespace {

// Builds a palette bitmap with the given bit depth. Entry i is (i*16, 255-i, i); for 256 entries
// the red byte wraps every 16 entries, but green 255-i keeps all entries distinct. Pixel (x, y)
// holds (x + y) % colors, so a small picture may leave higher entries unused.
TBitmap Indexed(int width, int height, int bits, int colors) {
  TBitmap bitmap(width, height, bits);
  TPalette palette;
  for (int i = 0; i < colors; ++i) palette.push_back(TRGB{uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)});
  bitmap.SetPalette(palette);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetIndexAt(x, y, (x + y) % colors);
  return bitmap;
}

// Returns the what() text of a std::exception thrown by f, or an empty string when f returns.
// Other exception types propagate. The tests compare with "" to mean "no error".
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The 8-bit, 5-colour case checks that a palette shorter than the bit depth allows keeps its own
// length.
TEST(PictureToFrame, PaletteBitmapsKeepPaletteAndIndexes) {
  struct Case { int bits, colors; } cases[] = {{1, 2}, {4, 16}, {8, 256}, {8, 5}};
  for (Case c : cases) {
    TGifDocument document;
    TBitmap picture = Indexed(7, 3, c.bits, c.colors);
    document.AppendFrame(picture);
    TGifFrame* frame = document.FrameItems().FrameAt(0);
    // ASSERT rather than EXPECT, so a wrong count stops the case before EntryAt reads past the
    // map.
    ASSERT_EQ(frame->OwnColorMap().ColorCount(), c.colors) << c.bits << " bits";
    for (int i = 0; i < c.colors; ++i) EXPECT_EQ(frame->OwnColorMap().EntryAt(i), picture.Palette()[size_t(i)]);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(frame->PixelAt(x, y), picture.IndexAt(x, y));
    // The document takes its size from the appended 7 x 3 picture.
    EXPECT_EQ(document.Width(), 7);
    EXPECT_EQ(document.Height(), 3);
  }
}

// Red is 255-(y*16+x), so the 16 x 16 picture has exactly 256 distinct colours, which fills a GIF
// colour map with none to spare.
TEST(PictureToFrame, TrueColourWithoutReductionIsExactOrOverflows) {
  TGifDocument document;
  document.ConversionReduction = ReductionNone;
  TBitmap few(16, 16, 24);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) few.SetColorAt(x, y, TRGB{uint8_t(255 - (y * 16 + x)), uint8_t(x), 7});
  document.AppendFrame(few);
  TGifFrame* frame = document.FrameItems().FrameAt(0);
  ASSERT_EQ(frame->OwnColorMap().ColorCount(), 256);
  for (int i = 0; i < 256; ++i) {
    // Pixel i, counted row by row, is the first place its colour appears, so it must get entry i
    // and index i.
    EXPECT_EQ(frame->OwnColorMap().EntryAt(i), few.ColorAt(i % 16, i / 16)) << "order of first appearance";
    EXPECT_EQ(frame->PixelAt(i % 16, i / 16), i);
  }

  // 17 x 16 pixels of (x, y, 0) give 272 distinct colours, which is more than 256 entries can
  // hold.
  TBitmap many(17, 16, 24);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 17; ++x) many.SetColorAt(x, y, TRGB{uint8_t(x), uint8_t(y), 0});
  EXPECT_EQ(ErrorOf([&] { document.AppendFrame(many); }), GifText::ColorTableOverflow);
  EXPECT_EQ(document.FrameItems().ItemCount(), 1) << "the failed frame is not kept";
}

// The two greys sit on either side of the split: 128 maps to index 1 and 127 to index 0.
TEST(PictureToFrame, TrueColourIsReducedWithTheDocumentSettings) {
  TGifDocument document;
  document.ConversionReduction = ReductionMonochrome;
  TBitmap picture(2, 1, 24);
  picture.SetColorAt(0, 0, TRGB{128, 128, 128});
  picture.SetColorAt(1, 0, TRGB{127, 127, 127});
  document.AppendFrame(picture);
  TGifFrame* frame = document.FrameItems().FrameAt(0);
  EXPECT_EQ(frame->OwnColorMap().ColorCount(), 2);
  EXPECT_EQ(frame->PixelAt(0, 0), 1);
  EXPECT_EQ(frame->PixelAt(1, 0), 0);

  // AppendFrame does not throw for this value; the frame is still added at position 1.
  document.ConversionReduction = ReductionMethod(11);
  document.AppendFrame(picture);
  EXPECT_TRUE(document.FrameItems().FrameAt(1)->IsBlank()) << "an unusable reduction gives a blank frame";
}

// The picture is 4 x 2, so mask bytes 0 and 7 mark pixels (0, 0) and (3, 1). When a masked pixel
// is kept, a black entry is appended after the picture's colours; an all-zero mask adds no entry
// and no control block.
TEST(PictureToFrame, MaskMakesATransparentEntry) {
  struct Case {
    const char* name;
    int colors;
    std::vector<uint8_t> mask;
    bool transparent;
    int finalColors;
  } cases[] = {
      {"masked pixels", 4, {1, 0, 0, 0, 0, 0, 0, 1}, true, 5},
      {"mask without a set pixel", 4, std::vector<uint8_t>(8, 0), false, 4},
      {"no room left after sorting", 256, {1}, false, 256},
  };
  for (const Case& c : cases) {
    TGifDocument document;
    TBitmap picture = Indexed(4, 2, 8, c.colors);
    std::vector<uint8_t> mask = c.mask;
    // Indexed(16, 16, 8, 256) alone only uses indexes 0..30, because (x + y) tops out at 30. The
    // loop below sets pixel i to index i so every entry is in use. The mask is then padded to 256
    // bytes with only pixel 0 set.
    if (c.colors == 256) {
      // Every one of the 256 colours in use: no entry is left for transparency.
      picture = Indexed(16, 16, 8, 256);
      for (int i = 0; i < 256; ++i) picture.SetIndexAt(i % 16, i / 16, i);
      mask.resize(256, 0);
    }
    picture.SetMask(mask);
    document.AppendFrame(picture);
    TGifFrame* frame = document.FrameItems().FrameAt(0);
    EXPECT_EQ(frame->HasTransparency(), c.transparent) << c.name;
    EXPECT_EQ(frame->OwnColorMap().ColorCount(), c.finalColors) << c.name;
    // With 4 colours the appended entry is index 4, which is finalColors - 1. Pixel (1, 0) was not
    // masked and keeps its own index.
    if (c.transparent) {
      ASSERT_NE(frame->ControlExtension(), nullptr) << c.name;
      int t = frame->ControlExtension()->TransparentIndex();
      EXPECT_EQ(t, c.finalColors - 1) << c.name;
      EXPECT_EQ(frame->OwnColorMap().EntryAt(t), TRGB{}) << "a black entry";
      EXPECT_EQ(frame->PixelAt(0, 0), t);
      EXPECT_EQ(frame->PixelAt(3, 1), t);
      EXPECT_NE(frame->PixelAt(1, 0), t);
    } else {
      EXPECT_EQ(frame->ControlExtension(), nullptr) << c.name;
    }
  }
}

// The 3 x 2 frame's index 2 sits at (2, 0) and (0, 1), so only those mask pixels are 1. With
// PaletteDisplay the bitmap uses a 216-entry palette and its indexes are not checked. Without it,
// the frame's 3 colours and its indexes carry over.
TEST(FrameToBitmap, StraightOrDitheredAndTheMask) {
  for (bool paletteDisplay : {false, true}) {
    TEngineSettings settings;
    settings.PaletteDisplay = paletteDisplay;
    TGifDocument document(settings);
    TGifFrame* frame = AddFrame(document, 0, 0, 3, 2, {0, 1, 2, 2, 1, 0}, 3);
    auto gce = std::make_unique<TGifGraphicControlExtension>(frame);
    gce->SetTransparencyOn(true);
    gce->SetTransparentIndex(2);
    frame->FrameExtensions().AppendItem(std::move(gce));
    TBitmap* bitmap = frame->FrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->BitsPerPixel(), 8);
    EXPECT_EQ(bitmap->Palette().size(), paletteDisplay ? 216u : 3u);
    if (!paletteDisplay) {
      EXPECT_EQ(bitmap->IndexAt(1, 0), 1);
    }
    const TBitmap* mask = frame->FrameMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->IndexAt(2, 0), 1);
    EXPECT_EQ(mask->IndexAt(0, 1), 1);
    EXPECT_EQ(mask->IndexAt(0, 0), 0);
  }

  // Transparency is on, but index 2 is not used by either pixel of {0, 1}.
  TGifDocument document;
  TGifFrame* frame = AddFrame(document, 0, 0, 2, 1, {0, 1}, 3);
  auto gce = std::make_unique<TGifGraphicControlExtension>(frame);
  gce->SetTransparencyOn(true);
  gce->SetTransparentIndex(2);
  frame->FrameExtensions().AppendItem(std::move(gce));
  EXPECT_EQ(frame->FrameMask(), nullptr) << "no transparent pixel, no mask";
  // Asking for the mask still leaves the frame's bitmap cached.
  EXPECT_TRUE(frame->IsBitmapCached());
}

// SetFrameBounds(1, 1, 2, 2) makes the first frame 2 x 2 at (1, 1). Its pixel (1, 1) holds index 3
// (row-major position 3), which lands at screen (2, 2). Screen pixel (0, 0) lies outside the frame
// and stays black.
TEST(FrameToBitmap, ScreenBitmapPlacesTheFirstFrame) {
  TGifDocument document;
  SetGlobalColors(document, 4);
  AddFrame(document, 0, 0, 4, 3, {});
  TGifFrame* first = document.FrameItems().FrameAt(0);
  first->SetFrameBounds(1, 1, 2, 2);
  for (int i = 0; i < 4; ++i) first->PixelData()[i] = uint8_t(i);
  document.FrameItems().MoveItem(0, 0);
  TBitmap* screen = document.ScreenBitmap();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Width(), 4);
  EXPECT_EQ(screen->ColorAt(2, 2), document.ScreenColorMap().EntryAt(3));
  EXPECT_EQ(screen->ColorAt(0, 0), TRGB{});
  EXPECT_EQ(document.ScreenBitmap(), screen) << "cached";
}

// The screen's size comes from the file; the bitmap is made within the pixel budget,
// together with the first frame's bitmap it is painted from.
TEST(FrameToBitmap, ScreenBitmapStaysWithinTheBudget) {
  // The budget is 1 << 20 = 1,048,576. A 1000 x 1000 screen is under that as a pixel count yet
  // fails, so the limit is not the screen's pixel count alone.
  struct Case {
    const char* name;
    int screenWidth, screenHeight, frameWidth, frameHeight;
    bool fits;
  } cases[] = {
      {"small frame on a large screen", 1000, 1000, 1, 1, false},   // 3 MB of 24-bit screen
      {"small frame on a screen that fits", 500, 500, 1, 1, true},  // 750 KB
      {"frame as large as the screen", 700, 700, 700, 700, false},  // frame, its bitmap, the copy
      {"frame as large as a screen that fits", 500, 500, 500, 500, true},
  };
  for (const Case& c : cases) {
    TEngineSettings settings;
    settings.MaxDocumentPixels = 1 << 20;
    TGifDocument document(settings);
    LoadBytes(document, Cat({ScreenBytes(c.screenWidth, c.screenHeight, 1), DescriptorBytes(0, 0, c.frameWidth, c.frameHeight),
                             {2, 2, 0x4C, 0x01, 0}, {0x3B}}));
    // Loading succeeds at every size; only building the screen bitmap is checked against the
    // budget.
    ASSERT_EQ(document.FrameItems().ItemCount(), 1) << c.name;
    EXPECT_EQ(ErrorOf([&] { document.ScreenBitmap(); }), c.fits ? "" : GifText::ScreenBudgetExceeded) << c.name;
  }
}

// The 3 x 2 bitmap has 4 palette entries, yet the 8-bit header is 40 + 256 * 4 = 1064 bytes. Each
// 3-byte row pads to 4, giving 8 bytes for 2 rows. At 24 bits the header has no table, and each
// 9-byte row pads to 12, giving 24 bytes.
TEST(DIB, SizesAndLayout) {
  TBitmap bitmap = Indexed(3, 2, 8, 4);
  TDIBSizes sizes = DIBSizes(bitmap, 8);
  EXPECT_EQ(sizes.HeaderSize, 1064u);
  EXPECT_EQ(sizes.ImageSize, 8u) << "rows padded to 4 bytes";
  std::vector<uint8_t> header(sizes.HeaderSize), pixels(sizes.ImageSize);
  ASSERT_TRUE(ReadDIB(bitmap, nullptr, header.data(), 8, pixels.data()));
  // Fields of the 40-byte info header: its own size at offset 0, width at 4, height at 8
  // (positive, so rows run bottom-up), bits per pixel at 14.
  EXPECT_EQ(header[0], 40);
  EXPECT_EQ(header[4], 3);
  EXPECT_EQ(header[8], 2);
  EXPECT_EQ(header[14], 8);
  EXPECT_EQ(header[40 + 4 * 1 + 2], bitmap.Palette()[1].r) << "table entries are blue, green, red, 0";
  EXPECT_EQ(pixels[0], bitmap.IndexAt(0, 1)) << "bottom row first";
  // The second stored row starts at byte 4 and is the picture's top row.
  EXPECT_EQ(pixels[4 + 2], bitmap.IndexAt(2, 0));

  EXPECT_EQ(DIBSizes(bitmap, 24).HeaderSize, 40u);
  EXPECT_EQ(DIBSizes(bitmap, 24).ImageSize, 24u);
  EXPECT_EQ(ErrorOf([&] { DIBSizes(bitmap, 16); }), GifText::UnsupportedPixelFormat);
  EXPECT_EQ(ErrorOf([&] { DIBSizes(TBitmap(), 8); }), GifText::BitmapNotValid);
}

}  // namespace

namespace {
// A frame refilled from a picture keeps its one control block: delay and disposal
// stay, transparency follows the new picture's mask.
TEST(PictureToFrame, RefillKeepsTheControlBlock) {
  // The pointer is kept so the test can check that the refill keeps the same control block object
  // rather than making a new one. With the mask, only (3, 1) is transparent; without it,
  // transparency is switched off on that block.
  for (bool masked : {false, true}) {
    TGifDocument document;
    TGifFrame* frame = AddFrame(document, 0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, 4);
    auto gce = std::make_unique<TGifGraphicControlExtension>(frame);
    gce->SetDelayHundredths(30);
    gce->SetDisposalMode(DisposalBackground);
    gce->SetTransparencyOn(true);
    gce->SetTransparentIndex(3);
    TGifGraphicControlExtension* control = gce.get();
    frame->FrameExtensions().AppendItem(std::move(gce));
    frame->FramePalette();  // a cached palette must not upset the refill

    TBitmap picture = Indexed(4, 2, 8, 5);
    if (masked) picture.SetMask({0, 0, 0, 0, 0, 0, 0, 1});
    frame->ReplaceFromGraphic(&picture);

    ASSERT_EQ(frame->FrameExtensions().ItemCount(), 1) << "masked " << masked;
    EXPECT_EQ(frame->ControlExtension(), control);
    EXPECT_EQ(control->DelayHundredths(), 30);
    EXPECT_EQ(control->DisposalMode(), DisposalBackground);
    EXPECT_EQ(frame->HasTransparency(), masked);
    EXPECT_EQ(control->TransparencyOn(), masked);
    if (masked) {
      EXPECT_EQ(frame->PixelAt(3, 1), control->TransparentIndex());
    } else {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(frame->PixelAt(x, 1), picture.IndexAt(x, 1));
    }
  }
}
}  // namespace
