// Writing AVI videos: the stream other programs read, the round trip through our own
// reader, timing, frames placed on the screen, and failures that keep the old file.
#include <gtest/gtest.h>

#include "../engine/file_size_limit.h"
#include "avi_file.h"
#include "avi_stream_header.h"
#include "gif_extension.h"
#include "gif_frame.h"
#include "gif_optimizer.h"
#include "video_test_support.h"

namespace fs = std::filesystem;

namespace {
void SetDelay(TGifFrame& frame, int delay) {
  if (!frame.ControlExtension()) frame.FrameExtensions().AppendItem(std::make_unique<TGifGraphicControlExtension>(&frame));
  frame.ControlExtension()->SetDelayHundredths(delay);
}

// Frames of 37 x 29 (rows need padding) with their own palettes, 40 + i colours each.
std::unique_ptr<TGifDocument> PaletteAnimation(int frames, int delay) {
  auto animation = std::make_unique<TGifDocument>();
  for (int i = 0; i < frames; ++i) {
    const int index = animation->AppendFrame(PalettePicture(37, 29, 8, 40 + i));
    if (delay >= 0) SetDelay(*animation->FrameItems().FrameAt(index), delay);
  }
  return animation;
}

TEST(AviWrite, PlayersReadAnUncompressedPaletteStreamAndTheRoundTripKeepsDelaysAndPixels) {
  TTempFolder folder;
  const fs::path video = folder / "out.avi";
  std::unique_ptr<TGifDocument> animation = PaletteAnimation(3, 10);
  SaveAnimationAsAVI(*animation, video.string());
  // The document keeps its own colour maps.
  EXPECT_EQ(animation->FrameItems().FrameAt(0)->OwnColorMap().ColorCount(), 40);

  EXPECT_EQ(ProbeVideo(video),
            "codec_name=rawvideo\ncodec_tag_string=[0][0][0][0]\nwidth=37\nheight=29\npix_fmt=pal8\n"
            "r_frame_rate=10/1\nnb_read_frames=3\n");
  const std::vector<uint8_t> bytes = LoadBytes(video);
  const size_t format = ChunkData(bytes, "strf");
  EXPECT_EQ(Get32(bytes, format + 8), 29u) << "positive height: rows bottom up";
  EXPECT_EQ(bytes[format + 14], 8) << "bits per pixel";
  EXPECT_EQ(Get32(bytes, format + 16), 0u) << "uncompressed";
  std::optional<TAviStreamHeader> header = ParseVideoStreamHeader(bytes);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->Rate, 100u);
  EXPECT_EQ(header->Scale, 10u);

  const std::vector<TBitmap> decoded = DecodeVideo(video, 37, 29);
  std::unique_ptr<TGifDocument> reread = ReadAVIFile(video.string());
  ASSERT_EQ(reread->FrameItems().ItemCount(), 3);
  ASSERT_EQ(decoded.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const TBitmap original = FramePicture(*animation, i);
    EXPECT_EQ(CompareBitmaps(decoded[size_t(i)], original, TMatch::Colors), "");
    EXPECT_EQ(CompareBitmaps(FramePicture(*reread, i), original, TMatch::Colors), "");
    EXPECT_EQ(FrameDelay(*reread, i), 10);
  }
}

// One delay for the stream: the first frame's that is not 0; a video frame lasts
// delay / 100 s, so reading it back gives the delay again.
TEST(AviWrite, TheStreamTakesTheFirstDelayThatIsNot0) {
  struct Case {
    const char* Name;
    std::vector<int> Delays;  // -1: no control block
    int Delay;
    const char* FrameRate;
  } const cases[] = {
      {"all 10", {10, 10, 10}, 10, "10/1"},
      {"no control blocks", {-1, -1}, 1, "100/1"},
      {"7", {7, 7}, 7, "100/7"},
      {"0 then 20 then 5", {0, 20, 5}, 20, "5/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder folder;
    const fs::path video = folder / "out.avi";
    TGifDocument animation;
    for (int delay : c.Delays) {
      const int index = animation.AppendFrame(PalettePicture(8, 6, 8, 4));
      if (delay >= 0) SetDelay(*animation.FrameItems().FrameAt(index), delay);
    }
    SaveAnimationAsAVI(animation, video.string());
    EXPECT_NE(ProbeVideo(video).find(std::string("r_frame_rate=") + c.FrameRate), std::string::npos)
        << ProbeVideo(video);
    std::optional<TAviStreamHeader> header = ReadVideoStreamHeader(video.string());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->Rate, 100u);
    EXPECT_EQ(header->Scale, uint32_t(c.Delay));
    std::unique_ptr<TGifDocument> reread = ReadAVIFile(video.string());
    ASSERT_EQ(reread->FrameItems().ItemCount(), int(c.Delays.size()));
    EXPECT_EQ(FrameDelay(*reread, 0), c.Delay);
  }
}

TBitmap Solid(int width, int height, TRGB color) {
  TBitmap bitmap(width, height, 8);
  bitmap.SetPalette({color, TRGB{0, 0, 255}});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetIndexAt(x, y, (x + y) % 3 == 0 ? 1 : 0);
  return bitmap;
}

// Each video frame is the screen as the animation shows it: smaller frames at their
// places over what lies beneath, transparent pixels, disposal between frames, and a
// blank frame that repeats the one before.
TEST(AviWrite, FramesOfOtherSizesArePlacedOnTheScreenAsTheAnimationShowsThem) {
  TTempFolder folder;
  const fs::path video = folder / "out.avi";
  TGifDocument animation;
  animation.AppendFrame(Solid(20, 16, TRGB{200, 0, 0}));
  TBitmap patch = Solid(6, 4, TRGB{0, 200, 0});
  std::vector<uint8_t> mask(24, 0);
  mask[0] = mask[23] = 1;
  patch.SetMask(mask);
  animation.AppendFrame(patch);
  animation.AppendFrame(Solid(3, 3, TRGB{0, 0, 90}));
  animation.AppendFrame(animation.NewFrame());  // blank
  animation.AppendFrame(Solid(2, 2, TRGB{90, 90, 0}));
  animation.AppendFrame(animation.NewFrame());  // blank, last
  TGifFrameList& frames = animation.FrameItems();
  frames.FrameAt(1)->SetFrameBounds(3, 5, 6, 4);
  frames.FrameAt(2)->SetFrameBounds(14, 10, 3, 3);
  frames.FrameAt(4)->SetFrameBounds(18, 14, 2, 2);
  for (int i : {0, 1, 2, 4}) SetDelay(*frames.FrameAt(i), 5);
  frames.FrameAt(1)->ControlExtension()->SetDisposalMode(DisposalBackground);
  frames.FrameAt(2)->ControlExtension()->SetDisposalMode(DisposalPrevious);
  BuildGlobalColorMap(animation);
  const TRGB background = animation.ScreenColorMap().EntryAt(animation.ScreenHeader().BackgroundIndex());

  auto draw = [&](TBitmap& screen, int index) {
    TGifFrame& frame = *frames.FrameAt(index);
    const TBitmap picture = FramePicture(animation, index);
    for (int y = 0; y < frame.FrameHeight(); ++y)
      for (int x = 0; x < frame.FrameWidth(); ++x)
        if (frame.PixelAt(x, y) != frame.TransparentIndex())
          screen.SetColorAt(frame.FrameLeft() + x, frame.FrameTop() + y, picture.ColorAt(x, y));
  };
  std::vector<TBitmap> expected;
  TBitmap screen(20, 16, 24);
  draw(screen, 0);
  expected.push_back(screen);
  draw(screen, 1);
  expected.push_back(screen);
  for (int y = 5; y < 9; ++y)
    for (int x = 3; x < 9; ++x) screen.SetColorAt(x, y, background);
  TBitmap beforeThird = screen;
  draw(screen, 2);
  expected.push_back(screen);
  expected.push_back(screen);
  screen = beforeThird;
  draw(screen, 4);
  expected.push_back(screen);
  expected.push_back(screen);

  WriteAVIFile(video.string(), animation);
  std::unique_ptr<TGifDocument> reread = ReadAVIFile(video.string());
  ASSERT_EQ(reread->FrameItems().ItemCount(), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(CompareBitmaps(FramePicture(*reread, i), expected[size_t(i)], TMatch::Colors), "") << "frame " << i;
}

// A frame with its own colour map keeps its colours: the video's one palette is made
// from the colours the frames show.
TEST(AviWrite, FramesWithTheirOwnColourMapsKeepTheirColours) {
  TTempFolder folder;
  const fs::path video = folder / "out.avi";
  TGifDocument animation;
  animation.AppendFrame(SmoothPicture(48, 32));
  WriteAVIFile(video.string(), animation);
  std::unique_ptr<TGifDocument> reread = ReadAVIFile(video.string());
  ASSERT_EQ(reread->FrameItems().ItemCount(), 1);
  EXPECT_EQ(CompareBitmaps(FramePicture(*reread, 0), FramePicture(animation, 0), TMatch::Colors), "");
}

// Frames with maps of their own, more than 256 colours between them (every GIF made
// from a video): each video frame is close to the frame as the animation shows it.
TEST(AviWrite, SavedFramesWithTheirOwnMapsKeepTheirColoursBeyond256) {
  TTempFolder folder;
  const fs::path video = folder / "out.avi";
  TGifDocument animation;
  // Two frames of 200 colours each, none shared: warm and cool gradients.
  for (int f = 0; f < 2; ++f) {
    TBitmap picture(64, 48, 8);
    TPalette palette(200);
    for (int i = 0; i < 200; ++i)
      palette[size_t(i)] = f == 0 ? TRGB{uint8_t(55 + i), uint8_t(i / 2), 20} : TRGB{10, uint8_t(i), uint8_t(55 + i)};
    picture.SetPalette(palette);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) picture.SetIndexAt(x, y, (x * 3 + y * 2) % 200);
    const int index = animation.AppendFrame(picture);
    SetDelay(*animation.FrameItems().FrameAt(index), 10);
  }
  ASSERT_GT(animation.FrameItems().FrameAt(1)->OwnColorMap().ColorCount(), 0);
  SaveAnimationAsAVI(animation, video.string());
  const std::vector<TBitmap> decoded = DecodeVideo(video, 64, 48);
  ASSERT_EQ(decoded.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const TBitmap shown = FramePicture(animation, i);
    EXPECT_EQ(CompareBitmaps(decoded[size_t(i)], shown, TMatch::Psnr, 38), "") << Psnr(decoded[size_t(i)], shown);
  }
}

TEST(AviWrite, AFailedWriteKeepsTheOldFileAndLeavesNothingBeside) {
  struct Case {
    const char* Name;
    std::string Target;  // within the folder
    int Frames;
    const char* Text;
  } const cases[] = {
      {"no frames", "old.avi", 0, AviText::BitmapInfoFailed},
      {"no such folder", "missing/out.avi", 2, AviText::CreateFileFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder folder;
    const fs::path target = folder / c.Target;
    SaveBytes(folder / "old.avi", {'o', 'l', 'd'});
    std::unique_ptr<TGifDocument> animation = PaletteAnimation(c.Frames, 10);
    try {
      SaveAnimationAsAVI(*animation, target.string());
      FAIL() << "no error";
    } catch (const EAviError& e) {
      EXPECT_STREQ(e.what(), c.Text);
    }
    EXPECT_EQ(LoadBytes(folder / "old.avi"), std::vector<uint8_t>({'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
  }
}

// A disk filling up part-way through the video (a file size limit stands for it),
// and a file of the user's named like a temporary file beside the target.
TEST(AviWrite, AWriteFailingPartWayKeepsTheOldFileAndTheUsersOwnFiles) {
  TTempFolder folder;
  const std::vector<uint8_t> old{'o', 'l', 'd'}, mine{'m', 'i', 'n', 'e'};
  SaveBytes(folder / "old.avi", old);
  SaveBytes(folder / "old.avi.part", mine);
  std::unique_ptr<TGifDocument> animation = PaletteAnimation(12, 10);
  const std::string target = (folder / "old.avi").string();
  EXPECT_EQ(RunWithFileSizeLimit(4096, [&] { return Throws([&] { SaveAnimationAsAVI(*animation, target); }); }), 0)
      << "the write did not fail";
  EXPECT_EQ(LoadBytes(folder / "old.avi"), old);
  EXPECT_EQ(LoadBytes(folder / "old.avi.part"), mine);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);

  SaveAnimationAsAVI(*animation, target);
  EXPECT_GT(fs::file_size(folder / "old.avi"), 4096u);
  EXPECT_EQ(LoadBytes(folder / "old.avi.part"), mine);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}
}  // namespace
