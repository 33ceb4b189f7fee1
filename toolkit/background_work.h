// Long work off the user-interface thread. The job runs on a worker thread with a
// progress value and a stop flag; the user-interface thread meanwhile shows the
// progress with a Cancel button and lets no input reach any other window. On Cancel
// the job is told to stop, and Run returns as soon as it has (the engine looks at the
// flag at least once per frame). The job works on a copy or builds a new result; the
// caller puts the result in place only when Run says the job completed, so a
// cancelled job leaves everything as it was.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "gif_document.h"
#include "gif_types.h"

class QWidget;

// What the job sees of its run.
class TWorkControl {
public:
  TWorkControl();
  // 0 .. 100, shown on the bar.
  void SetPercent(int percent) { percent_ = percent; }
  int Percent() const { return percent_; }
  bool Stopping() const { return stop_->load(); }
  // Throws EAbort once a stop was asked for.
  void CheckStop() const;
  // For the documents the job works on (TGifDocument::SetStopFlag).
  TGifDocument::TStopFlag StopFlag() const { return stop_; }
  // An engine progress event: its percent goes to the bar, and it ends the job with
  // EAbort once a stop was asked for.
  TProgressEvent ProgressEvent();
  // Runs the call on the user-interface thread soon, without waiting for it (to show
  // frames as they come); calls not yet run when the work ends are dropped.
  void Post(std::function<void()> call);

  // The user-interface side.
  void RequestStop() { *stop_ = true; }

private:
  friend class TBackgroundWork;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::atomic<int> percent_{0};
  std::function<void(std::function<void()>)> post_;
};

enum class TWorkResult { Completed, Cancelled };

class TBackgroundWork {
public:
  using TJob = std::function<void(TWorkControl&)>;
  // Runs the job and returns once it has ended: Completed, or Cancelled when the user
  // pressed Cancel (whatever the job got to). An error the job throws is thrown here
  // again. The progress window ("BackgroundWorkForm":
  // the text, a bar and "Cancel") appears when the job takes longer than a moment;
  // until then no input is taken at all. Not re-entrant: while a job runs, Busy() is
  // true and a second Run throws.
  static TWorkResult Run(QWidget* parent, const QString& text, const TJob& job);
  static bool Busy();
  // How long a job runs before its progress window appears (milliseconds).
  static constexpr int ShowDelayMs = 300;
  // For tests of the commands that run jobs: runs on the worker before every job
  // (to hold it until Cancel, say); none when empty.
  static void SetPreludeForTests(TJob prelude);
};

// Runs work on a document of its own (a copy, or one being made) as a background job:
// the document reports its progress to the bar and stops when Cancel is pressed; both
// hooks are gone again when this returns.
TWorkResult RunOnDocument(TGifDocument& document, const QString& text, const TBackgroundWork::TJob& work);
