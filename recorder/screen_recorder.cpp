/*
 * Runs the capture loop on a thread of its own. Start sets time 0 and launches Run, which waits
 * for each tick, grabs a picture from the source outside the mutex, offers it to TRecordedFrames
 * and schedules the next tick. Pause and Resume move timeZero_ under the mutex so that paused time
 * drops out. Stop sets stopping_, wakes the thread and joins it; by then Run has closed the
 * timeline with EndAt.
 */
#include "screen_recorder.h"

#include <new>

#include "recorder_errors.h"

TScreenRecorder::TScreenRecorder(std::unique_ptr<TFrameSource> source, int fps, int64_t maxDurationUs)
    : source_(std::move(source)), maxDurationUs_(maxDurationUs) {
  if (fps < 1 || fps > 60) throw ERecordError(RecordText::FrameRateRange);
  // 30 fps gives 33333333 ns, which Run uses as 33333 µs.
  period_ = std::chrono::nanoseconds(1000000000 / fps);
  frames_ = std::make_unique<TRecordedFrames>(source_->Width(), source_->Height());
}

TScreenRecorder::~TScreenRecorder() { Stop(); }

void TScreenRecorder::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    timeZero_ = TClock::now();
  }
  running_ = true;
  thread_ = std::thread([this] { Run(); });
}

void TScreenRecorder::Pause() {
  std::lock_guard lock(mutex_);
  if (paused_) return;
  paused_ = true;
  pausedAt_ = TClock::now();
}

void TScreenRecorder::Resume() {
  {
    std::lock_guard lock(mutex_);
    if (!paused_) return;
    paused_ = false;
    // Moving time 0 by the length of the pause makes recorded time go on from where it stood.
    // Paused at 5 s and resumed 3 s later, time 0 moves by 3 s and the next reading starts near 5
    // s.
    timeZero_ += TClock::now() - pausedAt_;
  }
  wake_.notify_all();
}

bool TScreenRecorder::Paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

TScreenRecorder::TClock::time_point TScreenRecorder::TimeZero() const {
  std::lock_guard lock(mutex_);
  return timeZero_;
}

std::string TScreenRecorder::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

// Reads paused_ and timeZero_ without locking; both calls in Run hold mutex_.
int64_t TScreenRecorder::RecordedTimeUs(TClock::time_point now) const {
  // While paused the clock stands at the moment of pausing.
  const TClock::time_point at = paused_ ? pausedAt_ : now;
  return std::chrono::duration_cast<std::chrono::microseconds>(at - timeZero_).count();
}

void TScreenRecorder::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      stopping_ = true;
      // When Stop comes before the thread ever started, the timeline is closed at 0 here, because
      // no Run will do it.
      if (frames_ && !thread_.joinable()) frames_->EndAt(0);
    }
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TScreenRecorder::Run() {
  bool endedByItself = false;
  // Ticks are counted on the recording's own timeline, so a pause neither loses
  // nor crowds frames.
  int64_t tick = 0;
  const int64_t periodUs = std::chrono::duration_cast<std::chrono::microseconds>(period_).count();
  std::unique_lock lock(mutex_);
  int64_t endUs = 0;
  for (;;) {
    const TClock::time_point due = timeZero_ + std::chrono::microseconds(tick * periodUs);
    while (!stopping_ && (paused_ || TClock::now() < due)) {
      if (paused_)
        wake_.wait(lock);
      else
        wake_.wait_until(lock, timeZero_ + std::chrono::microseconds(tick * periodUs));
    }
    const TClock::time_point now = TClock::now();
    endUs = RecordedTimeUs(now);
    if (stopping_) break;
    if (maxDurationUs_ > 0 && endUs >= maxDurationUs_) {
      endUs = maxDurationUs_;
      endedByItself = true;
      break;
    }
    // The grab, the compression and OnPicture all run without the mutex, so Pause, Resume and Stop
    // are not held up by them.
    lock.unlock();
    const int64_t timeUs = endUs;
    bool kept = false;
    try {
      kept = frames_->Offer(source_->Grab(), size_t(source_->Width()), timeUs);
    } catch (const std::bad_alloc&) {
      lock.lock();
      error_ = RecordText::OutOfMemory;
      endedByItself = true;
      break;
    } catch (const std::exception& error) {
      lock.lock();
      error_ = error.what();
      endedByItself = true;
      break;
    }
    ++pictures_;
    if (OnPicture) OnPicture(timeUs, kept);
    lock.lock();
    // A picture that took longer than a frame lets the ticks it overran go: the
    // next picture is taken at the next tick still ahead.
    const int64_t nowUs = RecordedTimeUs(TClock::now());
    // The next tick is the first one at or after now, and at least one ahead. With 33333 µs ticks,
    // at tick 3 and a picture done at 140000 µs, next is 5 and one tick counts as missed.
    const int64_t next = std::max(tick + 1, nowUs / periodUs + (nowUs % periodUs ? 1 : 0));
    missed_ += next - tick - 1;
    tick = next;
  }
  frames_->EndAt(endUs);
  running_ = false;
  lock.unlock();
  // OnEnded is called after the mutex is released, and only when the loop ended without Stop.
  if (endedByItself && OnEnded) OnEnded();
}
