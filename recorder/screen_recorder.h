// Records a frame source at a steady frame rate on a thread of its own into
// TRecordedFrames. Each picture carries the time it was asked for; paused time is
// left out of the recording's timeline. An error ends the recording, and what was
// recorded until then stays.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frame_source.h"
#include "recorded_frames.h"

class TScreenRecorder {
public:
  using TClock = std::chrono::steady_clock;

  // fps from 1 to 60 (ERecordError otherwise). maxDurationUs > 0 ends the recording
  // by itself after that much recorded time.
  TScreenRecorder(std::unique_ptr<TFrameSource> source, int fps, int64_t maxDurationUs = 0);
  ~TScreenRecorder();
  TScreenRecorder(const TScreenRecorder&) = delete;
  TScreenRecorder& operator=(const TScreenRecorder&) = delete;

  // Called on the recording thread when the recording ended by itself (duration
  // reached or an error); Stop still has to be called.
  std::function<void()> OnEnded;
  // Called on the recording thread after each picture (kept or not).
  std::function<void(int64_t timeUs, bool kept)> OnPicture;

  void Start();
  void Pause();
  void Resume();
  bool Paused() const;
  // Ends the recording (waiting for the thread) and closes the timeline. Safe to
  // call more than once.
  void Stop();
  bool Running() const { return running_; }

  // Valid once stopped.
  TRecordedFrames& Frames() { return *frames_; }
  std::unique_ptr<TRecordedFrames> TakeFrames() { return std::move(frames_); }
  // The error that ended the recording early, or "".
  std::string Error() const;

  // When the recording's time 0 was (steady clock); pauses shift it later.
  TClock::time_point TimeZero() const;
  // Pictures taken, and ticks let go because a picture took longer than a frame.
  int64_t Pictures() const { return pictures_; }
  int64_t MissedTicks() const { return missed_; }

private:
  void Run();
  int64_t RecordedTimeUs(TClock::time_point now) const;

  std::unique_ptr<TFrameSource> source_;
  std::unique_ptr<TRecordedFrames> frames_;
  std::chrono::nanoseconds period_;
  int64_t maxDurationUs_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false, paused_ = false;
  std::atomic<bool> running_{false};
  TClock::time_point timeZero_, pausedAt_;
  std::string error_;
  std::atomic<int64_t> pictures_{0}, missed_{0};
};
