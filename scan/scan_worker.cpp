/*
 * Each Start runs its job on a new std::thread and queues progress and the job's end back to this
 * object's thread. There, Finish joins the thread and runs done, unless Wait already did. A
 * generation number stops a late queued end from finishing a newer job.
 */
#include "scan_worker.h"

#include <QMetaObject>

TScanWorker::~TScanWorker() {
  Cancel();
  if (worker_.joinable()) worker_.join();
}

bool TScanWorker::Start(TJob job, std::function<void()> done) {
  if (Busy()) return false;
  cancel_ = false;
  done_ = std::move(done);
  const int generation = ++generation_;
  worker_ = std::thread([this, job = std::move(job), generation] {
    auto progress = [this](int percent) {
      QMetaObject::invokeMethod(this, [this, percent] { emit Progress(percent); }, Qt::QueuedConnection);
    };
    job(cancel_, progress);
    // A job that Wait already finished is not finished again.
    QMetaObject::invokeMethod(
        this, [this, generation] { if (generation == generation_) Finish(); }, Qt::QueuedConnection);
  });
  return true;
}

void TScanWorker::Finish() {
  if (!worker_.joinable()) return;  // already finished by Wait
  worker_.join();
  std::function<void()> done = std::move(done_);
  done_ = nullptr;
  if (done) done();
}
