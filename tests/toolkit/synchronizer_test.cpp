// Painter calls from other threads run on the user-interface thread.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <thread>

#include "canvas.h"
#include "gif_errors.h"
#include "gif_painter.h"
#include "qt_synchronizer.h"
#include "toolkit_test_util.h"

namespace {
TEST(QtSynchronizer, CallsFromAnotherThreadRunOnTheUiThreadAndWait) {
  TQtSynchronizer synchronizer;
  std::atomic<bool> finished{false};
  QThread* ranOn = nullptr;
  int value = 0;
  std::string error;
  std::thread worker([&] {
    synchronizer.Synchronize([&] {
      ranOn = QThread::currentThread();
      value = 1;
    });
    // Back here only after the call ran.
    if (value != 1) error = "returned before the call ran";
    try {
      synchronizer.Synchronize([] { throw EGifError("Invalid GIF data"); });
      error += " no error came back";
    } catch (const EGifError& e) {
      if (std::string(e.what()) != "Invalid GIF data") error += e.what();
    }
    finished = true;
  });
  EXPECT_TRUE(WaitUntil([&] {
    synchronizer.ProcessPendingMessages();
    return finished.load();
  }));
  worker.join();
  EXPECT_EQ(ranOn, QThread::currentThread());
  EXPECT_EQ(error, "");
}

TEST(QtSynchronizer, OnTheUiThreadItRunsAtOnce) {
  TQtSynchronizer synchronizer;
  bool ran = false;
  synchronizer.Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_THROW(synchronizer.Synchronize([] { throw EGifError("x"); }), EGifError);
  EXPECT_TRUE(synchronizer.ProcessPendingMessages());
}

TEST(QtSynchronizer, QuittingReleasesWaitingThreadsWithoutRunningTheirCalls) {
  TQtSynchronizer synchronizer;
  std::atomic<bool> started{false}, finished{false}, ran{false}, aborted{false};
  std::thread worker([&] {
    started = true;
    try {
      synchronizer.Synchronize([&] { ran = true; });
    } catch (const EAbort&) {
      aborted = true;
    }
    finished = true;
  });
  while (!started) std::this_thread::yield();
  synchronizer.SetQuitting();
  // Whether the call was already waiting or comes after, it is dropped.
  EXPECT_TRUE(WaitUntil([&] {
    EXPECT_FALSE(synchronizer.ProcessPendingMessages());
    return finished.load();
  }));
  worker.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(aborted);
}

TEST(QtSynchronizer, AnAsynchronousPainterPlaysThroughIt) {
  TQtSynchronizer synchronizer;
  TVirtualPainterClock clock;
  {
    TGifDocument document;
    document.SetSynchronizer(&synchronizer);
    document.SetPainterClock(&clock);
    for (int i = 0; i < 3; ++i) document.AppendFrame(PatternBitmap(8, 6, 8, 256, false));
    std::vector<int> framesPainted;
    bool offThread = false;
    int ended = 0;
    document.OnFramePaint = [&](TGifPainter& painter) {
      offThread |= QThread::currentThread() != qApp->thread();
      framesPainted.push_back(painter.ActiveFrame());
    };
    document.OnPlayEnd = [&](TGifPainter&) {
      offThread |= QThread::currentThread() != qApp->thread();
      ++ended;
    };
    TBitmap target(8, 6, 24);
    TBitmapCanvas canvas(target);
    TGifPainter* painter = document.CreatePainter(&painter, canvas, PaintAsync | PaintAnimate, TRect{0, 0, 8, 6});
    ASSERT_NE(painter, nullptr);
    painter->StartPainter();
    EXPECT_TRUE(WaitUntil([&] {
      synchronizer.ProcessPendingMessages();
      return ended == 1 && document.PainterCount() == 0;
    }));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(framesPainted, (std::vector<int>{0, 1, 2}));
  }
}
}  // namespace
