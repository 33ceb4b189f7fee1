// Frames kept while recording and the animation made of them, without a display.
#include <gtest/gtest.h>

#include <random>

#include "gif_document.h"
#include "gif_extension.h"
#include "gif_stream.h"
#include "recorded_frames.h"
#include "recorder_errors.h"
#include "recorder_test_support.h"
#include "recording_document.h"

namespace {
// size_t keeps width times height from overflowing int.
TPicture Solid(int width, int height, uint32_t color) { return {width, height, std::vector<uint32_t>(size_t(width) * height, color)}; }

void Offer(TRecordedFrames& frames, const TPicture& picture, int64_t timeUs) {
  // The stride is the width, counted in pixels, because these pictures have no row padding.
  frames.Offer(picture.Pixels.data(), size_t(picture.Width), timeUs);
}
}  // namespace

TEST(RecordedFrames, UnchangedPicturesLengthenTheFrameBeforeAndCostNothing) {
  TPicture picture = Solid(64, 48, 0x102030);
  TRecordedFrames frames(64, 48);
  Offer(frames, picture, 0);
  // The same picture again, 1 µs later, adds no frame; afterFirst is measured after it.
  frames.Offer(picture.Pixels.data(), 64, 1);
  const size_t afterFirst = frames.StoredBytes();
  for (int i = 1; i < 1000; ++i) EXPECT_FALSE(frames.Offer(picture.Pixels.data(), 64, i * 33333));
  EXPECT_EQ(frames.StoredBytes(), afterFirst);
  picture.Pixels[5] = 0xFFFFFF;
  // The first change, at 40 s, starts frame 1 and ends frame 0, which therefore lasts 40,000,000
  // µs.
  EXPECT_TRUE(frames.Offer(picture.Pixels.data(), 64, 40000000));
  // EndAt closes the last frame: 41,000,000 - 40,000,000 = 1,000,000 µs.
  frames.EndAt(41000000);

  ASSERT_EQ(frames.FrameCount(), 2u);
  EXPECT_EQ(frames.FrameDuration(0), 40000000);
  EXPECT_EQ(frames.FrameDuration(1), 1000000);
  EXPECT_LT(frames.StoredBytes() - afterFirst, 200u) << "one changed pixel";
}

TEST(RecordedFrames, KeepsOnlyTheChangedRectangle) {
  struct TCase {
    const char* name;
    std::vector<std::pair<int, int>> changedPixels;
    TRect expected;
  };
  const TCase cases[] = {
      {"top left pixel", {{0, 0}}, {0, 0, 1, 1}},
      {"bottom right pixel", {{39, 29}}, {39, 29, 40, 30}},
      {"two far corners", {{3, 28}, {37, 2}}, {3, 2, 38, 29}},
      {"one column", {{10, 0}, {10, 29}}, {10, 0, 11, 30}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPicture picture = Solid(40, 30, 0);
    TRecordedFrames frames(40, 30);
    Offer(frames, picture, 0);
    for (auto [x, y] : c.changedPixels) picture.Pixels[size_t(y) * 40 + x] = 0x00FF00;
    Offer(frames, picture, 1000);
    ASSERT_EQ(frames.FrameCount(), 2u);
    // The first frame has nothing before it, so it holds the whole picture.
    EXPECT_EQ(frames.ChangedRect(0), (TRect{0, 0, 40, 30}));
    EXPECT_EQ(frames.ChangedRect(1), c.expected);
  }
}

TEST(RecordedFrames, ReplayGivesBackEveryPictureExactly) {
  // Random changes of random places and sizes, from a padded source (stride wider
  // than the picture), with the padding's garbage and the top byte to be ignored.
  std::mt19937 random(7);
  const int width = 97, height = 61, stride = 128;
  // Every pixel starts with top byte 0xAB, which must not count as colour.
  std::vector<uint32_t> source(size_t(stride) * height, 0xAB000000u);
  std::vector<TPicture> offered;
  TRecordedFrames frames(width, height);
  for (int i = 0; i < 60; ++i) {
    const int x = int(random() % width), y = int(random() % height);
    // w and h stay within the picture: at x = 96, width - x is 1, so w is 1.
    const int w = 1 + int(random() % (width - x)), h = 1 + int(random() % (height - y));
    for (int row = y; row < y + h; ++row)
      for (int col = x; col < x + w; ++col) source[size_t(row) * stride + col] = (random() & 0xFF00FFFFu) | 0x7F000000u;
    // Column width is the first padding column. It gets new garbage every round and must never
    // make a frame.
    for (int row = 0; row < height; ++row) source[size_t(row) * stride + width] = uint32_t(random());
    // Only an offer that returns true makes a frame, so only then is the expected picture kept.
    // This keeps offered[i] lined up with frame i.
    if (frames.Offer(source.data(), stride, i * 1000)) {
      TPicture kept{width, height, {}};
      for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) kept.Pixels.push_back(source[size_t(row) * stride + col] & 0xFFFFFF);
      offered.push_back(kept);
    }
  }
  ASSERT_EQ(frames.FrameCount(), offered.size());
  size_t seen = 0;
  frames.Replay([&](size_t index, const std::vector<uint32_t>& picture, const TRect&) {
    EXPECT_TRUE(picture == offered[index].Pixels) << "frame " << index;
    ++seen;
  });
  EXPECT_EQ(seen, offered.size());
}

TEST(RecordingDelays, RoundingNeverAddsUp) {
  struct TCase {
    const char* name;
    std::vector<int64_t> durationsUs;
    std::vector<int> expected;
  };
  // Expected delays follow rounded running times. At 30 fps, frames end at 3.33, 6.67 and 10.00
  // hundredths, which round to 3, 7 and 10, giving delays 3, 4, 3. A frame under a hundredth still
  // gets 1, and a later frame gives it back: 1 + 1 + 8 = 10 for 104 ms.
  const TCase cases[] = {
      {"30 fps: 3.33 hundredths each", {33333, 33333, 33334, 33333, 33333, 33334}, {3, 4, 3, 3, 4, 3}},
      {"60 fps never shows a frame for no time", {16667, 16667, 16666, 16667}, {2, 1, 2, 2}},
      {"an idle stretch keeps its exact time", {100000, 7345678, 33000}, {10, 735, 3}},
      {"a frame shorter than a hundredth still shows", {2000, 2000, 100000}, {1, 1, 8}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecordingDelays(c.durationsUs), c.expected);
  }
}

TEST(RecordingDocument, FramesShowTheRecordedPicturesWithTheirDelays) {
  // A still picture in between must not become a frame; each later frame holds only
  // what changed and the whole pictures still come out exactly.
  const int width = 50, height = 40;
  TRecordedFrames frames(width, height);
  TPicture picture = Solid(width, height, 0x336699);
  Offer(frames, picture, 0);
  for (int y = 10; y < 20; ++y)
    for (int x = 5; x < 30; ++x) picture.Pixels[size_t(y) * width + x] = 0xFF0000 + uint32_t(x);
  // The changed block, columns 5 to 29 and rows 10 to 19, makes frame 1. The same picture again at
  // 80000 µs makes no frame.
  Offer(frames, picture, 50000);
  Offer(frames, picture, 80000);
  picture.Pixels[size_t(39) * width + 49] = 0x000001;
  // One pixel at (49,39) changes at 1.23 s and becomes frame 2, which ends at 1.5 s.
  Offer(frames, picture, 1230000);
  frames.EndAt(1500000);

  std::unique_ptr<TGifDocument> document = MakeRecordingDocument(frames);
  // Saved to memory and read back, so the checks are on what the written GIF holds.
  TMemoryStream bytes;
  document->SaveToStream(bytes);
  TGifDocument read;
  bytes.SetPosition(0);
  read.LoadFromStream(bytes);
  const std::vector<TPicture> shown = ComposeFrames(read);
  ASSERT_EQ(shown.size(), 3u);
  std::vector<TPicture> expected;
  frames.Replay([&](size_t, const std::vector<uint32_t>& pixels, const TRect&) { expected.push_back({width, height, pixels}); });
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i] == expected[i]) << "frame " << i;
  // Frames end at 5, 123 and 150 hundredths, so the delays are 5, 118 and 27.
  EXPECT_EQ(FrameDelays(read), (std::vector<int>{5, 118, 27}));
  EXPECT_EQ(read.FrameItems().FrameAt(2)->FrameRect(), (TRect{49, 39, 50, 40})) << "only the change is stored";
}

TEST(RecordingDocument, ManyColoursAreReducedNotRefused) {
  const int width = 64, height = 64;
  TRecordedFrames frames(width, height);
  TPicture picture = Solid(width, height, 0);
  // Colours vary pixel by pixel, far more than the 256 entries a GIF colour table holds.
  for (size_t i = 0; i < picture.Pixels.size(); ++i) picture.Pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  Offer(frames, picture, 0);
  frames.EndAt(100000);
  std::unique_ptr<TGifDocument> document = MakeRecordingDocument(frames);
  ASSERT_EQ(document->FrameItems().ItemCount(), 1);
  EXPECT_EQ(document->FrameItems().FrameAt(0)->FrameRect(), (TRect{0, 0, width, height}));
}

TEST(RecordingDocument, StillnessLongerThanAGifDelayIsContinued) {
  TRecordedFrames frames(8, 8);
  const TPicture picture = Solid(8, 8, 0x123456);
  Offer(frames, picture, 0);
  frames.EndAt(int64_t(1500) * 1000000);  // 25 minutes
  std::unique_ptr<TGifDocument> document = MakeRecordingDocument(frames);
  const std::vector<int> delays = FrameDelays(*document);
  // 1500 s is 150000 hundredths. A GIF delay is 16-bit, at most 65535, so the stillness splits as
  // 65535 + 65535 + 18930.
  EXPECT_EQ(delays, (std::vector<int>{65535, 65535, 18930}));
  // The continuing frames repeat the picture, so every composed screen equals it.
  for (const TPicture& shown : ComposeFrames(*document)) EXPECT_TRUE(shown == picture);
}

TEST(RecordingDocument, NothingRecordedIsAClearError) {
  TRecordedFrames frames(8, 8);
  frames.EndAt(0);
  try {
    MakeRecordingDocument(frames);
    FAIL() << "no error";
  } catch (const ERecordError& error) {
    EXPECT_STREQ(error.what(), RecordText::NothingRecorded);
  }
}
