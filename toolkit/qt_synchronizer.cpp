#include "qt_synchronizer.h"

#include <QCoreApplication>
#include <QThread>
#include <exception>

#include "gif_errors.h"

TQtSynchronizer::TQtSynchronizer(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &TQtSynchronizer::SetQuitting,
            Qt::DirectConnection);
}

void TQtSynchronizer::SetQuitting() { quitting_ = true; }

void TQtSynchronizer::Synchronize(const std::function<void()>& call) {
  if (QThread::currentThread() == thread()) {
    call();
    return;
  }
  if (quitting_) throw EAbort();
  bool ran = false;
  std::exception_ptr error;
  // The caller waits until the event is delivered, or until it is dropped unrun (the
  // program quits, this object goes away): then the call did not happen.
  const bool delivered = QMetaObject::invokeMethod(
      this,
      [&] {
        if (quitting_) return;
        ran = true;
        try {
          call();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (!delivered || !ran) throw EAbort();
  if (error) std::rethrow_exception(error);
}

bool TQtSynchronizer::ProcessPendingMessages() {
  if (!quitting_ && QCoreApplication::instance() && !QCoreApplication::closingDown()) {
    QCoreApplication::processEvents();
    if (!quitting_) return true;
  }
  quitting_ = true;
  // Nobody runs them any more: dropping them lets their threads go on (with EAbort).
  if (QThread::currentThread() == thread()) QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
  return false;
}
