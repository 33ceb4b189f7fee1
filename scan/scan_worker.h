// Runs one scanning job at a time on a worker thread and reports back on the thread
// that owns this object, so the window stays usable while a device works.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

class TScanWorker : public QObject {
  Q_OBJECT
public:
  using TJob = std::function<void(const std::atomic<bool>& cancel, const std::function<void(int)>& progress)>;

  explicit TScanWorker(QObject* parent = nullptr) : QObject(parent) {}
  ~TScanWorker() override;

  bool Busy() const { return worker_.joinable(); }
  // Runs job on the worker thread; done runs here once it has ended. False while
  // another job runs.
  bool Start(TJob job, std::function<void()> done);
  // Asks the running job to stop; it ends at its next read.
  void Cancel() { cancel_ = true; }
  // Waits for the running job to end and runs its done at once.
  void Wait() { Finish(); }

signals:
  void Progress(int percent);

private:
  void Finish();

  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::function<void()> done_;
  int generation_ = 0;
};
