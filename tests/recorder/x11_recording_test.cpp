// Recording a real (virtual) X screen: a window whose contents the test changes in a
// known pattern, recorded, and every recorded frame checked against the pattern's
// picture at its time. Each test starts its own Xvfb.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "recorder_errors.h"
#include "recorder_test_support.h"
#include "recording_document.h"
#include "screen_recorder.h"
#include "virtual_display.h"
#include "x11_screen.h"

namespace {
using TClock = std::chrono::steady_clock;

// Pattern picture k: a background that changes colour, a square that moves, and k in
// binary along the bottom, so no two pictures are alike.
TPicture PatternPicture(int k, int width, int height) {
  TPicture picture{width, height, std::vector<uint32_t>(size_t(width) * height,
                                                        uint32_t((k * 37) % 256) << 16 | uint32_t(255 - k * 11 % 256) << 8 | uint32_t(k * 5 % 256))};
  auto fill = [&](int left, int top, int w, int h, uint32_t color) {
    for (int y = std::max(0, top); y < std::min(height, top + h); ++y)
      for (int x = std::max(0, left); x < std::min(width, left + w); ++x) picture.Pixels[size_t(y) * width + x] = color;
  };
  fill((k * 7) % (width - 20), (k * 3) % (height - 30), 20, 20, 0xFFFFFF);
  for (int bit = 0; bit < 8; ++bit) fill(bit * 10, height - 10, 10, 10, (k >> bit) & 1 ? 0xFFFF00 : 0x0000FF);
  return picture;
}

// Which pattern picture this is, or -1.
int PatternIndex(const std::vector<uint32_t>& pixels, int width, int height, int count) {
  for (int k = 0; k < count; ++k)
    if (PatternPicture(k, width, height).Pixels == pixels) return k;
  return -1;
}

int64_t Micros(TClock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }
}  // namespace

TEST(X11Recording, EveryFrameIsThePatternShownAtItsTimeAndIdleTimeIsMerged) {
  TVirtualDisplay display(640, 480);
  ASSERT_FALSE(display.Name().empty());
  const TRect at{50, 40, 50 + 160, 40 + 120};
  TPatternWindow window(display.Name(), at);
  const int count = 24, idleAfter = 9;
  const auto step = std::chrono::milliseconds(45), idle = std::chrono::milliseconds(700);
  std::vector<TClock::time_point> sent(count), done(count);
  auto show = [&](int k) {
    sent[k] = TClock::now();
    window.Show(PatternPicture(k, at.Width(), at.Height()));
    done[k] = TClock::now();
  };
  show(0);

  auto screen = std::make_unique<TX11Screen>(display.Name());
  EXPECT_TRUE(screen->UsesSharedMemory());
  screen->SetRegion(at);
  TScreenRecorder recorder(std::move(screen), 30);
  recorder.Start();
  for (int k = 1; k < count; ++k) {
    std::this_thread::sleep_until(sent[k - 1] + (k - 1 == idleAfter ? idle : step));
    show(k);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  recorder.Stop();
  ASSERT_EQ(recorder.Error(), "");

  TRecordedFrames& frames = recorder.Frames();
  const TClock::time_point zero = recorder.TimeZero();
  std::vector<int> shown;
  frames.Replay([&](size_t i, const std::vector<uint32_t>& pixels, const TRect&) {
    const int k = PatternIndex(pixels, at.Width(), at.Height(), count);
    ASSERT_GE(k, 0) << "frame " << i << " is no pattern picture (a torn or wrong region?)";
    // The picture was asked for at its start time: it cannot show a picture the
    // window got only after the next picture was asked for, nor one it had already
    // replaced.
    const int64_t start = frames.FrameStart(i), end = start + frames.FrameDuration(i);
    EXPECT_LT(Micros(sent[k] - zero), end) << "frame " << i << " shows picture " << k << " too early";
    if (k + 1 < count) {
      EXPECT_GT(Micros(done[k + 1] - zero), start) << "frame " << i << " shows picture " << k << " too late";
    }
    shown.push_back(k);
  });
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 0);
  EXPECT_EQ(shown.back(), count - 1);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i - 1], shown[i]) << "a still picture was kept twice";

  // The idle stretch is one frame lasting (at least) the whole stillness.
  const auto idleFrame = std::find(shown.begin(), shown.end(), idleAfter);
  ASSERT_NE(idleFrame, shown.end());
  const size_t idleIndex = size_t(idleFrame - shown.begin());
  EXPECT_GE(frames.FrameDuration(idleIndex), Micros(sent[idleAfter + 1] - done[idleAfter]) - 2 * 33334);

  // The animation: the same pictures, and delays whose sum is the recording's time.
  std::unique_ptr<TGifDocument> document = MakeRecordingDocument(frames);
  const std::vector<TPicture> composed = ComposeFrames(*document);
  ASSERT_EQ(composed.size(), shown.size());
  for (size_t i = 0; i < composed.size(); ++i)
    EXPECT_TRUE(composed[i] == PatternPicture(shown[i], at.Width(), at.Height())) << "animation frame " << i;
  int total = 0;
  for (const int delay : FrameDelays(*document)) total += delay;
  // From the first picture kept to the end: the time before the first capture is not
  // part of the animation.
  EXPECT_EQ(total, (frames.EndTime() - frames.FrameStart(0) + 5000) / 10000);
}

TEST(X11Recording, PausedTimeIsLeftOut) {
  TVirtualDisplay display(320, 240);
  ASSERT_FALSE(display.Name().empty());
  const TRect at{0, 0, 100, 80};
  TPatternWindow window(display.Name(), at);
  window.Show(PatternPicture(0, at.Width(), at.Height()));
  auto screen = std::make_unique<TX11Screen>(display.Name());
  screen->SetRegion(at);
  std::atomic<int> pictures{0};
  TScreenRecorder recorder(std::move(screen), 20);
  recorder.OnPicture = [&](int64_t, bool) { ++pictures; };
  const auto startedAt = TClock::now();
  recorder.Start();
  auto waitForPictures = [&](int n) {
    const auto deadline = TClock::now() + std::chrono::seconds(20);
    while (pictures < n && TClock::now() < deadline) std::this_thread::yield();
  };
  waitForPictures(3);
  recorder.Pause();
  const auto pausedAt = TClock::now();
  // While paused the screen changes, and none of it is recorded.
  window.Show(PatternPicture(1, at.Width(), at.Height()));
  const int beforePause = pictures;
  std::this_thread::sleep_until(pausedAt + std::chrono::milliseconds(800));
  EXPECT_LE(pictures - beforePause, 1) << "pictures taken while paused";
  window.Show(PatternPicture(2, at.Width(), at.Height()));
  recorder.Resume();
  const int afterResume = pictures;
  waitForPictures(afterResume + 3);
  recorder.Stop();
  const auto stoppedAt = TClock::now();

  TRecordedFrames& frames = recorder.Frames();
  std::vector<int> shown;
  frames.Replay([&](size_t, const std::vector<uint32_t>& pixels, const TRect&) {
    shown.push_back(PatternIndex(pixels, at.Width(), at.Height(), 3));
  });
  EXPECT_EQ(shown, (std::vector<int>{0, 2}));
  // The pause lasted at least 0.8 s: the recording is shorter than the wall time by
  // at least that, and the frame before the pause does not last through it.
  EXPECT_LE(frames.EndTime(), Micros(stoppedAt - startedAt) - 800000);
  ASSERT_EQ(frames.FrameCount(), 2u);
  EXPECT_LT(frames.FrameDuration(0), Micros(pausedAt - startedAt) + 100000);
}

TEST(X11Recording, CursorIsDrawnOnlyWhenAskedFor) {
  TVirtualDisplay display(320, 240);
  ASSERT_FALSE(display.Name().empty());
  const TRect at{0, 0, 200, 200};
  TPatternWindow window(display.Name(), at);
  const TPicture plain = PatternPicture(3, at.Width(), at.Height());
  window.Show(plain);
  window.MovePointer(120, 90);
  TX11Screen screen(display.Name());
  screen.SetRegion(at);
  std::vector<uint32_t> without, with;
  screen.Grab(without);
  EXPECT_TRUE(without == plain.Pixels) << "the pointer must not show unless asked for";
  screen.SetShowsCursor(true);
  screen.Grab(with);
  int changed = 0, farAway = 0;
  for (int y = 0; y < at.Height(); ++y)
    for (int x = 0; x < at.Width(); ++x)
      if (with[size_t(y) * at.Width() + x] != plain.Pixels[size_t(y) * at.Width() + x]) {
        ++changed;
        if (std::abs(x - 120) > 40 || std::abs(y - 90) > 40) ++farAway;
      }
  EXPECT_GT(changed, 10) << "no pointer drawn";
  EXPECT_EQ(farAway, 0) << "pointer drawn away from where it is";
}

TEST(X11Recording, BadRequestsGiveClearErrors) {
  TVirtualDisplay display(320, 240);
  ASSERT_FALSE(display.Name().empty());
  struct TCase {
    const char* name;
    TRect region;
    const char* error;
  };
  const TCase cases[] = {
      {"right of the screen", {300, 0, 340, 40}, RecordText::RegionOutside},
      {"above the screen", {0, -1, 10, 10}, RecordText::RegionOutside},
      {"wholly elsewhere", {1000, 1000, 1010, 1010}, RecordText::RegionOutside},
      {"empty", {10, 10, 10, 20}, RecordText::RegionEmpty},
  };
  TX11Screen screen(display.Name());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      screen.SetRegion(c.region);
      ADD_FAILURE() << "no error";
    } catch (const ERecordError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
    }
  }
  // The region before a refused one stays.
  EXPECT_EQ(screen.Region(), (TRect{0, 0, 320, 240}));

  try {
    TX11Screen none(":1234");
    ADD_FAILURE() << "no error";
  } catch (const ERecordError& error) {
    EXPECT_STREQ(error.what(), RecordText::NoDisplay);
  }
  try {
    TScreenRecorder recorder(std::make_unique<TX11Screen>(display.Name()), 61);
    ADD_FAILURE() << "no error";
  } catch (const ERecordError& error) {
    EXPECT_STREQ(error.what(), RecordText::FrameRateRange);
  }
}

TEST(X11Recording, DisplayLostMidwayKeepsWhatWasRecorded) {
  auto display = std::make_unique<TVirtualDisplay>(320, 240);
  ASSERT_FALSE(display->Name().empty());
  const TRect at{0, 0, 64, 64};
  TPatternWindow window(display->Name(), at);
  window.Show(PatternPicture(0, 64, 64));
  auto screen = std::make_unique<TX11Screen>(display->Name());
  screen->SetRegion(at);
  std::atomic<int> kept{0};
  std::atomic<bool> ended{false};
  TScreenRecorder recorder(std::move(screen), 30);
  recorder.OnPicture = [&](int64_t, bool isNew) { kept += isNew; };
  recorder.OnEnded = [&] { ended = true; };
  recorder.Start();
  const auto deadline = TClock::now() + std::chrono::seconds(20);
  for (int k = 1; k < 4; ++k) {
    while (kept < k && TClock::now() < deadline) std::this_thread::yield();
    window.Show(PatternPicture(k, 64, 64));
  }
  while (kept < 4 && TClock::now() < deadline) std::this_thread::yield();
  display->Kill();
  while (!ended && TClock::now() < deadline) std::this_thread::yield();
  recorder.Stop();
  EXPECT_EQ(recorder.Error(), RecordText::DisplayLost);
  std::vector<int> shown;
  recorder.Frames().Replay([&](size_t, const std::vector<uint32_t>& pixels, const TRect&) {
    shown.push_back(PatternIndex(pixels, 64, 64, 4));
  });
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(MakeRecordingDocument(recorder.Frames())->FrameItems().ItemCount(), 4);
}
