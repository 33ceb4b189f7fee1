// The document model: colour maps, frame geometry, ownership, versions, copies.
#include <gtest/gtest.h>

#include <functional>

#include "gif_test_util.h"

namespace {

TEST(ColorMap, CapacityGrowsInSteps) {
  struct Case { int request, capacity; };
  // Each pair is a request and the capacity the map must then report: 1 and 16 give 16, 17 gives
  // 32, 200 gives 224, and 250 and 256 both end at 256.
  for (Case c : {Case{1, 16}, {16, 16}, {17, 32}, {200, 224}, {250, 256}, {256, 256}}) {
    TGifDocument document;
    document.ScreenColorMap().ReserveColors(c.request);
    EXPECT_EQ(document.ScreenColorMap().Capacity(), c.capacity) << "request " << c.request;
  }
}

TEST(ColorMap, FindColorPicksLastMatchUnlessSortedByUse) {
  TGifDocument document;
  auto& map = document.ScreenColorMap();
  map.AppendColor(0x112233);
  map.AppendColor(0x445566);
  map.AppendColor(0x112233);
  // The map holds 0x112233 at 0 and 2: unsorted, the last match wins; sorted by use, the first; an
  // absent colour gives -1.
  EXPECT_EQ(map.FindColor(0x112233), 2);
  map.SetSortedByUse(true);
  EXPECT_EQ(map.FindColor(0x112233), 0);
  EXPECT_EQ(map.FindColor(0x010101), -1);
}

TEST(ColorMap, OutOfRangeIndexesWarnOrRaise) {
  TGifDocument document;
  WarningLog log;
  log.Attach(document);
  auto& map = document.ScreenColorMap();
  EXPECT_THROW(
      {
        try {
          // An empty map raises rather than warns; the message is checked here and the error
          // rethrown so EXPECT_THROW still sees it.
          map.ColorAt(3);
        } catch (const EGifError& e) {
          EXPECT_STREQ(e.what(), GifText::ColorTableEmpty);
          throw;
        }
      },
      EGifError);
  for (int i = 0; i < 4; ++i) map.AppendColor(RGBToColor(uint8_t(i + 1), 0, 0));
  // With four entries, index 300 warns and falls back to entry 0; by now the log must hold two
  // InvalidColorIndex warnings.
  EXPECT_EQ(map.ColorAt(300), RGBToColor(1, 0, 0));
  EXPECT_EQ(log.Count(GifText::InvalidColorIndex), 2);
  // Writing past the last entry or removing at a negative index raises instead of warning.
  EXPECT_THROW(map.SetColorAt(4, 0), EGifError);
  EXPECT_THROW(map.RemoveColorAt(-1), EGifError);
}

TEST(ColorMap, OverflowAtTheTwoHundredFiftySeventhColor) {
  TGifDocument document;
  auto& map = document.ScreenColorMap();
  // TColor(i) gives 256 distinct entries, filling the map; the 257th append must raise and leave
  // the count at 256.
  for (int i = 0; i < 256; ++i) map.AppendColor(TColor(i));
  try {
    map.AppendColor(0xFFFFFF);
    FAIL() << "no overflow";
  } catch (const EGifError& e) {
    EXPECT_STREQ(e.what(), GifText::ColorTableOverflow);
  }
  EXPECT_EQ(map.ColorCount(), 256);
}

TEST(FrameBounds, FirstFrameSizesTheScreenLaterOnesWarn) {
  TGifDocument document;
  WarningLog log;
  log.Attach(document);
  // The first frame, at (2, 3) and 10 x 5, sizes the screen to 12 x 8 with no warning.
  AddFrame(document, 2, 3, 10, 5, {});
  EXPECT_EQ(document.Width(), 12);
  EXPECT_EQ(document.Height(), 8);
  EXPECT_TRUE(log.messages.empty());

  // The second reaches (15, 15), past both sides: the screen grows to fit, and three warnings
  // arrive in this order.
  AddFrame(document, 5, 5, 10, 10, {});
  EXPECT_EQ(document.Width(), 15);
  EXPECT_EQ(document.Height(), 15);
  EXPECT_EQ(log.messages, (std::vector<std::string>{GifText::WidthTooSmall, GifText::HeightTooSmall,
                                                    GifText::ExceedsScreen}));
}

TEST(FrameBounds, ChangingOneSideGivesAFreshZeroBuffer) {
  TGifDocument document;
  TGifFrame* frame = AddFrame(document, 0, 0, 3, 2, {1, 2, 3, 4, 5, 6}, 8);
  // Width 3 to 4 makes a 4 x 2 frame of 8 bytes, all zero: the old pixels are not kept when the
  // size changes.
  frame->SetFrameWidth(4);
  ASSERT_EQ(frame->PixelDataSize(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(frame->PixelData()[i], 0);
  frame->SetFrameLeft(1);  // same size: pixels stay
  frame->PixelData()[0] = 7;
  frame->SetFrameTop(1);
  // Moving the frame kept the byte written at index 0, which is pixel (0, 0) relative to the
  // frame.
  EXPECT_EQ(frame->PixelAt(0, 0), 7);
  // x = 4 is past a width of 4 and row 2 past a height of 2, so both raise.
  EXPECT_THROW(frame->PixelAt(4, 0), EGifError);
  EXPECT_THROW(frame->RowPixels(2), EGifError);
}

TEST(Document, ShrinkingBelowAFrameRaisesAndKeepsTheSize) {
  TGifDocument document;
  AddFrame(document, 4, 0, 6, 6, {});
  // The frame spans x 4..10 and y 0..6, so a width below 10 or a height below 6 raises and the
  // width stays 10; growing is allowed.
  EXPECT_THROW(document.SetWidth(9), EGifError);
  EXPECT_THROW(document.SetHeight(5), EGifError);
  EXPECT_EQ(document.Width(), 10);
  document.SetWidth(20);
  EXPECT_EQ(document.Width(), 20);
}

TEST(Document, RequiredVersion) {
  TGifDocument document;
  // With no frames the version is unknown and there is no palette.
  EXPECT_EQ(document.RequiredVersion(), VersionUnknown);
  EXPECT_TRUE(document.Empty());
  EXPECT_EQ(document.Palette(), nullptr);
  TGifFrame* frame = AddFrame(document, 0, 0, 1, 1, {0}, 2);
  document.ScreenColorMap().AppendColor(0);
  document.ScreenColorMap().SetSortedByUse(true);
  document.ScreenHeader().SetAspectRatio(49);
  EXPECT_EQ(document.RequiredVersion(), Version87a) << "the screen does not decide the version";
  frame->FrameExtensions().AppendItem(std::make_unique<TGifCommentExtension>(frame));
  EXPECT_EQ(document.RequiredVersion(), Version89a);
}

TEST(ControlExtension, FirstOneIsTheFramesAndLeavingClearsTransparency) {
  TGifDocument document;
  TGifFrame* frame = AddFrame(document, 0, 0, 2, 2, {}, 4);
  auto first = std::make_unique<TGifGraphicControlExtension>(frame);
  TGifGraphicControlExtension* gce = first.get();
  frame->FrameExtensions().AppendItem(std::move(first));
  auto second = std::make_unique<TGifGraphicControlExtension>(frame);
  frame->FrameExtensions().AppendItem(std::move(second));
  // Two control extensions are appended; ControlExtension must return the first.
  EXPECT_EQ(frame->ControlExtension(), gce);

  gce->SetTransparencyOn(true);
  gce->SetTransparentIndex(3);
  EXPECT_TRUE(frame->HasTransparency());
  // Deleting the first leaves the second in the list, but it does not become the frame's:
  // ControlExtension is null and transparency is off.
  frame->FrameExtensions().DeleteItem(0);
  EXPECT_FALSE(frame->HasTransparency());
  EXPECT_EQ(frame->ControlExtension(), nullptr);
  EXPECT_EQ(frame->FrameExtensions().ItemCount(), 1);
}

TEST(ControlExtension, FieldsAndInvalidTransparentIndex) {
  TGifDocument document;
  WarningLog log;
  log.Attach(document);
  TGifFrame* frame = AddFrame(document, 0, 0, 1, 1, {}, 4);
  TGifGraphicControlExtension gce(frame);
  // 9 is binary 1001; keeping the low three bits leaves 1.
  gce.SetDisposalMode(9);  // only three bits are kept
  EXPECT_EQ(gce.DisposalMode(), 1);
  gce.SetWaitsForInput(true);
  gce.SetDelayHundredths(70000);
  // 70000 does not fit the 16-bit field, so 70000 & 0xFFFF = 4464 is read back.
  EXPECT_EQ(gce.DelayHundredths(), 70000 & 0xFFFF);
  // The frame's map has 4 entries (0..3), so index 4 warns once and the index stays 0.
  gce.SetTransparentIndex(4);
  EXPECT_EQ(gce.TransparentIndex(), 0);
  EXPECT_EQ(log.Count(GifText::InvalidColorIndex), 1);
  EXPECT_TRUE(gce.WaitsForInput());
}

TEST(Frame, ResetKeepsExtensionsButForgetsTheControlExtension) {
  TGifDocument document;
  TGifFrame* frame = AddFrame(document, 0, 0, 2, 2, {}, 2);
  frame->FrameExtensions().AppendItem(std::make_unique<TGifGraphicControlExtension>(frame));
  frame->ResetFrame();
  EXPECT_TRUE(frame->IsBlank());
  EXPECT_EQ(frame->OwnColorMap().ColorCount(), 0);
  EXPECT_EQ(frame->ControlExtension(), nullptr);
  EXPECT_EQ(frame->FrameExtensions().ItemCount(), 1);
}

TEST(Document, ReleaseRenderCachesMovesALoneLocalMapToTheScreen) {
  for (int frames : {1, 2}) {
    TGifDocument document;
    for (int i = 0; i < frames; ++i) AddFrame(document, 0, 0, 1, 1, {}, 3);
    document.ReleaseRenderCaches();
    // With one frame its 3-colour local map becomes the global one and the frame's map empties;
    // with two frames both maps stay where they were.
    EXPECT_EQ(document.ScreenColorMap().ColorCount(), frames == 1 ? 3 : 0) << frames << " frames";
    EXPECT_EQ(document.FrameItems().FrameAt(0)->OwnColorMap().ColorCount(), frames == 1 ? 0 : 3);
  }
}

TEST(Document, CopyReproducesFramesAndDropsTheHandlers) {
  TGifDocument source;
  SetGlobalColors(source, 4);
  TGifFrame* frame = AddFrame(source, 1, 1, 2, 2, {0, 1, 2, 3});
  auto gce = std::make_unique<TGifGraphicControlExtension>(frame);
  gce->SetDelayHundredths(25);
  gce->SetTransparencyOn(true);
  gce->SetTransparentIndex(2);
  frame->FrameExtensions().AppendItem(std::move(gce));
  source.AppendFrame(source.NewFrame());  // a blank frame
  int progressCalls = 0;
  source.OnProgress = [&](TPersistent*, TProgressStage, int, bool, const TRect&, const std::string& m) {
    if (m == GifText::Copying) ++progressCalls;
  };
  source.OnWarningMessage = [](TPersistent*, WarningSeverity, const std::string&) {};

  TGifDocument copy;
  // Assign copies frames and extensions but not the handlers, and reports Copying progress through
  // the source's handler at least three times.
  copy.Assign(&source);
  EXPECT_FALSE(copy.OnProgress);
  EXPECT_FALSE(copy.OnWarningMessage);
  EXPECT_GE(progressCalls, 3);
  ASSERT_EQ(copy.FrameItems().ItemCount(), 2);
  TGifFrame* copied = copy.FrameItems().FrameAt(0);
  // The 2 x 2 pixels are stored row by row, so (1, 1) is the last byte, 3.
  EXPECT_EQ(copied->PixelAt(1, 1), 3);
  ASSERT_NE(copied->ControlExtension(), nullptr);
  EXPECT_EQ(copied->ControlExtension()->DelayHundredths(), 25);
  EXPECT_TRUE(copied->HasTransparency());
  EXPECT_TRUE(copy.FrameItems().FrameAt(1)->IsBlank());
  EXPECT_EQ(copy.FrameItems().FrameAt(1)->FrameExtensions().ItemCount(), 0);
  EXPECT_EQ(SaveBytes(copy), SaveBytes(source));
}

// A copy shares its frames' pixels until one side writes; reading, saving and
// painting keep them shared, and a write never shows through to the other side.
TEST(Document, CopiedPixelsAreSharedUntilEitherSideWrites) {
  struct Case {
    const char* name;
    bool writeCopy;  // else the source is written
    std::function<void(TGifFrame&)> write;
  } cases[] = {
      {"PixelDataOfTheCopy", true, [](TGifFrame& f) { f.PixelData()[0] = 3; }},
      {"RowPixelsOfTheSource", false, [](TGifFrame& f) { f.RowPixels(1)[1] = 0; }},
      {"BitmapIntoTheCopy", true,
       [](TGifFrame& f) {
         TBitmap picture(2, 2, 8);
         picture.SetPalette(TPalette{TRGB{0, 0, 0}, TRGB{255, 255, 255}});
         // A 2 x 2, 8-bit bitmap with a two-colour palette replaces the copied frame's picture,
         // which is a write as well.
         f.AssignBitmap(picture);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGifDocument source;
    SetGlobalColors(source, 4);
    AddFrame(source, 0, 0, 2, 2, {0, 1, 2, 3});
    TGifDocument copy;
    copy.Assign(&source);
    TGifFrame& original = *source.FrameItems().FrameAt(0);
    TGifFrame& copied = *copy.FrameItems().FrameAt(0);
    // Saving and building the bitmap only read the pixels, so the two frames must still share
    // them.
    SaveBytes(copy);
    copied.FrameBitmap();
    EXPECT_TRUE(copied.SharesPixelsWith(original));

    // The bytes of the side that is not written are taken first; after the write they must be
    // unchanged, and the two documents must differ.
    const Bytes untouched = SaveBytes(c.writeCopy ? source : copy);
    c.write(c.writeCopy ? copied : original);
    EXPECT_FALSE(copied.SharesPixelsWith(original));
    EXPECT_EQ(SaveBytes(c.writeCopy ? source : copy), untouched);
    EXPECT_NE(SaveBytes(copy), SaveBytes(source));
  }
}

TEST(SortByUse, OrdersByUseAndDropsUnusedEntries) {
  TGifDocument document;
  TGifFrame* frame = AddFrame(document, 0, 0, 3, 2, {2, 2, 2, 0, 0, 3}, 4);
  std::vector<TRGB> before(frame->OwnColorMap().Entries(), frame->OwnColorMap().Entries() + 4);
  // Uses are index 2 three times, 0 twice, 3 once and 1 never: the map becomes 2, 0, 3, entry 1
  // goes, and the pixels are renumbered to 0, 0, 0, 1, 1, 2.
  EXPECT_TRUE(SortByUse(frame->OwnColorMap()));
  ASSERT_EQ(frame->OwnColorMap().ColorCount(), 3);
  EXPECT_EQ(frame->OwnColorMap().EntryAt(0), before[2]);
  EXPECT_EQ(frame->OwnColorMap().EntryAt(1), before[0]);
  EXPECT_EQ(frame->OwnColorMap().EntryAt(2), before[3]);
  const uint8_t* p = frame->PixelData();
  EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{0, 0, 0, 1, 1, 2}));
  EXPECT_TRUE(frame->OwnColorMap().IsSortedByUse());

  // Already in strictly decreasing order of use: the unused trailing entry stays.
  TGifFrame* sorted = AddFrame(document, 0, 0, 6, 1, {0, 0, 0, 1, 1, 2}, 4);
  SortByUse(sorted->OwnColorMap());
  EXPECT_EQ(sorted->OwnColorMap().ColorCount(), 4);
}

TEST(PixelBudget, RefusesFramesBeyondTheBudget) {
  TEngineSettings settings;
  settings.MaxDocumentPixels = 1000;
  TGifDocument document(settings);
  // Each 20 x 20 frame takes 400 pixels: two make 800 within the 1000 budget, and a third would
  // make 1200 and must raise.
  AddFrame(document, 0, 0, 20, 20, {});
  AddFrame(document, 0, 0, 20, 20, {});
  try {
    AddFrame(document, 0, 0, 20, 20, {});
    ADD_FAILURE() << "budget not enforced";
  } catch (const EGifError& e) {
    EXPECT_STREQ(e.what(), GifText::PixelBudgetExceeded);
  }
  // Deleting a frame brings the total back to 400, so the same frame fits again.
  document.FrameItems().DeleteItem(0);
  EXPECT_NO_THROW(AddFrame(document, 0, 0, 20, 20, {})) << "freed pixels return to the budget";
}

TEST(Lists, IndexErrorsAndMoves) {
  TGifDocument document;
  // Each frame's left edge equals its starting index, which tracks it through the move.
  for (int i = 0; i < 3; ++i) AddFrame(document, i, 0, 1, 1, {});
  auto& frames = document.FrameItems();
  EXPECT_THROW(frames.FrameAt(3), EListError);
  // Moving item 0 to 2 shifts the others down, so the frame from index 1 is now first.
  frames.MoveItem(0, 2);
  EXPECT_EQ(frames.FrameAt(2)->FrameLeft(), 0);
  EXPECT_EQ(frames.FrameAt(0)->FrameLeft(), 1);
  // DetachItem hands the frame back as its owner and shrinks the list to two.
  std::unique_ptr<TGifFrame> detached = frames.DetachItem(frames.FrameAt(0));
  EXPECT_EQ(frames.ItemCount(), 2);
  EXPECT_EQ(detached->FrameLeft(), 1);
}

}  // namespace
