// Reading AVI videos: codecs, frame timing, pixels, progress, and every failing step.
#include <gtest/gtest.h>

#include <functional>

#include "avi_file.h"
#include "avi_stream_header.h"
#include "gif_errors.h"
#include "gif_extension.h"
#include "gif_frame.h"
#include "video_test_support.h"

namespace fs = std::filesystem;

namespace {
// Rate is frames per second, Frames is the number generated, and Delay is the GIF delay in
// hundredths that each read frame must get.
struct TCodecCase {
  const char* Name;
  const char* Codec;
  const char* PixelFormat;
  int Rate, Frames, Delay;
  double PsnrFloor;  // the frames are dithered to 256 colours
};

// Delay is 100 / Rate with halves rounded up: 15 fps gives 6.67, so 7; 8 fps gives 12.5, so 13; 30
// fps gives 3.33, so 3.
const TCodecCase codecCases[] = {
    {"Mjpeg15fps", "mjpeg", "yuvj420p", 15, 6, 7, 24},          // 6.67 rounds up
    {"Raw8fps", "rawvideo", "bgr24", 8, 4, 13, 24},             // 12.5: halves go up
    {"Mpeg4At25fps", "mpeg4", "yuv420p", 25, 5, 4, 24},
    {"H264At30fps", "libx264", "yuv420p", 30, 5, 3, 24},        // 3.33 rounds down
    {"MsVideo1At10fps", "msvideo1", "rgb555le", 10, 3, 10, 24},
    {"Palette", "rawvideo", "pal8", 20, 3, 5, 99},              // indexes kept: exact
    {"OneFrame", "mjpeg", "yuvj420p", 10, 1, 10, 24},
};

// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const TCodecCase& c, std::ostream* os) { *os << c.Name; }

class AviReadCodecs : public testing::TestWithParam<TCodecCase> {};

TEST_P(AviReadCodecs, FramesDelaysAndPixelsFollowTheVideo) {
  const TCodecCase& c = GetParam();
  TTempFolder folder;
  const fs::path video = folder / "in.avi";
  MakeVideo(video, c.Codec, c.PixelFormat, c.Rate, c.Frames);
  // An independent decode of the same video at 64 x 48 serves as the reference for the pixels
  // ReadAVIFile produces.
  const std::vector<TBitmap> source = DecodeVideo(video, 64, 48);
  // A fatal check, so that the loop below never indexes past the end of source.
  ASSERT_EQ(int(source.size()), c.Frames);

  std::unique_ptr<TGifDocument> animation = ReadAVIFile(video.string());
  ASSERT_EQ(animation->FrameItems().ItemCount(), c.Frames);
  EXPECT_EQ(animation->Width(), 64);
  EXPECT_EQ(animation->Height(), 48);
  // Endless looping, once, on the first frame.
  TGifExtensionList& first = animation->FrameItems().FrameAt(0)->FrameExtensions();
  ASSERT_GE(first.ItemCount(), 1);
  // The loop extension must be the first extension of frame 0.
  auto* loop = dynamic_cast<TGifLoopExtension*>(first.ItemAt(0));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->LoopCount, 0);
  for (int i = 0; i < c.Frames; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(FrameDelay(*animation, i), c.Delay);
    const std::string difference =
        CompareBitmaps(FramePicture(*animation, i), source[size_t(i)], TMatch::Psnr, c.PsnrFloor);
    EXPECT_EQ(difference, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, AviReadCodecs, testing::ValuesIn(codecCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AviFrameDelay, RoundsHalvesUpAndTakesScaleDiv100WithoutARate) {
  struct Case {
    uint32_t Scale, Rate;
    int Delay;
  } const cases[] = {{1, 15, 7}, {1, 8, 13}, {1, 30, 3}, {1000, 0, 10}, {99, 0, 0}, {1, 100, 1}, {100000, 1, 65535}};
  for (const Case& c : cases) EXPECT_EQ(AviFrameDelay(c.Scale, c.Rate), c.Delay) << c.Scale << "/" << c.Rate;
}

// The stream header as written, not as the decoder library repairs it.
TEST(AviRead, ARateOf0TakesTheScaleInHundredths) {
  TTempFolder folder;
  const fs::path video = folder / "in.avi";
  MakeVideo(video, "mjpeg", "yuvj420p", 10, 2);
  std::vector<uint8_t> bytes = LoadBytes(video);
  // Finds the data of the video stream header, whose 32-bit fields at offsets 20 and 24 hold the
  // scale and the rate.
  const size_t header = ChunkData(bytes, "strh", "vids");
  Put32(bytes, header + 20, 1000);  // scale
  Put32(bytes, header + 24, 0);     // rate
  SaveBytes(video, bytes);
  std::unique_ptr<TGifDocument> animation = ReadAVIFile(video.string());
  ASSERT_EQ(animation->FrameItems().ItemCount(), 2);
  // 1000 / 100 = 10 hundredths for each frame.
  EXPECT_EQ(FrameDelay(*animation, 0), 10);
  EXPECT_EQ(FrameDelay(*animation, 1), 10);
}

TEST(AviRead, ReportsRangePositionsAndEveryFrameThenResetsTheRange) {
  TTempFolder folder;
  const fs::path video = folder / "in.avi";
  MakeVideo(video, "mjpeg", "yuvj420p", 10, 4);
  std::vector<std::pair<int, int>> ranges;
  std::vector<int> positions;
  int shown = 0;
  TAviProgress progress;
  progress.SetRange = [&](int first, int last) { ranges.emplace_back(first, last); };
  progress.SetPosition = [&](int position) { positions.push_back(position); };
  progress.ShowFrame = [&](const TBitmap& frame) {
    EXPECT_EQ(frame.Width(), 64);
    ++shown;
  };
  ReadAVIFile(video.string(), progress);
  // With 4 frames, the range is first 0..3, one step per frame, and then reset to 0..100 once
  // reading ends.
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, 3}, {0, 100}}));
  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(shown, 4);
}

// Each damaged input stops at the step that cannot go on, with that step's text.
struct TBadCase {
  const char* Name;
  std::function<void(const fs::path&)> Make;
  const char* Text;
};

void WriteText(const fs::path& path, const std::string& text) {
  SaveBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Loads the whole file, overwrites one 32-bit value at offset bytes into the data of the chunk
// found by name and type, and saves the file again.
void Patch(const fs::path& path, const char* chunk, const char* type, size_t offset, uint32_t value) {
  std::vector<uint8_t> bytes = LoadBytes(path);
  Put32(bytes, ChunkData(bytes, chunk, type) + offset, value);
  SaveBytes(path, bytes);
}

const TBadCase badCases[] = {
    {"NotAnAvi", [](const fs::path& p) { WriteText(p, "GIF89a this is no video at all"); }, AviText::OpenFileFailed},
    {"EmptyFile", [](const fs::path& p) { WriteText(p, ""); }, AviText::OpenFileFailed},
    {"SoundOnly",
     [](const fs::path& p) {
       // An AVI with only a sine-wave audio stream, so no video stream can be opened.
       RunCommand("ffmpeg -v error -y -f lavfi -i sine=duration=0.2 -c:a pcm_s16le '" + p.string() + "'");
     },
     AviText::OpenStreamFailed},
    {"UnknownCodec",
     [](const fs::path& p) {
       MakeVideo(p, "mjpeg", "yuvj420p", 10, 2);
       Patch(p, "strh", "vids", 4, 0x5A5A5A5A);  // handler "ZZZZ"
       // Both the stream's handler and the format's compression are overwritten, so neither one
       // names a known codec.
       Patch(p, "strf", "", 16, 0x5A5A5A5A);     // compression "ZZZZ"
     },
     AviText::FormatSizeFailed},
    {"NoFrameCount",
     [](const fs::path& p) {
       MakeVideo(p, "mjpeg", "yuvj420p", 10, 2);
       // Offset 32 of the stream header is the stream's length in frames; 0 leaves no frames to
       // read.
       Patch(p, "strh", "vids", 32, 0);
     },
     AviText::StreamInfoFailed},
    {"TooManyFramesForTheBudget",
     [](const fs::path& p) {
       MakeVideo(p, "mjpeg", "yuvj420p", 10, 2);
       // A length of 0x7FFFFFFF frames is over the pixel budget before any frame is decoded.
       Patch(p, "strh", "vids", 32, 0x7FFFFFFF);
     },
     GifText::PixelBudgetExceeded},
    {"TooWideForTheBudget",
     [](const fs::path& p) {
       MakeVideo(p, "rawvideo", "bgr24", 10, 2);
       // Offset 4 of the format data is the width; 70000 pixels per row is over the budget.
       Patch(p, "strf", "", 4, 70000);
     },
     GifText::PixelBudgetExceeded},
    {"Truncated",
     [](const fs::path& p) {
       MakeVideo(p, "rawvideo", "bgr24", 10, 5);
       std::vector<uint8_t> bytes = LoadBytes(p);
       // Keeping only the first half of the file cuts off the later frames' data.
       bytes.resize(bytes.size() / 2);
       SaveBytes(p, bytes);
     },
     AviText::DecompressFrameFailed},
    {"DamagedFrames",
     [](const fs::path& p) {
       MakeVideo(p, "mjpeg", "yuvj420p", 10, 3);
       std::vector<uint8_t> bytes = LoadBytes(p);
       const size_t movie = ChunkData(bytes, "LIST", "movi");
       // Overwrites the movie data from 40 bytes past its start up to 200 bytes before the end of
       // the file, leaving the chunk headers at its start in place.
       for (size_t i = movie + 40; i < bytes.size() - 200; ++i) bytes[i] = uint8_t(i * 7);
       SaveBytes(p, bytes);
     },
     AviText::DecompressFrameFailed},
};

void PrintTo(const TBadCase& c, std::ostream* os) { *os << c.Name; }

class AviReadBadInput : public testing::TestWithParam<TBadCase> {};

TEST_P(AviReadBadInput, StopsWithTheFailingStepsTextAndLeavesNoGif) {
  const TBadCase& c = GetParam();
  TTempFolder folder;
  const fs::path video = folder / "bad.avi";
  c.Make(video);
  // An earlier conversion's GIF stays as it was.
  const fs::path gif = folder / "bad.gif";
  // A GIF from an earlier run sits where the conversion would write, so the test can check that a
  // failure leaves it untouched.
  WriteText(gif, "earlier");
  try {
    ConvertAVIFile(video.string(), gif.string());
    // FAIL() returns from the test body; it is reached only when the conversion throws nothing.
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), c.Text);
  }
  EXPECT_EQ(LoadBytes(gif), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  // Exactly two entries, the damaged video and the earlier GIF, so no temporary file is left
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(Damaged, AviReadBadInput, testing::ValuesIn(badCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AviConvert, WritesTheGifBesideTheVideo) {
  TTempFolder folder;
  const fs::path video = folder / "Clip.AVI";
  MakeVideo(video, "mjpeg", "yuvj420p", 10, 3);
  // The extension is replaced whatever its case: Clip.AVI becomes Clip.gif.
  const std::string gif = GifPathForAVI(video.string());
  EXPECT_EQ(gif, (folder / "Clip.gif").string());
  ConvertAVIFile(video.string(), gif);
  TGifDocument reread;
  // Reads the result back through the GIF loader, so the test checks the file actually written.
  reread.LoadFromFile(gif);
  ASSERT_EQ(reread.FrameItems().ItemCount(), 3);
  EXPECT_EQ(FrameDelay(reread, 2), 10);
}
// A header may promise more frames than the file holds: the frames there are what
// the animation gets, not copies of the last one up to the promised count.
TEST(AviRead, TheFramesInTheFileCountNotTheHeadersPromise) {
  TTempFolder folder;
  const fs::path video = folder / "in.avi";
  MakeVideo(video, "mjpeg", "yuvj420p", 10, 2);
  std::vector<uint8_t> bytes = LoadBytes(video);
  Put32(bytes, ChunkData(bytes, "avih") + 16, 5000);       // total frames
  // Both the file's total and the stream's own length claim 5000 frames, while only 2 are in the
  // file.
  Put32(bytes, ChunkData(bytes, "strh", "vids") + 32, 5000);  // the stream's length
  SaveBytes(video, bytes);
  std::unique_ptr<TGifDocument> animation = ReadAVIFile(video.string());
  EXPECT_EQ(animation->FrameItems().ItemCount(), 2);
}

// Dropped frames (empty chunks) show the frame before again, sharing its pixels.
TEST(AviRead, DroppedFramesRepeatTheFrameBeforeWithoutCopyingIt) {
  TTempFolder folder;
  const fs::path video = folder / "gaps.avi";
  TGifDocument animation;
  animation.AppendFrame(PalettePicture(16, 12, 8, 30));
  animation.AppendFrame(animation.NewFrame());  // blank
  animation.AppendFrame(animation.NewFrame());  // blank
  animation.AppendFrame(PalettePicture(16, 12, 8, 50));
  animation.AppendFrame(animation.NewFrame());  // blank, last
  WriteAVIFile(video.string(), animation);
  std::unique_ptr<TGifDocument> reread = ReadAVIFile(video.string());
  TGifFrameList& frames = reread->FrameItems();
  ASSERT_EQ(frames.ItemCount(), 5);
  // Frames 1 and 2 share frame 0's pixels, frame 4 shares frame 3's, and frame 3 has pixels of its
  // own.
  for (int i : {1, 2}) EXPECT_TRUE(frames.FrameAt(i)->SharesPixelsWith(*frames.FrameAt(0))) << i;
  EXPECT_TRUE(frames.FrameAt(4)->SharesPixelsWith(*frames.FrameAt(3)));
  EXPECT_FALSE(frames.FrameAt(3)->SharesPixelsWith(*frames.FrameAt(0)));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(FrameDelay(*reread, i), FrameDelay(*reread, 0)) << i;
    // Frames 0 to 2 must look like the original frame 0, and frames 3 and 4 like the original
    // frame 3.
    EXPECT_EQ(CompareBitmaps(FramePicture(*reread, i), FramePicture(animation, i < 3 ? 0 : 3), TMatch::Colors), "")
        << i;
  }
}

}  // namespace
