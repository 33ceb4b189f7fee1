// Asynchronous painters driven by the user-interface thread's timer: the right frames
// at the right times, and stopping or drawing runs no events of the loop.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <vector>

#include "canvas.h"
#include "gif_extension.h"
#include "gif_painter.h"
#include "qt_synchronizer.h"
#include "toolkit_test_util.h"

namespace {
// Frames of the given delays (hundredths), each a different colour.
std::unique_ptr<TGifDocument> Animation(const std::vector<int>& delays) {
  auto document = std::make_unique<TGifDocument>();
  for (size_t i = 0; i < delays.size(); ++i) {
    TBitmap picture(4, 3, 24);
    std::fill(picture.Pixels().begin(), picture.Pixels().end(), uint8_t(40 * i));
    TGifFrame* frame = document->FrameItems().FrameAt(document->AppendFrame(picture));
    auto control = std::make_unique<TGifGraphicControlExtension>(frame);
    control->SetDelayHundredths(delays[i]);
    frame->FrameExtensions().AppendItem(std::move(control));
  }
  return document;
}

TEST(QtSynchronizer, PlaysEveryFrameOnTheUiThreadNeverBeforeItsTime) {
  TQtSynchronizer synchronizer;
  // Delays of 5 units each: 60 ms at speed 100.
  auto document = Animation({5, 5, 5, 5});
  document->SetSynchronizer(&synchronizer);
  std::vector<int> frames;
  std::vector<qint64> shownAt;
  bool offThread = false, ended = false;
  QElapsedTimer clock;
  document->OnFramePaint = [&](TGifPainter& painter) {
    offThread |= QThread::currentThread() != qApp->thread();
    frames.push_back(painter.ActiveFrame());
    shownAt.push_back(clock.elapsed());
  };
  document->OnPlayEnd = [&](TGifPainter&) { ended = true; };
  TBitmap target(4, 3, 24);
  TBitmapCanvas canvas(target);
  TGifPainter* reference = nullptr;
  clock.start();
  document->CreatePainter(&reference, canvas, PaintAsync | PaintAnimate, TRect{0, 0, 4, 3})->StartPainter();
  EXPECT_EQ(frames, std::vector<int>{0}) << "the first frame is painted at once";
  EXPECT_EQ(synchronizer.PainterCount(), 1);
  EXPECT_TRUE(WaitUntil([&] { return ended; }));
  EXPECT_FALSE(offThread);
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3}));
  // Frame i is due i x 60 ms after the first; a busy machine may show it late, never
  // early (the painter's clock counts whole milliseconds: one of slack).
  for (size_t i = 0; i < shownAt.size(); ++i) EXPECT_GE(shownAt[i], qint64(i) * 60 - 1) << "frame " << i;
  EXPECT_EQ(reference, nullptr);
  EXPECT_EQ(document->PainterCount(), 0);
  EXPECT_EQ(synchronizer.PainterCount(), 0);
}

// Stopping and drawing happen in the middle of a command or a paint event: they must
// not run other events of the loop (a click, a queued call) meanwhile.
TEST(QtSynchronizer, StoppingAndDrawingRunNoEvents) {
  struct Case {
    const char* name;
    std::function<void(TGifDocument&, TCanvas&)> act;
  };
  const Case cases[] = {
      {"StopAllPainters", [](TGifDocument& d, TCanvas&) { d.StopAllPainters(); }},
      {"StopDrawPainter", [](TGifDocument& d, TCanvas&) { d.StopDrawPainter(); }},
      {"DrawAgainElsewhere", [](TGifDocument& d, TCanvas& c) { d.Draw(c, TRect{0, 0, 2, 2}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQtSynchronizer synchronizer;
    auto document = Animation({100, 100, 100});
    document->SetSynchronizer(&synchronizer);
    document->SetPaintOptions(PaintAsync | PaintAnimate | PaintLoop | PaintLoopForever | PaintDirect);
    bool ended = false;
    document->OnPlayEnd = [&](TGifPainter&) { ended = true; };
    TBitmap target(4, 3, 24);
    TBitmapCanvas canvas(target);
    document->Draw(canvas, TRect{0, 0, 4, 3});
    ASSERT_NE(document->DrawPainter(), nullptr);
    bool queuedRan = false;
    QTimer::singleShot(0, qApp, [&] { queuedRan = true; });
    c.act(*document, canvas);
    EXPECT_FALSE(queuedRan);
    EXPECT_TRUE(ended) << "the painter ended before the call returned";
    WaitUntil([&] { return queuedRan; });
    document->StopAllPainters();
    EXPECT_EQ(synchronizer.PainterCount(), 0);
  }
}

TEST(QtSynchronizer, QuittingRunsNoMoreSteps) {
  TQtSynchronizer synchronizer;
  auto document = Animation({1, 1, 1});
  document->SetSynchronizer(&synchronizer);
  int painted = 0;
  document->OnFramePainted = [&](TGifPainter&) { ++painted; };
  TBitmap target(4, 3, 24);
  TBitmapCanvas canvas(target);
  document->CreatePainter(nullptr, canvas, PaintAsync | PaintAnimate | PaintLoop | PaintLoopForever,
                          TRect{0, 0, 4, 3})
      ->StartPainter();
  synchronizer.SetQuitting();
  bool later = false;
  QTimer::singleShot(100, qApp, [&] { later = true; });
  WaitUntil([&] { return later; });
  EXPECT_EQ(painted, 1);
  document->StopAllPainters();
  EXPECT_EQ(document->PainterCount(), 0);
}
}  // namespace
