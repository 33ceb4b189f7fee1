// Playing a document: the painter steps through the frames with their delays,
// composes them by their disposal methods onto a canvas, honours the looping
// extension and reports each step through events.
//
// An asynchronous painter (PaintAsync) is a step function: it paints a frame, works
// out when the next one is due on its clock, and asks the document's TSynchronizer to
// call Advance then. Everything it does runs on the thread that drives it (the
// user-interface thread in the studio); no thread of its own, nothing to wait for
// when it is stopped. A synchronous painter plays the whole animation inside
// CreatePainter (or Draw) on the caller's thread, waiting between frames.
//
// Disposal values 4 to 7 (reserved in GIF89a) are composed as keep: the frame stays
// and the next one is drawn over it, which is what a file's author most likely meant
// and what a player ignoring the field would show.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "bitmap.h"
#include "canvas.h"
#include "gif_document.h"
#include "gif_types.h"
#include "synchronizer.h"

// Timing, in delay units of 1/100 s; a unit lasts 12 ms when playing.
inline constexpr int DelayUnitMs = 12;
inline constexpr int DefaultFrameDelay = 10;
inline constexpr int MinimumFrameDelay = 3;
inline constexpr int MaximumFrameDelay = 1000;
// A painter this late (milliseconds) gives up catching up and keeps its pace from now.
inline constexpr int MaximumLatenessMs = 1000;

// An auto-reset event: Set wakes one wait (or the next one), then clears itself.
class TWakeEvent {
public:
  void Set();
  // Waits at most ms milliseconds (endless when ms < 0); true when the event woke it.
  bool WaitFor(int64_t ms);

private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
};

// Time as a painter sees it. Only a synchronous painter waits on it; an asynchronous
// one reads the time and leaves the waiting to its synchronizer.
class TPainterClock {
public:
  virtual ~TPainterClock() = default;
  virtual int64_t NowMs() = 0;
  // Waits ms milliseconds (endless when ms < 0) or until the event is set; true when
  // the event ended the wait.
  virtual bool Wait(TWakeEvent& wake, int64_t ms) = 0;
};

// The steady clock and real waits: what documents use unless told otherwise.
class TSteadyPainterClock : public TPainterClock {
public:
  int64_t NowMs() override;
  bool Wait(TWakeEvent& wake, int64_t ms) override;
};
TPainterClock& SteadyPainterClock();

// Time that passes only by waiting: a wait returns at once and moves the clock on by
// its length, so an animation renders at full speed while the painter computes the
// same waits as when playing. An endless wait still blocks until the event is set.
class TVirtualPainterClock : public TPainterClock {
public:
  int64_t NowMs() override { return now_; }
  bool Wait(TWakeEvent& wake, int64_t ms) override;
  void Advance(int64_t ms) { now_ += ms; }

private:
  std::atomic<int64_t> now_{0};
};

using TPainterEvent = TGifDocument::TPainterEvent;

class TGifPainter {
public:
  TGifPainter(const TGifPainter&) = delete;
  TGifPainter& operator=(const TGifPainter&) = delete;

  // Starts an asynchronous painter: its first frame is painted before this returns,
  // the rest follows as the synchronizer calls Advance. A painter that ends at once
  // (an error, a stop from a handler) is gone when this returns: its reference
  // variable says so. Nothing for a synchronous one.
  void StartPainter();
  // Asks the painter to end: it paints nothing more and ends at its next step, which
  // is asked for at once. The document's StopAllPainters and StopDrawPainter end
  // painters before they return.
  void StopPainter();
  bool Ending() const { return ending_; }
  // Runs the steps that are due on the painter's clock: at most one frame is painted,
  // then the synchronizer is asked for the next step. Only the synchronizer calls it,
  // on the thread that made the painter; the painter may end and be freed inside.
  // A call while one of the painter's own steps is running (a modal box shown from an
  // event handler) does nothing: the running step asks for the next.
  void Advance();

  TGifDocument* Document() const { return document_; }
  TCanvas& Canvas() const { return *canvas_; }
  const TRect& Rect() const { return rect_; }
  TPaintOptions Options() const { return options_; }
  bool IsAsync() const { return options_ & PaintAsync; }
  int PlaybackSpeed() const { return speed_; }
  TThreadPriority Priority() const { return priority_; }

  // The frame being shown; -1 outside painting. An OnFramePainted handler may set it
  // to choose the next frame.
  int ActiveFrame() const { return activeFrame_; }
  void SetActiveFrame(int index) { activeFrame_ = index; }
  int CurrentDisposal() const { return currentDisposal_; }
  int PreviousDisposal() const { return previousDisposal_; }
  bool HasStarted() const { return hasStarted_; }
  // The wait in milliseconds computed before the active frame (0 when none; -1 for
  // an endless one); the delay in units chosen after it.
  int64_t FrameWaitMs() const { return frameWait_; }
  int NextDelay() const { return nextDelay_; }
  // The passes begun so far (1 during the first).
  int PassCount() const { return passes_; }
  TColor BackgroundColor() const { return background_; }

  const TBitmap* ComposedBuffer() const { return composed_.get(); }
  const TBitmap* ScratchBuffer() const { return scratch_.get(); }
  const TBitmap* SavedBackground() const { return saved_.get(); }

  // The error that ended painting, if any.
  std::exception_ptr CapturedError() const { return capturedError_; }

  TPainterEvent OnPlayStart, OnFramePaint, OnFramePainted, OnPassStart, OnPlayEnd;

private:
  friend class TGifDocument;

  // Where the painter is in its play; Advance runs from one to the next until it
  // must wait for a frame's time or has ended.
  enum class TStage { Begin, PassBegin, FrameBegin, Waiting, Paint, PassEnd, End, Finished };

  TGifPainter(TGifDocument* document, TGifPainter** reference, TCanvas& canvas,
              TPaintOptions options, const TRect& rect);
  ~TGifPainter();

  void MakeBuffers();
  // Runs stages until the painter waits (asynchronous) or has ended; errors end it.
  void RunStages();
  // One stage; false when the painter is to wait for its frame's time.
  bool RunStage(bool& paintedOne);
  // After steps that ran outside Advance or inside it: frees an ended painter, or
  // asks the synchronizer for the next step.
  void AfterSteps();
  // Ends the painter now (from the document: not during one of its own steps).
  void EndNow();
  // Whether it can end here and now: an asynchronous painter outside its own steps. A
  // synchronous one, or one whose event handler runs further up this very stack, can
  // only be told to end; it does before painting again.
  bool EndsAtOnce() const { return IsAsync() && !stepping_; }
  bool FrameReady();
  // Works out the wait before the active frame, delay units after the last one.
  void PlanWait(int delay);
  void WaitSynchronously();
  void PaintStep(int& delay);
  void PrefetchFrame();
  void PaintActiveFrame(TGifFrame& frame);
  void PaintWithDisposal(TGifFrame& frame);
  void ClearFrameArea(TGifFrame& frame);
  void FinishPainter();
  void Fire(const TPainterEvent& event);

  TGifDocument* document_;
  TGifPainter** ownerReference_;
  TCanvas* canvas_;
  TRect rect_;
  TPaintOptions options_;
  int speed_;
  TThreadPriority priority_;
  TColor background_ = clWindow;
  TSynchronizer* synchronizer_;
  TPainterClock* clock_;

  std::atomic<bool> ending_{false};
  bool started_ = false;
  // Inside one of its own steps (an event handler may be running).
  bool stepping_ = false;
  bool hasStarted_ = false;
  TWakeEvent wake_;
  TStage stage_ = TStage::Begin;

  std::atomic<int> activeFrame_{-1};
  int currentDisposal_ = DisposalKeep;
  int previousDisposal_ = DisposalKeep;
  int loopsLeft_ = 1;
  int loopStart_ = 0;
  bool loopSeen_ = false;
  int passes_ = 0;
  int paintedInPass_ = 0;
  // Delay units after the frame shown last (0 before the first of an asynchronous one).
  int delay_ = 0;
  // When the next frame is due, on the painter's clock (milliseconds).
  double due_ = 0;
  // When the active frame is to be painted (-1: only a stop ends the wait).
  int64_t wakeAt_ = 0;
  int64_t frameWait_ = 0;
  int nextDelay_ = 0;

  std::unique_ptr<TBitmap> composed_, scratch_, saved_;
  std::exception_ptr capturedError_;
};

// The frame's rectangle on the logical screen mapped onto the target rectangle.
TRect MapToTarget(const TGifFrame& frame, const TRect& rect);
// Paints the frame onto the canvas rectangle: stretched to its mapped place, or with
// tile at its natural size in every screen-sized tile. With transparent its
// transparent pixels are left alone. Nothing outside rect is painted.
void PaintFrame(TGifFrame& frame, TCanvas& canvas, const TRect& rect, bool tile, bool transparent);
// Paints source stretched onto dest where the 1-bit mask is 0, inside clip.
void BlitTransparent(TCanvas& canvas, const TRect& dest, const TBitmap& source,
                     const TBitmap& mask, const TRect& clip);
