// Painters and the threads that wait for them.
#include "painter_signal.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {
std::mutex painterSignalLock;
std::condition_variable painterSignal;
// Counts signals, so a waiter can tell a real signal from a spurious wake-up.
uint64_t painterSignalCount = 0;
}  // namespace

void SignalPainters() {
  {
    std::lock_guard<std::mutex> lock(painterSignalLock);
    ++painterSignalCount;
  }
  painterSignal.notify_all();
}

void AwaitPainters() {
  std::unique_lock<std::mutex> lock(painterSignalLock);
  // Read under the lock, so a signal sent before the wait begins is still seen and ends the wait
  // at once.
  uint64_t seen = painterSignalCount;
  painterSignal.wait_for(lock, std::chrono::milliseconds(2), [&] { return painterSignalCount != seen; });
}
