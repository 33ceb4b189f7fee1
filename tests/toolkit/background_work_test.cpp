// Long work on a worker thread: its result, its errors, a Cancel that answers at
// once, and no second job while one runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "background_work.h"
#include "gif_errors.h"
#include "toolkit_test_util.h"

namespace {
TEST(BackgroundWork, CompletedJobRanOffTheUiThreadAndItsPostedCallsRanOnIt) {
  QThread* jobThread = nullptr;
  QThread* postedThread = nullptr;
  int percentSeen = -1;
  const TWorkResult result = TBackgroundWork::Run(nullptr, "Working", [&](TWorkControl& work) {
    jobThread = QThread::currentThread();
    work.SetPercent(40);
    percentSeen = work.Percent();
    work.Post([&] { postedThread = QThread::currentThread(); });
  });
  EXPECT_EQ(result, TWorkResult::Completed);
  EXPECT_NE(jobThread, qApp->thread());
  EXPECT_EQ(postedThread, qApp->thread()) << "a call posted last still runs before Run returns";
  EXPECT_EQ(percentSeen, 40);
  EXPECT_FALSE(TBackgroundWork::Busy());
}

TEST(BackgroundWork, AnErrorOfTheJobIsThrownAgain) {
  EXPECT_THROW(TBackgroundWork::Run(nullptr, "Working", [](TWorkControl&) { throw EGifError("Invalid GIF data"); }),
               EGifError);
  EXPECT_FALSE(TBackgroundWork::Busy());
}

// A job that would run for ever: Cancel in its window stops it, Run returns at once,
// and meanwhile no second job may start.
TEST(BackgroundWork, CancelStopsTheJobAndNoSecondJobStartsMeanwhile) {
  std::atomic<bool> stoppedInJob{false};
  bool busyMeanwhile = false, secondRefused = false;
  QElapsedTimer sinceCancel;
  AnswerNextModal("QDialog", [&](QWidget* window) {
    EXPECT_EQ(window->objectName(), "BackgroundWorkForm");
    busyMeanwhile = TBackgroundWork::Busy();
    try {
      TBackgroundWork::Run(nullptr, "Second", [](TWorkControl&) {});
    } catch (const std::logic_error&) {
      secondRefused = true;
    }
    auto* cancel = window->findChild<QAbstractButton*>("CancelButton");
    ASSERT_NE(cancel, nullptr);
    sinceCancel.start();
    cancel->click();
  });
  const TWorkResult result = TBackgroundWork::Run(nullptr, "Working", [&](TWorkControl& work) {
    for (;;) {
      if (work.Stopping()) stoppedInJob = true;
      work.CheckStop();
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(sinceCancel.isValid()) << "no progress window appeared";
  EXPECT_LT(sinceCancel.elapsed(), 5000) << "Cancel answered late";
  EXPECT_EQ(result, TWorkResult::Cancelled);
  EXPECT_TRUE(stoppedInJob);
  EXPECT_TRUE(busyMeanwhile);
  EXPECT_TRUE(secondRefused);
  EXPECT_FALSE(TBackgroundWork::Busy());
}

// The document's stop flag ends engine work that reports nothing for a while.
TEST(BackgroundWork, RunOnDocumentStopsTheDocumentsWork) {
  TGifDocument document;
  for (int i = 0; i < 3; ++i) document.AppendFrame(PatternBitmap(16, 16, 8, 256, false));
  std::atomic<bool> flagRaised{false};
  AnswerNextModal("QDialog", [](QWidget* window) { window->findChild<QAbstractButton*>("CancelButton")->click(); });
  const TWorkResult result = RunOnDocument(document, "Saving...", [&](TWorkControl& work) {
    while (!work.Stopping()) std::this_thread::yield();
    flagRaised = document.StopFlag() && *document.StopFlag();
    TMemoryStream stream;
    document.SaveToStream(stream);  // ends with EAbort at once
    ADD_FAILURE() << "the document did not stop";
  });
  EXPECT_EQ(result, TWorkResult::Cancelled);
  EXPECT_TRUE(flagRaised);
  EXPECT_EQ(document.StopFlag(), nullptr) << "the flag goes with the job";
  EXPECT_FALSE(document.OnProgress);
}
}  // namespace
