// Runs painter steps on the user-interface thread: a blocking queued call into the
// event loop from other threads, a direct call on that thread itself.
#pragma once

#include <QObject>
#include <atomic>

#include "synchronizer.h"

class TQtSynchronizer : public QObject, public TSynchronizer {
  Q_OBJECT
public:
  // Make it on the user-interface thread; that thread runs the calls.
  explicit TQtSynchronizer(QObject* parent = nullptr);

  // Throws EAbort when the call cannot run any more because the program is quitting.
  void Synchronize(const std::function<void()>& call) override;
  // Runs QCoreApplication::processEvents(); false once the program is quitting, and
  // from then on waiting calls are dropped (their callers get EAbort).
  bool ProcessPendingMessages() override;

  bool Quitting() const { return quitting_; }
  // Marks the program as quitting (done on QCoreApplication::aboutToQuit).
  void SetQuitting();

private:
  std::atomic<bool> quitting_{false};
};
