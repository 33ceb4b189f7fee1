// Playing a document: the painters and how they paint a frame.
#include "gif_painter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "gif_extension.h"
#include "gif_frame.h"
#include "synchronizer.h"

namespace {
// a * b / c rounded to the nearest integer (c > 0).
int MulDivRound(int64_t a, int64_t b, int64_t c) {
  int64_t n = a * b;
  return int(n >= 0 ? (2 * n + c) / (2 * c) : -((-2 * n + c) / (2 * c)));
}

// Restore-to-previous composes differently after a frame that left its picture in
// the buffers (unspecified, keep, and the reserved values 4 to 7, which are kept)
// than after one that disposed of it.
bool DisposedOf(int disposal) { return disposal == DisposalBackground || disposal == DisposalPrevious; }

// The frame's rectangle in every screen-sized tile of area, from its top-left corner.
std::vector<TRect> TileAreas(const TGifFrame& frame, const TRect& area, int screenWidth, int screenHeight) {
  std::vector<TRect> tiles;
  if (screenWidth <= 0 || screenHeight <= 0) return tiles;
  for (int top = area.top; top < area.bottom; top += screenHeight)
    for (int left = area.left; left < area.right; left += screenWidth)
      tiles.push_back(TRect{left + frame.FrameLeft(), top + frame.FrameTop(),
                            left + frame.FrameLeft() + frame.FrameWidth(),
                            top + frame.FrameTop() + frame.FrameHeight()});
  return tiles;
}
}  // namespace

// Wake event and clocks

void TWakeEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    set_ = true;
  }
  changed_.notify_all();
}

bool TWakeEvent::WaitFor(int64_t ms) {
  std::unique_lock<std::mutex> lock(lock_);
  if (ms < 0)
    changed_.wait(lock, [this] { return set_; });
  else if (!changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; }))
    return false;
  set_ = false;
  return true;
}

int64_t TSteadyPainterClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TSteadyPainterClock::Wait(TWakeEvent& wake, int64_t ms) { return wake.WaitFor(ms); }

TPainterClock& SteadyPainterClock() {
  static TSteadyPainterClock clock;
  return clock;
}

bool TVirtualPainterClock::Wait(TWakeEvent& wake, int64_t ms) {
  if (ms < 0) return wake.WaitFor(-1);
  if (wake.WaitFor(0)) return true;
  now_ += ms;
  return false;
}

// Painting a frame

TRect MapToTarget(const TGifFrame& frame, const TRect& rect) {
  const TGifDocument* document = frame.OwnerDocument();
  int screenWidth = std::max(1, document->Width()), screenHeight = std::max(1, document->Height());
  return TRect{rect.left + MulDivRound(frame.FrameLeft(), rect.Width(), screenWidth),
               rect.top + MulDivRound(frame.FrameTop(), rect.Height(), screenHeight),
               rect.left + MulDivRound(frame.FrameLeft() + frame.FrameWidth(), rect.Width(), screenWidth),
               rect.top + MulDivRound(frame.FrameTop() + frame.FrameHeight(), rect.Height(), screenHeight)};
}

void BlitTransparent(TCanvas& canvas, const TRect& dest, const TBitmap& source, const TBitmap& mask,
                     const TRect& clip) {
  canvas.StretchDraw(dest, source, &mask, clip);
}

void PaintFrame(TGifFrame& frame, TCanvas& canvas, const TRect& rect, bool tile, bool transparent) {
  // The mask first: making it may make the bitmap again.
  const TBitmap* mask = transparent && frame.HasTransparency() ? frame.FrameMask() : nullptr;
  const TBitmap* bitmap = frame.FrameBitmap();
  if (!bitmap) return;
  auto paint = [&](const TRect& dest) {
    if (mask)
      BlitTransparent(canvas, dest, *bitmap, *mask, rect);
    else
      canvas.StretchDraw(dest, *bitmap, nullptr, rect);
  };
  if (tile) {
    const TGifDocument* document = frame.OwnerDocument();
    for (const TRect& dest : TileAreas(frame, rect, document->Width(), document->Height())) paint(dest);
  } else {
    paint(MapToTarget(frame, rect));
  }
  canvas.Changed();
}

// The painter

TGifPainter::TGifPainter(TGifDocument* document, TGifPainter** reference, TCanvas& canvas,
                         TPaintOptions options, const TRect& rect)
    : document_(document),
      ownerReference_(reference),
      canvas_(&canvas),
      rect_(rect),
      options_(options),
      speed_(document->PlaybackSpeed),
      priority_(document->PainterPriority),
      synchronizer_(document->Synchronizer()),
      clock_(document->painterClock_ ? document->painterClock_ : &SteadyPainterClock()) {
  if (document->BackdropColor != clNone)
    background_ = document->BackdropColor;
  else if (document->ScreenColorMap().ColorCount() == 0)
    background_ = clWindow;
  else
    background_ = document->ScreenBackgroundColor();
  OnPlayStart = document->OnPlayStart;
  OnFramePaint = document->OnFramePaint;
  OnFramePainted = document->OnFramePainted;
  OnPassStart = document->OnPassStart;
  OnPlayEnd = document->OnPlayEnd;
  MakeBuffers();
  std::lock_guard<std::mutex> lock(document->paintersLock_);
  document->painters_.push_back(this);
  if (reference) *reference = this;
}

TGifPainter::~TGifPainter() = default;

void TGifPainter::MakeBuffers() {
  bool used[8] = {};
  for (const auto& frame : document_->FrameItems())
    for (const auto& extension : frame->FrameExtensions())
      if (auto* control = dynamic_cast<const TGifGraphicControlExtension*>(extension.get()))
        used[control->DisposalMode() & 7] = true;
  if (options_ & PaintClearOnLoop) used[DisposalBackground] = true;
  if (!used[DisposalBackground] && !used[DisposalPrevious]) return;  // straight onto the target
  TBitmap start = canvas_->CopyToBitmap(rect_);
  if (used[DisposalBackground] && (options_ & PaintTransparent)) saved_ = std::make_unique<TBitmap>(start);
  composed_ = std::make_unique<TBitmap>(std::move(start));
  scratch_ = std::make_unique<TBitmap>(rect_.Width(), rect_.Height(), 24);
}

void TGifPainter::StartPainter() {
  if (!IsAsync() || started_) return;
  started_ = true;
  Advance();
}

void TGifPainter::StopPainter() {
  ending_ = true;
  wake_.Set();
  // Outside its own steps the painter ends at its next one, which is due now.
  if (IsAsync() && started_ && !stepping_ && stage_ != TStage::Finished && synchronizer_)
    synchronizer_->Schedule(*this, 0);
}

void TGifPainter::Advance() {
  if (stepping_ || stage_ == TStage::Finished) return;
  stepping_ = true;
  RunStages();
  stepping_ = false;
  AfterSteps();
}

void TGifPainter::EndNow() {
  ending_ = true;
  stepping_ = true;
  RunStages();
  stepping_ = false;
  AfterSteps();
}

void TGifPainter::AfterSteps() {
  if (stage_ == TStage::Finished) {
    FinishPainter();
    delete this;
    return;
  }
  if (!synchronizer_) return;  // nobody drives it: it holds its frame until stopped
  if (ending_) {
    synchronizer_->Schedule(*this, 0);
  } else if (stage_ == TStage::Waiting) {
    synchronizer_->Schedule(*this, wakeAt_ < 0 ? -1 : std::max<int64_t>(0, wakeAt_ - clock_->NowMs()));
  } else {
    synchronizer_->Schedule(*this, 0);
  }
}

void TGifPainter::Fire(const TPainterEvent& event) {
  if (event) event(*this);
}

void TGifPainter::RunStages() {
  bool paintedOne = false;
  while (stage_ != TStage::Finished) {
    try {
      if (!RunStage(paintedOne)) return;
    } catch (...) {
      if (stage_ == TStage::End) {
        // The end's own handler failed: the first error is the one kept.
        if (!capturedError_) capturedError_ = std::current_exception();
        stage_ = TStage::Finished;
      } else {
        capturedError_ = std::current_exception();
        stage_ = TStage::End;
      }
    }
  }
}

bool TGifPainter::RunStage(bool& paintedOne) {
  const bool animate = options_ & PaintAnimate;
  // A painter asked to end goes straight to its end (a painter stopped before it
  // started still announces its start, as every play does).
  if (ending_ && stage_ != TStage::Begin && stage_ != TStage::End) stage_ = TStage::End;
  switch (stage_) {
    case TStage::Begin:
      activeFrame_ = 0;
      stage_ = TStage::PassBegin;
      Fire(OnPlayStart);
      hasStarted_ = false;
      loopsLeft_ = 1;
      loopStart_ = 0;
      loopSeen_ = false;
      delay_ = IsAsync() ? 0 : 1;
      previousDisposal_ = DisposalKeep;
      due_ = double(clock_->NowMs());
      return true;
    case TStage::PassBegin:
      if (loopsLeft_ == 0 && !(options_ & PaintLoopForever)) {
        stage_ = TStage::End;
        return true;
      }
      activeFrame_ = loopStart_;
      ++passes_;
      paintedInPass_ = 0;
      stage_ = TStage::FrameBegin;
      if (hasStarted_) Fire(OnPassStart);
      return true;
    case TStage::FrameBegin:
      if (!FrameReady()) {
        stage_ = TStage::PassEnd;
        return true;
      }
      PlanWait(delay_);
      stage_ = TStage::Waiting;
      return true;
    case TStage::Waiting:
      if (IsAsync()) {
        // One frame per call: the thread that drives the painter gets a turn between
        // frames even when they are overdue.
        if (paintedOne || wakeAt_ < 0 || clock_->NowMs() < wakeAt_) return false;
      } else {
        WaitSynchronously();
      }
      stage_ = TStage::Paint;
      return true;
    case TStage::Paint: {
      Fire(OnFramePaint);
      if (ending_) return true;
      PaintStep(delay_);
      if (ending_) return true;
      paintedOne = true;
      ++paintedInPass_;
      const int shown = activeFrame_;
      stage_ = animate ? TStage::FrameBegin : TStage::PassEnd;
      Fire(OnFramePainted);
      if (activeFrame_ == shown) ++activeFrame_;
      return true;
    }
    case TStage::PassEnd:
      if (loopsLeft_ > 0) --loopsLeft_;
      // A pass that shows nothing would repeat at once for ever.
      stage_ = animate && (options_ & PaintLoop) && paintedInPass_ > 0 ? TStage::PassBegin : TStage::End;
      return true;
    case TStage::End:
      activeFrame_ = -1;
      stage_ = TStage::Finished;
      Fire(OnPlayEnd);
      return true;
    case TStage::Finished:
      return true;
  }
  return true;
}

bool TGifPainter::FrameReady() {
  TGifDocument* document = document_;
  const int index = activeFrame_;
  return !Ending() && document && index >= 0 && index < document->FrameItems().ItemCount() &&
         !document->FrameItems().FrameAt(index)->IsBlank();
}

void TGifPainter::PlanWait(int delay) {
  frameWait_ = 0;
  if (delay < 1) {
    // The first frame of an asynchronous painter: shown at once, and the time every
    // later frame is due counts from here.
    due_ = double(clock_->NowMs());
    wakeAt_ = int64_t(due_);
    return;
  }
  PrefetchFrame();
  const int64_t now = clock_->NowMs();
  int64_t wait = 0;
  if (speed_ < 0) {
    wait = 0;  // as fast as it goes
  } else if (speed_ == 0) {
    // Held: until stopped, or for the longest delay when the caller's thread is ours.
    wait = IsAsync() ? -1 : int64_t(MaximumFrameDelay) * DelayUnitMs;
  } else {
    // Each frame is due at the time the playing started plus the delays before it, so
    // the time painting takes never adds up into a slower animation.
    due_ += double(int64_t(delay) * DelayUnitMs) * 100.0 / speed_;
    // After a stall (a busy window, a suspended machine) the pace starts afresh
    // rather than racing through the frames it missed.
    if (double(now) - due_ > MaximumLatenessMs) due_ = double(now);
    wait = std::max<int64_t>(0, std::llround(due_ - double(now)));
  }
  frameWait_ = wait;
  wakeAt_ = wait < 0 ? -1 : now + wait;
}

void TGifPainter::WaitSynchronously() {
  if (delay_ < 1 || speed_ < 0) return;
  // On the caller's thread, which is all ours until the animation is over; a handler
  // that stops the painter ends the wait.
  int64_t left = std::max<int64_t>(frameWait_, 1);
  while (left > 0 && !Ending()) {
    const int64_t started = clock_->NowMs();
    clock_->Wait(wake_, std::min<int64_t>(left, 100));
    left -= clock_->NowMs() - started;
  }
}

void TGifPainter::PrefetchFrame() {
  TGifDocument* document = document_;
  int index = activeFrame_;
  if (!document || Ending() || index < 0 || index >= document->FrameItems().ItemCount()) return;
  TGifFrame* frame = document->FrameItems().FrameAt(index);
  if (frame->IsBlank() || frame->IsBitmapCached()) return;
  frame->FrameBitmap();
}

void TGifPainter::PaintStep(int& delay) {
  TGifDocument* document = document_;
  int index = activeFrame_;
  if (!document || Ending() || index < 0 || index >= document->FrameItems().ItemCount()) {
    ending_ = true;
    return;
  }
  TGifFrame& frame = *document->FrameItems().FrameAt(index);
  if (frame.IsBlank()) {
    ending_ = true;
    return;
  }
  currentDisposal_ = DisposalKeep;
  for (const auto& extension : frame.FrameExtensions()) {
    if (auto* loop = dynamic_cast<const TGifLoopExtension*>(extension.get())) {
      if (loopSeen_) continue;
      loopSeen_ = true;
      // The count is the repeats after the first play, as browsers and every other
      // viewer read it and as the option grid, the wizard and the extensions explorer
      // show it: a count of 2 plays three times.
      if ((loop->LoopCount == 0 || (options_ & PaintLoopForever)) && IsAsync())
        loopsLeft_ = -1;
      else
        loopsLeft_ = loop->LoopCount == 0 ? 1 : loop->LoopCount + 1;
      loopStart_ = index;
    } else if (auto* control = dynamic_cast<const TGifGraphicControlExtension*>(extension.get())) {
      currentDisposal_ = control->DisposalMode();
    }
  }
  if (composed_)
    PaintWithDisposal(frame);
  else
    PaintActiveFrame(frame);
  previousDisposal_ = currentDisposal_;
  int next = DefaultFrameDelay;
  if (const TGifGraphicControlExtension* control = frame.ControlExtension(); control && control->DelayHundredths() != 0) {
    next = std::max(control->DelayHundredths(), MinimumFrameDelay);
    if (!IsAsync()) next = std::min(next, MaximumFrameDelay);
  }
  nextDelay_ = next;
  delay = next;
}

void TGifPainter::PaintActiveFrame(TGifFrame& frame) {
  PaintFrame(frame, *canvas_, rect_, options_ & PaintTile, options_ & PaintTransparent);
  hasStarted_ = true;
}

void TGifPainter::PaintWithDisposal(TGifFrame& frame) {
  if ((options_ & PaintValidateCanvas) && !canvas_->IsValid()) {
    ending_ = true;
    return;
  }
  const bool tile = options_ & PaintTile, transparent = options_ & PaintTransparent;
  if ((options_ & PaintClearOnLoop) && activeFrame_ == 0) ClearFrameArea(frame);
  if (currentDisposal_ == DisposalPrevious && !DisposedOf(previousDisposal_)) {
    // The buffers hold the picture before this frame: paint it on the target only.
    PaintFrame(frame, *canvas_, rect_, tile, transparent);
  } else {
    TBitmap* surface = composed_.get();
    if (currentDisposal_ == DisposalPrevious) {
      *scratch_ = *composed_;
      surface = scratch_.get();
    }
    TBitmapCanvas surfaceCanvas(*surface);
    PaintFrame(frame, surfaceCanvas, TRect{0, 0, rect_.Width(), rect_.Height()}, tile, transparent);
    canvas_->StretchCopy(rect_, *surface);
    if (currentDisposal_ == DisposalBackground) ClearFrameArea(frame);
    // Last: the notice may run code that stops this painter and frees the target.
    canvas_->Changed();
  }
  hasStarted_ = true;
}

void TGifPainter::ClearFrameArea(TGifFrame& frame) {
  const TRect buffer{0, 0, rect_.Width(), rect_.Height()};
  const TGifDocument* document = document_;
  const bool tile = options_ & PaintTile;
  TBitmapCanvas composed(*composed_);
  if ((options_ & PaintTransparent) && saved_) {
    std::vector<TRect> areas = tile ? TileAreas(frame, buffer, document->Width(), document->Height())
                                    : std::vector<TRect>{MapToTarget(frame, buffer)};
    for (const TRect& area : areas) {
      TRect inside = IntersectRect(area, buffer);
      if (!IsEmptyRect(inside)) composed.StretchCopy(inside, CopyRect(*saved_, inside));
    }
    return;
  }
  // Tiles hold the frame at its natural size, so its area is cleared in each of them;
  // a frame covering the whole screen clears the whole buffer.
  std::vector<TRect> areas;
  if (tile && (frame.FrameWidth() != document->Width() || frame.FrameHeight() != document->Height()))
    areas = TileAreas(frame, buffer, document->Width(), document->Height());
  else
    areas = {MapToTarget(frame, buffer)};
  for (const TRect& area : areas) composed.FillRect(area, background_);
}

void TGifPainter::FinishPainter() {
  if (TGifDocument* document = document_) {
    std::lock_guard<std::mutex> lock(document->paintersLock_);
    if (ownerReference_ && *ownerReference_ == this) *ownerReference_ = nullptr;
    auto& list = document->painters_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    document_ = nullptr;
  } else if (ownerReference_ && *ownerReference_ == this) {
    *ownerReference_ = nullptr;
  }
  if (IsAsync() && synchronizer_) synchronizer_->Cancel(*this);
  composed_.reset();
  scratch_.reset();
  saved_.reset();
}

// The document's side
