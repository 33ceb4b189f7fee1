// Drives asynchronous painters from one timer on the user-interface thread: each
// painter asks for its next step, the timer fires for the earliest, and the painter's
// step (painting, its events) runs there like any other timer event. Stopping a
// painter needs no waiting and no nested event loop.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <map>

#include "synchronizer.h"

class TQtSynchronizer : public QObject, public TSynchronizer {
  Q_OBJECT
public:
  // Make it on the user-interface thread; painters made there are driven there.
  explicit TQtSynchronizer(QObject* parent = nullptr);

  void Schedule(TGifPainter& painter, int64_t delayMs) override;
  void Cancel(TGifPainter& painter) override;

  // Painters with a step due or held (waiting for a stop).
  int PainterCount() const { return int(due_.size()); }
  bool Quitting() const { return quitting_; }
  // Marks the program as quitting (done on QCoreApplication::aboutToQuit): no more
  // steps run; the painters keep their last frame until their documents stop them.
  void SetQuitting();

private:
  using TClock = std::chrono::steady_clock;
  // When each painter's next step is due; TClock::time_point::max() when held.
  std::map<TGifPainter*, TClock::time_point> due_;
  QTimer timer_;
  bool quitting_ = false;

  void RunDueSteps();
  void Rearm();
};
