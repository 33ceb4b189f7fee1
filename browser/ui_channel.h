// The road from a job on a worker thread back to the object that started it. The
// object cuts the road when it starts another job or goes away; the job may then
// stop early, and steps it still sends are dropped instead of reaching a stale or
// destroyed receiver.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TUiChannel : public std::enable_shared_from_this<TUiChannel> {
public:
  explicit TUiChannel(QObject* receiver) : receiver_(receiver) {}

  // Runs the step on the receiver's thread, unless the road is cut by then.
  void Post(std::function<void()> step) {
    std::lock_guard lock(mutex_);
    if (!receiver_) return;
    QMetaObject::invokeMethod(
        receiver_,
        [self = shared_from_this(), step = std::move(step)] {
          if (!self->Cancelled()) step();
        },
        Qt::QueuedConnection);
  }
  // Called on the receiver's thread.
  void Cut() {
    cancel_ = true;
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
  }
  bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }
  const std::atomic<bool>* CancelFlag() const { return &cancel_; }

private:
  std::mutex mutex_;
  QObject* receiver_;
  std::atomic<bool> cancel_{false};
};
