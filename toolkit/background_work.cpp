#include "background_work.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <thread>
#include <vector>

#include "gif_errors.h"

namespace {
int running = 0;
TBackgroundWork::TJob prelude;

// Calls the job posted for the user-interface thread, taken there at each poll.
struct TPostBox {
  QMutex lock;
  std::vector<std::function<void()>> calls;
  std::vector<std::function<void()>> Take() {
    QMutexLocker hold(&lock);
    return std::exchange(calls, {});
  }
};

// How often the user-interface thread looks at the job (milliseconds): the bar,
// posted calls and the end of the job.
constexpr int PollMs = 15;
}  // namespace

TWorkControl::TWorkControl() : stop_(std::make_shared<std::atomic<bool>>(false)) {}

void TWorkControl::CheckStop() const {
  if (Stopping()) throw EAbort();
}

TProgressEvent TWorkControl::ProgressEvent() {
  return [this](TPersistent*, TProgressStage stage, int percent, bool, const TRect&, const std::string&) {
    CheckStop();
    if (stage == ProgressRunning) SetPercent(percent);
  };
}

void TWorkControl::Post(std::function<void()> call) {
  if (post_) post_(std::move(call));
}

bool TBackgroundWork::Busy() { return running > 0; }

void TBackgroundWork::SetPreludeForTests(TJob job) { prelude = std::move(job); }

TWorkResult TBackgroundWork::Run(QWidget* parent, const QString& text, const TJob& job) {
  if (Busy()) throw std::logic_error("Another long operation is still running");
  ++running;
  struct TRunning {
    ~TRunning() { --running; }
  } runningGuard;

  TWorkControl control;
  auto box = std::make_shared<TPostBox>();
  control.post_ = [box](std::function<void()> call) {
    QMutexLocker hold(&box->lock);
    box->calls.push_back(std::move(call));
  };
  std::atomic<bool> done{false};
  std::exception_ptr error;
  std::thread worker([&, before = prelude] {
    try {
      if (before) before(control);
      job(control);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  });

  QEventLoop loop;
  QTimer poll;
  poll.setInterval(PollMs);
  QProgressBar* bar = nullptr;
  bool cancelled = false;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    for (auto& call : box->Take()) call();
    if (bar) bar->setValue(control.Percent());
    if (done) loop.quit();
  });
  poll.start();

  // A quick job is over before anyone sees a window: meanwhile timers and painting
  // go on, input waits.
  QTimer showTimer;
  showTimer.setSingleShot(true);
  QObject::connect(&showTimer, &QTimer::timeout, &loop, [&] { loop.quit(); });
  showTimer.start(ShowDelayMs);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  showTimer.stop();

  if (!done) {
    QDialog dialog(parent);
    dialog.setObjectName("BackgroundWorkForm");
    dialog.setWindowTitle(QApplication::applicationDisplayName());
    // The window's own close box cancels too.
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setObjectName("WorkText");
    bar = new QProgressBar(&dialog);
    bar->setObjectName("WorkProgress");
    bar->setRange(0, 100);
    bar->setValue(control.Percent());
    auto* cancel = new QPushButton("Cancel", &dialog);
    cancel->setObjectName("CancelButton");
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    auto stop = [&] {
      cancelled = true;
      control.RequestStop();
      loop.quit();
    };
    QObject::connect(cancel, &QPushButton::clicked, &loop, stop);
    QObject::connect(&dialog, &QDialog::rejected, &loop, stop);
    dialog.show();
    // Only the progress window takes input: it is application modal.
    loop.exec();
    bar = nullptr;
    dialog.hide();
    poll.stop();
    // Waiting for the job to see the flag takes no events at all: it is quick, and
    // nothing may start meanwhile.
    worker.join();
  } else {
    poll.stop();
    worker.join();
  }
  // Cancel was pressed: whatever the job got to (even its end, just then), nothing of
  // it is used.
  if (cancelled) return TWorkResult::Cancelled;
  // Frames and the like the job posted last are shown.
  for (auto& call : box->Take()) call();
  if (error) std::rethrow_exception(error);
  return TWorkResult::Completed;
}

TWorkResult RunOnDocument(TGifDocument& document, const QString& text, const TBackgroundWork::TJob& work) {
  struct TDetach {
    TGifDocument& document;
    ~TDetach() {
      document.OnProgress = nullptr;
      document.SetStopFlag(nullptr);
    }
  } detach{document};
  return TBackgroundWork::Run(QApplication::activeWindow(), text, [&](TWorkControl& control) {
    document.SetStopFlag(control.StopFlag());
    document.OnProgress = control.ProgressEvent();
    work(control);
  });
}
