// The animation painter: composing by disposal, transparency, looping, timing and
// stopping, synchronously and on a real second thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "canvas.h"
#include "gif_painter.h"
#include "gif_test_util.h"

namespace {

// Virtual time that can run late (a synchronous painter's waits each end this much
// late; an asynchronous painter's steps come this much after their time).
class TestClock : public TVirtualPainterClock {
public:
  // Added to the virtual time after every wait that runs its full length, and added again by
  // StepDriver when it jumps ahead to a step, so synchronous and asynchronous painters see the
  // same lateness.
  int64_t lateness = 0;
  bool Wait(TWakeEvent& wake, int64_t ms) override {
    bool woken = TVirtualPainterClock::Wait(wake, ms);
    // Only a wait that timed out is made late; a wait cut short by its wake event returns at once
    // and leaves the clock where it is.
    if (!woken) Advance(lateness);
    return woken;
  }
};

// The thread that drives painters, in miniature: it keeps each painter's request for
// its next step and, when pumped, moves the clock on to the earliest and runs it.
class StepDriver : public TSynchronizer {
public:
  // The clock is optional: without one, Now() is 0 and RunOne runs steps in order of due time
  // without ever moving time.
  explicit StepDriver(TestClock* clock = nullptr) : clock_(clock) {}
  // Each painter has at most one request, because due_ is keyed by painter and a new Schedule
  // replaces the old one; requests keeps every raw delay in the order asked. Example: Schedule(p,
  // 36) made when the clock reads 120 is due at 156.
  void Schedule(TGifPainter& painter, int64_t delayMs) override {
    requests.push_back(delayMs);
    due_[&painter] = delayMs < 0 ? -1 : Now() + delayMs;
  }
  // Only the pending entry goes; the logged request in requests stays.
  void Cancel(TGifPainter& painter) override { due_.erase(&painter); }
  // Every request, in milliseconds from the time it was made (-1: held until stopped).
  std::vector<int64_t> requests;
  // A painter waits for a stop and nothing else.
  bool Held() const {
    for (const auto& [painter, due] : due_)
      if (due < 0) return true;
    return false;
  }
  // Held painters count as pending too, so a painter held at -1 keeps this true until it is
  // cancelled or stopped.
  bool Pending() const { return !due_.empty(); }
  // Runs the earliest step; false when none is due (every painter ended or held).
  bool RunOne() {
    // The earliest non-negative due time wins; on a tie, the strict < keeps the first painter in
    // map order.
    TGifPainter* next = nullptr;
    int64_t at = 0;
    for (const auto& [painter, due] : due_)
      if (due >= 0 && (!next || due < at)) next = painter, at = due;
    if (!next) return false;
    // Erased before Advance so that a Schedule made by the painter during this step adds a fresh
    // entry instead of being removed afterwards.
    due_.erase(next);
    // A step that is already due does not move the clock and gets no lateness. Example: clock at
    // 0, due at 120, lateness 40: the clock jumps to 160 before the step runs.
    if (clock_ && at > Now()) clock_->Advance(at - Now() + clock_->lateness);
    next->Advance();
    return true;
  }
  // Runs steps until the condition holds; false when it still fails and nothing is due.
  bool PumpUntil(const std::function<bool()>& condition) {
    // The step bound stops a painter that never ends from hanging the test; PumpUntil then reports
    // the condition as it stands.
    for (int steps = 0; steps < 100000; ++steps) {
      if (condition()) return true;
      // When nothing is due (every painter has ended or is held), the result is whatever the
      // condition says now.
      if (!RunOne()) return condition();
    }
    return condition();
  }

private:
  int64_t Now() const { return clock_ ? clock_->NowMs() : 0; }
  TestClock* clock_;
  // Absolute due time in virtual milliseconds per scheduled painter, or -1 for a painter held
  // until it is stopped.
  std::map<TGifPainter*, int64_t> due_;
};

// Colours by letter: the global map of every test document, index = position.
const char* const Letters = "RGBW";
// Each colour's index is the position of its letter in Letters, so 'R' is index 0 and 'W' is index
// 3.
const TRGB LetterColors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Turns a letter into the colour-map index that MakeDocument writes into the frame pixels.
int IndexOf(char letter) { return int(std::string(Letters).find(letter)); }

// One row of the bitmap as letters; '.' transparent, '?' any other colour.
std::string Picture(const TBitmap& bitmap) {
  // Only row 0 is read; every document and target in these tests is one pixel high.
  std::string row;
  for (int x = 0; x < bitmap.Width(); ++x) {
    // A set mask bit means the pixel is transparent, which on a fresh TransparentBitmap means no
    // painter has touched it.
    if (bitmap.MaskAt(x, 0)) {
      row += '.';
      continue;
    }
    // Stays '?' when the colour matches none of the four letter colours.
    char c = '?';
    for (int i = 0; i < 4; ++i)
      if (bitmap.ColorAt(x, 0) == LetterColors[i]) c = Letters[i];
    row += c;
  }
  return row;
}

// Aggregate in the order left, pixels, disposal, delay, transparent, loop, so {0, "R", -1, 0, 0,
// 2} is a frame with a loop count of 2 and no control extension.
struct FrameSpec {
  int left = 0;
  std::string pixels;         // letters, one row; empty: a blank frame
  int disposal = -1;          // -1: no control extension
  // In hundredths of a second, passed to SetDelayHundredths.
  int delay = 0;
  char transparent = 0;       // letter of the transparent index, 0 for none
  int loop = -1;              // loop count of a looping block on this frame, -1 none
};

// A document one pixel high with the colours R, G, B, W and W as screen background.
std::unique_ptr<TGifDocument> MakeDocument(int screenWidth, const std::vector<FrameSpec>& frames) {
  auto document = std::make_unique<TGifDocument>();
  // The screen colour map gets the four letter colours in Letters order, matching IndexOf.
  for (const TRGB& c : LetterColors) document->ScreenColorMap().AppendColor(RGBToColor(c));
  document->ScreenHeader().SetScreenBackgroundIndex(IndexOf('W'));
  document->SetWidth(screenWidth);
  document->SetHeight(1);
  for (const FrameSpec& shape : frames) {
    std::vector<uint8_t> pixels;
    for (char c : shape.pixels) pixels.push_back(uint8_t(IndexOf(c)));
    // A blank frame gets width 0 and height 0.
    TGifFrame* frame = AddFrame(*document, shape.left, 0, int(pixels.size()), pixels.empty() ? 0 : 1, pixels);
    // The loop extension is appended before the control extension, so a frame with both holds them
    // in that order.
    if (shape.loop >= 0) {
      auto loop = std::make_unique<TGifLoopExtension>(frame);
      loop->LoopCount = uint16_t(shape.loop);
      frame->FrameExtensions().AppendItem(std::move(loop));
    }
    // A control extension is made only when a disposal, a delay or a transparent letter is given;
    // a disposal of -1 then becomes 0 through std::max. Example: {0, "R", -1, 50} gets disposal 0
    // and delay 50.
    if (shape.disposal >= 0 || shape.delay || shape.transparent) {
      auto control = std::make_unique<TGifGraphicControlExtension>(frame);
      control->SetDisposalMode(std::max(shape.disposal, 0));
      control->SetDelayHundredths(shape.delay);
      if (shape.transparent) {
        control->SetTransparencyOn(true);
        control->SetTransparentIndex(IndexOf(shape.transparent));
      }
      frame->FrameExtensions().AppendItem(std::move(control));
    }
  }
  return document;
}

// What a painter did, as seen from its events.
struct Playback {
  std::vector<int> frames;             // ActiveFrame at each OnFramePainted
  std::vector<std::string> pictures;   // the target after each frame
  std::vector<int64_t> waits;          // FrameWaitMs at each OnFramePaint
  // Number of OnPassStart events during the play.
  int passStarts = 0;
  bool ended = false;
  // Thread of the most recent OnFramePainted, used to check that asynchronous events arrive on the
  // test's own thread.
  std::thread::id eventThread;
  // Joins the frame indices with single spaces, e.g. {0, 1, 0} gives "0 1 0"; an empty list gives
  // "".
  std::string FrameList() const {
    std::ostringstream out;
    for (size_t i = 0; i < frames.size(); ++i) out << (i ? " " : "") << frames[i];
    return out.str();
  }
  std::string PictureList() const {
    std::string out;
    for (size_t i = 0; i < pictures.size(); ++i) out += (i ? " " : "") + pictures[i];
    return out;
  }
};

struct PlayOptions {
  TPaintOptions options = PaintAnimate;
  bool async = false;
  int stopAfter = 0;        // stop from OnFramePainted after this many frames
  int restartAtFrame = -1;  // OnFramePainted sets ActiveFrame to 0 here, once
  int canvasWidth = 0;      // 0: the screen's width
};

// Plays the document onto a fully transparent bitmap with virtual time.
Playback Play(TGifDocument& document, const PlayOptions& how, TestClock& clock,
              std::vector<int64_t>* requests = nullptr) {
  // The driver shares the test clock, so asynchronous steps move virtual time exactly as the
  // synchronous painter's waits do.
  StepDriver pump(&clock);
  Playback result;
  // Because the target starts fully transparent, a '.' in a picture means the painter left or
  // restored that pixel as transparent.
  TBitmap target = TransparentBitmap(how.canvasWidth ? how.canvasWidth : document.Width(), 1);
  TBitmapCanvas canvas(target);
  bool restarted = false;
  document.SetSynchronizer(&pump);
  document.SetPainterClock(&clock);
  // OnFramePaint fires before the frame is drawn, so each entry is the wait that came before that
  // frame.
  document.OnFramePaint = [&](TGifPainter& p) { result.waits.push_back(p.FrameWaitMs()); };
  document.OnFramePainted = [&](TGifPainter& p) {
    result.eventThread = std::this_thread::get_id();
    result.frames.push_back(p.ActiveFrame());
    result.pictures.push_back(Picture(target));
    // The stop is asked from inside the painter's own handler; the painter must still reach
    // OnPlayEnd so that the pump condition below holds.
    if (how.stopAfter && int(result.frames.size()) == how.stopAfter) p.StopPainter();
    // The restarted flag limits the restart to once. Example: frames 0, 1, 2 with restartAtFrame 1
    // give "0 1 0 1 2".
    if (p.ActiveFrame() == how.restartAtFrame && !restarted) {
      restarted = true;
      p.SetActiveFrame(0);
    }
  };
  document.OnPassStart = [&](TGifPainter&) { ++result.passStarts; };
  document.OnPlayEnd = [&](TGifPainter& p) {
    // A painter that has ended reports ActiveFrame -1.
    EXPECT_EQ(p.ActiveFrame(), -1);
    result.ended = true;
  };
  // PaintAsync is added only when requested, so the same case runs both ways.
  TPaintOptions options = how.options | (how.async ? PaintAsync : 0);
  TGifPainter* reference = nullptr;
  // The reference slot is filled with the new painter and is expected to be cleared once the
  // painter ends.
  TGifPainter* painter = document.CreatePainter(&reference, canvas, options, TRect{0, 0, target.Width(), 1});
  if (painter) {
    EXPECT_EQ(reference, painter);
    painter->StartPainter();
    // Pumping stops as soon as OnPlayEnd has run; if the painter never ends, the step bound or the
    // end of due steps makes this fail.
    EXPECT_TRUE(pump.PumpUntil([&] { return result.ended; })) << "the painter did not end";
  }
  // Stopping again after the end must be harmless: the reference stays cleared, no painter is
  // left, and the driver holds no request from it.
  document.StopAllPainters();
  EXPECT_EQ(reference, nullptr);
  EXPECT_EQ(document.PainterCount(), 0);
  EXPECT_FALSE(pump.Pending()) << "an ended painter left a request behind";
  // Detached because the driver is local to Play while the document lives on in the caller.
  document.SetSynchronizer(nullptr);
  if (requests) *requests = pump.requests;
  return result;
}

// Composing

struct ComposeCase {
  const char* name;
  int screenWidth;
  std::vector<FrameSpec> frames;
  TPaintOptions extra;
  const char* pictures;  // the target after each frame
  int canvasWidth = 0;
};

// Each case is a name, screen width, frames, extra options, expected pictures and an optional
// canvas width. Example for BackgroundFills: RR at 0 gives "RR.", its disposal 2 fills its area
// with W, then G at 2 gives "WWG". For PreviousAfterKeep: G at 0 with disposal 3 gives "GRR", is
// undone back to RRR, then B at 2 gives "RRB".
const ComposeCase composeCases[] = {
    {"UnspecifiedKeepsTheFrame", 3, {{0, "RRR", 0}, {1, "G", 0}}, 0, "RRR RGR"},
    {"KeepKeepsTheFrame", 3, {{0, "RRR", 1}, {1, "G", 1}}, 0, "RRR RGR"},
    {"BackgroundFillsWithTheScreenBackground", 3, {{0, "RR", 2}, {2, "G", 1}}, 0, "RR. WWG"},
    {"BackgroundRestoresTheTargetWhenTransparent", 3, {{0, "RR", 2}, {2, "G", 1}}, PaintTransparent, "RR. ..G"},
    {"PreviousAfterKeep", 3, {{0, "RRR", 1}, {0, "G", 3}, {2, "B", 1}}, 0, "RRR GRR RRB"},
    {"PreviousAfterBackground", 3, {{0, "RRR", 2}, {0, "G", 3}, {2, "B", 1}}, 0, "RRR GWW WWB"},
    {"PreviousAfterBackgroundTransparent", 3, {{0, "RRR", 2}, {0, "G", 3}, {2, "B", 1}}, PaintTransparent,
     "RRR G.. ..B"},
    {"PreviousTwice", 3, {{0, "RRR", 1}, {0, "G", 3}, {1, "B", 3}, {2, "W", 1}}, 0, "RRR GRR RBR RRW"},
    // The reserved values 4 to 7 are composed as keep, also with buffers in use.
    {"Reserved4KeepsTheFrame", 3, {{0, "RRR", 4}, {1, "G", 2}, {2, "B", 1}}, 0, "RRR RGR RWB"},
    {"Reserved5KeepsTheFrame", 3, {{0, "RRR", 5}, {1, "G", 2}, {2, "B", 1}}, 0, "RRR RGR RWB"},
    {"Reserved6KeepsTheFrame", 3, {{0, "RRR", 6}, {1, "G", 3}, {2, "B", 1}}, 0, "RRR RGR RRB"},
    {"Reserved7KeepsTheFrame", 3, {{0, "RRR", 7}, {1, "G", 2}, {2, "B", 1}}, 0, "RRR RGR RWB"},
    // A frame with a transparent colour over the first one, then its disposal.
    {"TransparentThenUnspecified", 3, {{0, "RRR", 1}, {0, "BWB", 0, 0, 'W'}, {1, "G", 1}}, PaintTransparent,
     "RRR BRB BGB"},
    {"TransparentThenKeep", 3, {{0, "RRR", 1}, {0, "BWB", 1, 0, 'W'}, {1, "G", 1}}, PaintTransparent,
     "RRR BRB BGB"},
    {"TransparentThenBackground", 3, {{0, "RRR", 1}, {0, "BWB", 2, 0, 'W'}, {1, "G", 1}}, PaintTransparent,
     "RRR BRB .G."},
    {"TransparentThenPrevious", 3, {{0, "RRR", 1}, {0, "BWB", 3, 0, 'W'}, {1, "G", 1}}, PaintTransparent,
     "RRR BRB RGR"},
    {"TransparentColourPaintedWhenOpaque", 3, {{0, "RRR", 1}, {0, "BWB", 1, 0, 'W'}, {1, "G", 1}}, 0,
     "RRR BWB BGB"},
    // Onto a wider rectangle: stretched, or repeated at the screen's size.
    {"StretchedOntoTheRectangle", 3, {{0, "RRR", 1}, {1, "G", 1}}, 0, "RRRRRR RRGGRR", 6},
    {"TiledOverTheRectangle", 3, {{0, "RGB", 1}, {1, "W", 1}}, PaintTile, "RGBRGBR RWBRWBR", 7},
    {"TiledBackgroundClearsEveryTile", 3, {{0, "RRR", 1}, {1, "G", 2}, {2, "B", 1}}, PaintTile,
     "RRRRRRR RGRRGRR RWBRWBR", 7},
};

// Parameters are the index into composeCases and whether the painter is asynchronous.
class ComposeTest : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(ComposeTest, PicturesAfterEachFrame) {
  const ComposeCase& c = composeCases[std::get<0>(GetParam())];
  auto document = MakeDocument(c.screenWidth, c.frames);
  TestClock clock;
  PlayOptions how;
  how.options = PaintAnimate | c.extra;
  how.async = std::get<1>(GetParam());
  how.canvasWidth = c.canvasWidth;
  Playback run = Play(*document, how, clock);
  EXPECT_EQ(run.PictureList(), c.pictures);
  // Even asynchronous painters raise their events on the test thread, because StepDriver runs
  // every step on the thread that pumps it.
  EXPECT_EQ(run.eventThread, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Painter, ComposeTest,
                         testing::Combine(testing::Range(0, int(std::size(composeCases))), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
                           // The name suffix keeps the synchronous and asynchronous runs of one
                           // case apart.
                           return std::string(composeCases[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "_Async" : "_Sync");
                         });

// Passes and the order of frames

struct LoopCase {
  const char* name;
  std::vector<FrameSpec> frames;
  PlayOptions how;
  const char* frameOrder;
};

// Builds PlayOptions in one expression so that loopCases can be a constant table.
PlayOptions Options(TPaintOptions options, bool async = false, int stopAfter = 0, int restartAt = -1) {
  PlayOptions how;
  how.options = options;
  how.async = async;
  how.stopAfter = stopAfter;
  how.restartAtFrame = restartAt;
  return how;
}

constexpr TPaintOptions Looping = PaintAnimate | PaintLoop;

// Examples: a loop count of 2 gives three passes, "0 1 0 1 0 1"; a loop block on frame 1 makes
// later passes start there, "0 1 2 1 2 1 2"; cases that loop without end rely on stopAfter, e.g. 7
// frames for CountZeroAsynchronous.
const LoopCase loopCases[] = {
    {"NoLoopBlockPlaysOnce", {{0, "R"}, {0, "G"}}, Options(Looping), "0 1"},
    {"CountTwoPlaysThreePasses", {{0, "R", -1, 0, 0, 2}, {0, "G"}}, Options(Looping), "0 1 0 1 0 1"},
    {"CountTwoPlaysThreePassesAsync", {{0, "R", -1, 0, 0, 2}, {0, "G"}}, Options(Looping, true),
     "0 1 0 1 0 1"},
    {"WithoutLoopOptionPlaysOnce", {{0, "R", -1, 0, 0, 3}, {0, "G"}}, Options(PaintAnimate), "0 1"},
    {"CountZeroSynchronousPlaysOnce", {{0, "R", -1, 0, 0, 0}, {0, "G"}}, Options(Looping), "0 1"},
    {"CountZeroAsynchronousLoopsUntilStopped", {{0, "R", -1, 0, 0, 0}, {0, "G"}}, Options(Looping, true, 7),
     "0 1 0 1 0 1 0"},
    {"LoopForeverWithoutLoopBlock", {{0, "R"}, {0, "G"}}, Options(Looping | PaintLoopForever, false, 5),
     "0 1 0 1 0"},
    {"LoopForeverOverridesTheCount", {{0, "R", -1, 0, 0, 2}, {0, "G"}},
     Options(Looping | PaintLoopForever, true, 6), "0 1 0 1 0 1"},
    {"LoopForeverNeedsTheLoopOption", {{0, "R"}, {0, "G"}}, Options(PaintAnimate | PaintLoopForever), "0 1"},
    {"PassesRestartAtTheLoopFrame", {{0, "R"}, {0, "G", -1, 0, 0, 2}, {0, "B"}}, Options(Looping),
     "0 1 2 1 2 1 2"},
    {"BlankFrameEndsThePass", {{0, "R", -1, 0, 0, 1}, {0, ""}, {0, "G"}}, Options(Looping), "0 0"},
    {"BlankFirstFrameLoopingForeverEnds", {{0, ""}, {0, "G"}}, Options(Looping | PaintLoopForever), ""},
    {"FramePaintedHandlerRestartsThePass", {{0, "R"}, {0, "G"}, {0, "B"}}, Options(PaintAnimate, false, 0, 1),
     "0 1 0 1 2"},
    {"FramePaintedHandlerRestartsThePassAsync", {{0, "R"}, {0, "G"}, {0, "B"}},
     Options(PaintAnimate, true, 0, 1), "0 1 0 1 2"},
    {"WithoutAnimateOnlyTheFirstFrame", {{0, "R"}, {0, "G"}}, Options(PaintLoop, true), "0"},
};

class LoopTest : public testing::TestWithParam<int> {};

TEST_P(LoopTest, FrameOrder) {
  const LoopCase& c = loopCases[GetParam()];
  auto document = MakeDocument(1, c.frames);
  TestClock clock;
  Playback run = Play(*document, c.how, clock);
  EXPECT_EQ(run.FrameList(), c.frameOrder);
  // Every case, including those stopped from a handler, must reach OnPlayEnd.
  EXPECT_TRUE(run.ended);
}

INSTANTIATE_TEST_SUITE_P(Painter, LoopTest, testing::Range(0, int(std::size(loopCases))),
                         [](const testing::TestParamInfo<int>& info) { return loopCases[info.param].name; });

// Timing: the wait computed before each frame, in milliseconds.

struct TimingCase {
  const char* name;
  // Passed to PlaybackSpeed: 200 halves every wait and 50 doubles it, as the expected strings
  // show; 0 and negative values are special cases.
  int speed;
  bool async;
  int64_t lateness;  // every wait ends this much late
  const char* waits;
};

// Delays of the frames: none, 1, 2, 50, 5000 (above the synchronous maximum), 1.
const std::vector<FrameSpec> timingFrames = {{0, "R"},         {0, "G", 1, 1},    {0, "B", 1, 2},
                                             {0, "W", 1, 50},  {0, "R", 1, 5000}, {0, "G", 1, 1}};

// The fifth delay shows the synchronous cap: 12000 when synchronous, 60000 when asynchronous.
// Lateness trace: frame 1 runs at 160, frame 2 was due at 156 so its wait is 0, frame 3 is due at
// 192 so 32, frame 4 at 792 after running at 232 so 560, frame 5 at 60792 after 832 so 59960.
const TimingCase timingCases[] = {
    // A synchronous painter waits one unit before the first frame.
    {"Speed100", 100, false, 0, "12 120 36 36 600 12000"},
    {"Speed200HalvesTheWaits", 200, false, 0, "6 60 18 18 300 6000"},
    {"Speed50DoublesTheWaits", 50, false, 0, "24 240 72 72 1200 24000"},
    {"AsyncStartsAtOnceAndHasNoMaximum", 100, true, 0, "0 120 36 36 600 60000"},
    // Each frame is due at the start plus the delays before it: a wait that ended
    // late shortens the next, so lateness never adds up.
    {"LatenessDoesNotAddUp", 100, true, 40, "0 120 0 32 560 59960"},
    {"SpeedZeroSynchronousWaitsTheMaximum", 0, false, 0, "12000 12000 12000 12000 12000 12000"},
    {"NegativeSpeedDoesNotWait", -1, false, 0, "0 0 0 0 0 0"},
    {"NegativeSpeedDoesNotWaitAsync", -1, true, 0, "0 0 0 0 0 0"},
};

class TimingTest : public testing::TestWithParam<int> {};

TEST_P(TimingTest, WaitsBeforeEachFrame) {
  const TimingCase& c = timingCases[GetParam()];
  auto document = MakeDocument(1, timingFrames);
  // Set before the painter is made, in the same way as in the other tests.
  document->PlaybackSpeed = c.speed;
  TestClock clock;
  clock.lateness = c.lateness;
  std::vector<int64_t> requests;
  Playback run = Play(*document, Options(PaintAnimate, c.async), clock, &requests);
  std::ostringstream waits;
  for (size_t i = 0; i < run.waits.size(); ++i) waits << (i ? " " : "") << run.waits[i];
  EXPECT_EQ(waits.str(), c.waits);
  // An asynchronous painter asks to be called when each later frame is due, and for
  // nothing once the last one is shown.
  if (c.async) {
    // The first wait is left out: the first frame is painted during StartPainter without a request
    // to the driver.
    EXPECT_EQ(requests, std::vector<int64_t>(run.waits.begin() + 1, run.waits.end()));
  }
  // The virtual clock moved on by exactly the waits (and the lateness).
  int64_t total = 0;
  // Only a positive wait moves the clock and only that wait gets the lateness, matching
  // TestClock::Wait and StepDriver::RunOne. Example: Speed100 gives 12 + 120 + 36 + 36 + 600 +
  // 12000 = 12804.
  for (int64_t w : run.waits) total += w > 0 ? w + c.lateness : 0;
  EXPECT_EQ(clock.NowMs(), total);
}

INSTANTIATE_TEST_SUITE_P(Painter, TimingTest, testing::Range(0, int(std::size(timingCases))),
                         [](const testing::TestParamInfo<int>& info) { return timingCases[info.param].name; });

// Single cases

TEST(Painter, OneFrameDocumentIsPaintedAtOnce) {
  auto document = MakeDocument(2, {{0, "RG", 1, 50}});
  TBitmap target = TransparentBitmap(2, 1);
  TBitmapCanvas canvas(target);
  int events = 0;
  document->OnPlayStart = [&](TGifPainter&) { ++events; };
  document->OnPlayEnd = [&](TGifPainter&) { ++events; };
  // Pre-set to a non-null value so that the test can see CreatePainter clearing it.
  TGifPainter* reference = reinterpret_cast<TGifPainter*>(&events);
  TGifPainter* painter = document->CreatePainter(&reference, canvas, PaintAsync | PaintAnimate | PaintLoop,
                                                 TRect{0, 0, 2, 1});
  // A document with one frame needs no painter: it is painted during CreatePainter even with
  // PaintAsync and PaintLoop.
  EXPECT_EQ(painter, nullptr);
  EXPECT_EQ(reference, nullptr);
  EXPECT_EQ(Picture(target), "RG");
  // OnPlayStart and OnPlayEnd both still fire once.
  EXPECT_EQ(events, 2);
  EXPECT_EQ(document->PainterCount(), 0);
}

TEST(Painter, NothingIsMadeForAnEmptyDocumentOrRectangle) {
  TBitmap target = TransparentBitmap(2, 1);
  TBitmapCanvas canvas(target);
  TGifDocument empty;
  // A null reference slot is accepted.
  EXPECT_EQ(empty.CreatePainter(nullptr, canvas, PaintAnimate, TRect{0, 0, 2, 1}), nullptr);
  auto document = MakeDocument(2, {{0, "RG"}, {0, "GR"}});
  // The rectangle's right edge equals its left edge, so it has no width and nothing is made.
  EXPECT_EQ(document->CreatePainter(nullptr, canvas, PaintAnimate | PaintAsync, TRect{1, 0, 1, 1}), nullptr);
  // Neither call painted anything onto the target.
  EXPECT_EQ(Picture(target), "..");
}

// A frame that reaches beyond the logical screen (only a read file can hold one) is
// painted only inside the target rectangle.
TEST(Painter, FramesOffTheScreenAreClippedToTheRectangle) {
  TGifDocument document;
  // A document read from bytes, because only a read file can place a frame beyond the logical
  // screen.
  LoadBytes(document, Cat({ScreenBytes(2, 1), DescriptorBytes(1, 0, 2, 1), {2},
                           PackCodes({{4, 3}, {1, 3}, {1, 3}, {5, 3}}), DescriptorBytes(7, 0, 1, 1), {2},
                           PackCodes({{4, 3}, {1, 3}, {5, 3}}), {0x3B}}));
  ASSERT_EQ(document.Width(), 2);
  ASSERT_EQ(document.FrameItems().ItemCount(), 2);
  TBitmap target = TransparentBitmap(4, 1);
  TBitmapCanvas canvas(target);
  std::vector<std::string> pictures;
  document.OnFramePainted = [&](TGifPainter&) {
    std::string row;
    // Only position matters here, so any painted pixel shows as '#'.
    for (int x = 0; x < 4; ++x) row += target.MaskAt(x, 0) ? '.' : '#';
    pictures.push_back(row);
  };
  TVirtualPainterClock clock;
  document.SetPainterClock(&clock);
  // Without PaintAsync and without StartPainter, the whole play happens inside CreatePainter; the
  // target is 4 wide but the rectangle is 2, and nothing lands outside it.
  document.CreatePainter(nullptr, canvas, PaintAnimate | PaintTransparent, TRect{0, 0, 2, 1});
  EXPECT_EQ(pictures, (std::vector<std::string>{".#..", ".#.."}));
}

TEST(Painter, ErrorEndsThePainterAndReachesTheCaller) {
  auto document = MakeDocument(1, {{0, "R"}, {0, "G"}});
  TVirtualPainterClock clock;
  document->SetPainterClock(&clock);
  TBitmap target = TransparentBitmap(1, 1);
  TBitmapCanvas canvas(target);
  int painted = 0;
  bool ended = false;
  document->OnFramePaint = [&](TGifPainter& p) {
    // Raised before frame 1 is drawn, so only frame 0 counts as painted.
    if (p.ActiveFrame() == 1) RaiseEngineError("handler failed");
  };
  document->OnFramePainted = [&](TGifPainter&) { ++painted; };
  // OnPlayEnd still runs after the failure and sees the error in CapturedError; CreatePainter then
  // rethrows it.
  document->OnPlayEnd = [&](TGifPainter& p) { ended = p.CapturedError() != nullptr; };
  try {
    document->CreatePainter(nullptr, canvas, PaintAnimate, TRect{0, 0, 1, 1});
    ADD_FAILURE() << "no error reached the caller";
  } catch (const EGifError& e) {
    EXPECT_STREQ(e.what(), "handler failed");
  }
  EXPECT_EQ(painted, 1);
  EXPECT_TRUE(ended);
  EXPECT_EQ(document->PainterCount(), 0);
}

// An asynchronous painter waits for nobody: stopped while its next frame is far
// off, it ends before StopAllPainters returns, on the caller's thread.
TEST(Painter, StopDuringAWaitEndsAtOnce) {
  auto document = MakeDocument(1, {{0, "R", 1, 6000}, {0, "G"}});  // 72 s after the first frame
  TestClock clock;
  StepDriver pump(&clock);
  document->SetSynchronizer(&pump);
  document->SetPainterClock(&clock);
  TBitmap target = TransparentBitmap(1, 1);
  TBitmapCanvas canvas(target);
  int painted = 0;
  bool ended = false;
  std::thread::id eventThread;
  document->OnFramePainted = [&](TGifPainter&) {
    ++painted;
    eventThread = std::this_thread::get_id();
  };
  document->OnPlayEnd = [&](TGifPainter&) { ended = true; };
  TGifPainter* reference = nullptr;
  TGifPainter* painter = document->CreatePainter(&reference, canvas, PaintAsync | PaintAnimate, TRect{0, 0, 1, 1});
  ASSERT_NE(painter, nullptr);
  painter->StartPainter();
  // The first frame is on the target when StartPainter returns.
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(eventThread, std::this_thread::get_id());
  EXPECT_EQ(Picture(target), "R");
  // The single request is the wait before frame 1; nothing has been pumped yet.
  EXPECT_EQ(pump.requests, std::vector<int64_t>{72000});

  // The painter ends inside this call, without a step from the driver and without any virtual time
  // passing.
  document->StopAllPainters();
  EXPECT_TRUE(ended);
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(reference, nullptr);
  EXPECT_EQ(document->PainterCount(), 0);
  // Ending the painter also cancelled its 72000 ms request.
  EXPECT_FALSE(pump.Pending());
  EXPECT_EQ(clock.NowMs(), 0) << "no time passed";
}

// StopPainter from outside the painter's steps asks for a step now, and that step ends it.
TEST(Painter, StopPainterEndsAtTheNextStep) {
  auto document = MakeDocument(1, {{0, "R", 1, 6000}, {0, "G"}});
  TestClock clock;
  StepDriver pump(&clock);
  document->SetSynchronizer(&pump);
  document->SetPainterClock(&clock);
  TBitmap target = TransparentBitmap(1, 1);
  TBitmapCanvas canvas(target);
  int painted = 0;
  bool ended = false;
  document->OnFramePainted = [&](TGifPainter&) { ++painted; };
  document->OnPlayEnd = [&](TGifPainter&) { ended = true; };
  TGifPainter* reference = nullptr;
  document->CreatePainter(&reference, canvas, PaintAsync | PaintAnimate, TRect{0, 0, 1, 1})->StartPainter();
  ASSERT_NE(reference, nullptr);
  // Called from outside the painter's own handlers, this only asks the driver for a step with
  // delay 0, which replaces the 72000 ms request in the driver's map.
  reference->StopPainter();
  EXPECT_FALSE(ended);
  EXPECT_EQ(pump.requests.back(), 0);
  // The zero-delay step is already due, so RunOne runs it without moving the clock, and that step
  // ends the painter.
  ASSERT_TRUE(pump.PumpUntil([&] { return ended; }));
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(reference, nullptr);
  EXPECT_EQ(document->PainterCount(), 0);
  EXPECT_EQ(clock.NowMs(), 0);
}

// A step that comes while one of the painter's own handlers runs (the driver's timer
// firing inside a modal box) does nothing: no frame is painted twice or skipped.
TEST(Painter, AdvanceInsideItsOwnHandlerDoesNothing) {
  auto document = MakeDocument(1, {{0, "R"}, {0, "G"}, {0, "B"}});
  TestClock clock;
  StepDriver pump(&clock);
  document->SetSynchronizer(&pump);
  document->SetPainterClock(&clock);
  TBitmap target = TransparentBitmap(1, 1);
  TBitmapCanvas canvas(target);
  std::vector<int> painted;
  bool ended = false;
  document->OnFramePaint = [&](TGifPainter& p) {
    // Moves time far past every due time and then calls Advance reentrantly; the painter must
    // ignore that call, so the frames still come as 0, 1, 2 from the driver's steps.
    clock.Advance(100000);
    p.Advance();
  };
  document->OnFramePainted = [&](TGifPainter& p) { painted.push_back(p.ActiveFrame()); };
  document->OnPlayEnd = [&](TGifPainter&) { ended = true; };
  document->CreatePainter(nullptr, canvas, PaintAsync | PaintAnimate, TRect{0, 0, 1, 1})->StartPainter();
  ASSERT_TRUE(pump.PumpUntil([&] { return ended; }));
  EXPECT_EQ(painted, (std::vector<int>{0, 1, 2}));
}

TEST(Painter, SpeedZeroHoldsTheFirstFrameUntilStopped) {
  auto document = MakeDocument(1, {{0, "R", 1, 5}, {0, "G", 1, 5}, {0, "B", 1, 5}});
  // With speed 0 the asynchronous painter asks for a held step (a negative delay) after the first
  // frame.
  document->PlaybackSpeed = 0;
  TestClock clock;
  StepDriver pump(&clock);
  document->SetSynchronizer(&pump);
  document->SetPainterClock(&clock);
  TBitmap target = TransparentBitmap(1, 1);
  TBitmapCanvas canvas(target);
  int painted = 0;
  document->OnFramePainted = [&](TGifPainter&) { ++painted; };
  TGifPainter* painter = document->CreatePainter(nullptr, canvas, PaintAsync | PaintAnimate | PaintLoop,
                                                 TRect{0, 0, 1, 1});
  ASSERT_NE(painter, nullptr);
  painter->StartPainter();
  // The condition never holds, so this returns false as soon as only the held request is left.
  EXPECT_FALSE(pump.PumpUntil([] { return false; }));
  EXPECT_TRUE(pump.Held());
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(Picture(target), "R");
  // A held painter ends when stopped, painting nothing more and leaving no request in the driver.
  document->StopAllPainters();
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(document->PainterCount(), 0);
  EXPECT_FALSE(pump.Pending());
}

TEST(Painter, DestroyingTheDocumentEndsItsPainters) {
  auto document = MakeDocument(1, {{0, "R", 1, 6000}, {0, "G"}});
  // No TestClock: the driver runs each step as soon as it is pumped, with Now() fixed at 0.
  StepDriver pump;
  document->SetSynchronizer(&pump);
  TBitmap target = TransparentBitmap(1, 1);
  TBitmapCanvas canvas(target);
  bool painted = false, ended = false;
  document->OnFramePainted = [&](TGifPainter&) { painted = true; };
  document->OnPlayEnd = [&](TGifPainter& p) {
    ended = true;
    EXPECT_EQ(p.ActiveFrame(), -1);
  };
  document->CreatePainter(nullptr, canvas, PaintAsync | PaintAnimate, TRect{0, 0, 1, 1})->StartPainter();
  ASSERT_TRUE(pump.PumpUntil([&] { return painted; }));
  // Destroying the document ends its painter while a 6000-hundredth wait is still pending;
  // OnPlayEnd runs inside reset and sees ActiveFrame -1.
  document.reset();
  EXPECT_TRUE(ended);
}

TEST(Painter, StoppingFromItsOwnHandlerDoesNotWaitForItself) {
  auto document = MakeDocument(1, {{0, "R"}, {0, "G"}, {0, "B"}});
  TestClock clock;
  StepDriver pump(&clock);
  document->SetSynchronizer(&pump);
  document->SetPainterClock(&clock);
  TBitmap target = TransparentBitmap(1, 1);
  TBitmapCanvas canvas(target);
  int painted = 0;
  bool ended = false;
  TGifDocument* doc = document.get();
  document->OnFramePainted = [&](TGifPainter&) {
    // Stopping every painter from inside a painter's own OnFramePainted must not wait for that
    // painter; the play still ends, so painted stays at 2.
    if (++painted == 2) doc->StopAllPainters();  // as a command that changes the document would
  };
  document->OnPlayEnd = [&](TGifPainter&) { ended = true; };
  document->CreatePainter(nullptr, canvas, PaintAsync | PaintAnimate, TRect{0, 0, 1, 1})->StartPainter();
  ASSERT_TRUE(pump.PumpUntil([&] { return ended; }));
  // A second stop after the end is expected to change nothing.
  document->StopAllPainters();
  EXPECT_EQ(painted, 2);
  EXPECT_EQ(document->PainterCount(), 0);
}

TEST(Painter, InvalidCanvasEndsAPainterWithBuffers) {
  // A canvas that reports itself invalid once its validity flag is cleared, here after the first
  // frame.
  struct ClosingCanvas : TBitmapCanvas {
    using TBitmapCanvas::TBitmapCanvas;
    bool valid = true;
    bool IsValid() const override { return valid; }
  };
  // Frame 0 has disposal 2, which per the test name makes the painter use buffers before the
  // canvas goes invalid.
  auto document = MakeDocument(1, {{0, "R", 2}, {0, "G", 1}, {0, "B", 1}});
  TVirtualPainterClock clock;
  document->SetPainterClock(&clock);
  TBitmap target = TransparentBitmap(1, 1);
  ClosingCanvas canvas(target);
  int painted = 0;
  document->OnFramePainted = [&](TGifPainter&) {
    ++painted;
    canvas.valid = false;
  };
  // Synchronous, with PaintValidateCanvas: the painter checks IsValid and ends after the first
  // frame instead of painting frames 1 and 2.
  document->CreatePainter(nullptr, canvas, PaintAnimate | PaintValidateCanvas, TRect{0, 0, 1, 1});
  EXPECT_EQ(painted, 1);
}

// Document draw

TEST(PainterDraw, SingleFrameOrStillDocumentIsPaintedAtOnce) {
  auto document = MakeDocument(2, {{0, "RG"}, {0, "BW"}});
  // Without PaintAnimate, Draw paints only the first frame, even though PaintAsync is set, and
  // keeps no painter.
  document->SetPaintOptions(PaintTransparent | PaintAsync);  // no PaintAnimate
  TBitmap target = TransparentBitmap(2, 1);
  TBitmapCanvas canvas(target);
  document->Draw(canvas, TRect{0, 0, 2, 1});
  EXPECT_EQ(Picture(target), "RG");
  EXPECT_EQ(document->PainterCount(), 0);
}

TEST(PainterDraw, SynchronousDrawShowsTheLastFrame) {
  auto document = MakeDocument(2, {{0, "RG", 1}, {1, "B", 1}});
  TVirtualPainterClock clock;
  document->SetPainterClock(&clock);
  document->SetPaintOptions(PaintAnimate | PaintTransparent);
  TBitmap target = TransparentBitmap(2, 1);
  TBitmapCanvas canvas(target);
  // A synchronous Draw plays every frame before returning, so the target and the document's screen
  // bitmap both hold the last composition, "RB".
  document->Draw(canvas, TRect{0, 0, 2, 1});
  EXPECT_EQ(Picture(target), "RB");
  ASSERT_NE(document->ScreenBitmap(), nullptr);
  EXPECT_EQ(Picture(*document->ScreenBitmap()), "RB");
}

TEST(PainterDraw, AsynchronousDrawShowsTheFirstFrameAndKeepsPlaying) {
  auto document = MakeDocument(2, {{0, "RG", 1, 6000}, {1, "B", 1}});
  StepDriver pump;
  document->SetSynchronizer(&pump);
  document->SetPaintOptions(PaintAnimate | PaintAsync | PaintLoop);
  TBitmap target = TransparentBitmap(2, 1);
  TBitmapCanvas canvas(target);
  // An asynchronous Draw shows the first frame at once and keeps a draw painter running for the
  // later frames.
  document->Draw(canvas, TRect{0, 0, 2, 1});
  EXPECT_EQ(Picture(target), "RG");
  TGifPainter* painter = document->DrawPainter();
  ASSERT_NE(painter, nullptr);
  // The screen bitmap is shown again without a new painter.
  document->Draw(canvas, TRect{0, 0, 2, 1});
  EXPECT_EQ(document->DrawPainter(), painter);
  // Stopping the draw painter clears DrawPainter and leaves no painter.
  document->StopDrawPainter();
  EXPECT_EQ(document->DrawPainter(), nullptr);
  EXPECT_EQ(document->PainterCount(), 0);
}

TEST(PainterDraw, DirectDrawPaintsOnTheCanvasAndIsReplacedForAnotherRectangle) {
  auto document = MakeDocument(2, {{0, "RG", 1, 6000}, {1, "B", 1}});
  StepDriver pump;
  document->SetSynchronizer(&pump);
  // PaintDirect makes the draw painter paint straight onto the given canvas, so pumping its steps
  // changes the target.
  document->SetPaintOptions(PaintAnimate | PaintAsync | PaintDirect);
  TBitmap target = TransparentBitmap(4, 1);
  TBitmapCanvas canvas(target);
  document->Draw(canvas, TRect{0, 0, 2, 1});
  TGifPainter* first = document->DrawPainter();
  ASSERT_NE(first, nullptr);
  // The pumped steps bring the first rectangle to "RG" while the right half stays untouched.
  ASSERT_TRUE(pump.PumpUntil([&] { return Picture(target) == "RG.."; }));
  document->Draw(canvas, TRect{0, 0, 2, 1});
  EXPECT_EQ(document->DrawPainter(), first);
  // A different rectangle gets a new draw painter, which paints its own "RG" in the right half.
  document->Draw(canvas, TRect{2, 0, 4, 1});
  ASSERT_NE(document->DrawPainter(), nullptr);
  ASSERT_TRUE(pump.PumpUntil([&] { return Picture(target) == "RGRG"; }));
  // StopAllPainters also clears the draw painter.
  document->StopAllPainters();
  EXPECT_EQ(document->DrawPainter(), nullptr);
  EXPECT_EQ(document->PainterCount(), 0);
}
}  // namespace
