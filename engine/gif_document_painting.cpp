// A document's painters: its painter list, stopping them, and its draw operation.
#include <algorithm>

#include "gif_frame.h"
#include "gif_painter.h"
#include "painter_signal.h"

TGifDocument::TPainterListGuard::~TPainterListGuard() {
  std::lock_guard<std::mutex> lock(document->paintersLock_);
  for (TGifPainter* painter : document->painters_) {
    painter->document_ = nullptr;
    if (painter->ownerReference_ == &document->drawPainter_) painter->ownerReference_ = nullptr;
  }
  document->painters_.clear();
}

void TGifDocument::SetSynchronizer(TSynchronizer* synchronizer) { synchronizer_ = synchronizer; }

TSynchronizer& TGifDocument::Synchronizer() const {
  return synchronizer_ ? *synchronizer_ : DirectSynchronizer();
}

TGifPainter* TGifDocument::DrawPainter() {
  std::lock_guard<std::mutex> lock(paintersLock_);
  return drawPainter_;
}

int TGifDocument::PainterCount() {
  std::lock_guard<std::mutex> lock(paintersLock_);
  return int(painters_.size());
}

TGifPainter* TGifDocument::CreatePainter(TGifPainter** reference, TCanvas& canvas, TPaintOptions options,
                                         const TRect& rect) {
  if (reference) *reference = nullptr;
  if (Empty() || IsEmptyRect(rect)) return nullptr;
  if (frames_.ItemCount() == 1) options &= TPaintOptions(~(PaintAsync | PaintAnimate));
  auto* painter = new TGifPainter(this, reference, canvas, options, rect);
  if (options & PaintAsync) return painter;  // frees itself when its thread ends
  // Neither of these throws: errors are captured.
  painter->Execute();
  painter->FinishPainter();
  std::exception_ptr error = painter->CapturedError();
  delete painter;
  if (error) std::rethrow_exception(error);
  return nullptr;
}

void TGifDocument::StopAllPainters() {
  for (;;) {
    bool waiting = false;
    {
      std::lock_guard<std::mutex> lock(paintersLock_);
      for (TGifPainter* painter : painters_) {
        painter->StopPainter();
        // A painter whose step is running on this very thread (we are inside its
        // event handler) cannot end before we return.
        if (painter->IsAsync() && !painter->InStepOnThisThread()) waiting = true;
      }
    }
    if (!waiting) break;
    if (!Synchronizer().ProcessPendingMessages()) {
      // Quitting: nobody will run their steps any more. They lose the document.
      std::lock_guard<std::mutex> lock(paintersLock_);
      auto& list = painters_;
      for (TGifPainter* painter : list)
        if (painter->IsAsync()) {
          painter->document_ = nullptr;
          if (painter->ownerReference_ == &drawPainter_) painter->ownerReference_ = nullptr;
        }
      list.erase(std::remove_if(list.begin(), list.end(), [](TGifPainter* p) { return p->IsAsync(); }),
                 list.end());
      drawPainter_ = nullptr;
      break;
    }
    AwaitPainters();
  }
  screenBitmap_.reset();
}

void TGifDocument::StopDrawPainter() {
  for (;;) {
    bool waiting = false;
    {
      std::lock_guard<std::mutex> lock(paintersLock_);
      if (drawPainter_) {
        drawPainter_->StopPainter();
        waiting = drawPainter_->IsAsync() && !drawPainter_->InStepOnThisThread();
      }
    }
    // The screen bitmap it paints on goes next, so it has to be gone first.
    if (!waiting || !Synchronizer().ProcessPendingMessages()) break;
    AwaitPainters();
  }
  screenBitmap_.reset();
}

namespace {
// The screen bitmap onto the rectangle: stretched, or repeated at its own size.
void DrawScreenBitmap(const TBitmap& screen, TCanvas& canvas, const TRect& rect, bool tile) {
  if (!tile) {
    canvas.StretchCopy(rect, screen);
  } else if (!screen.Empty()) {
    for (int top = rect.top; top < rect.bottom; top += screen.Height())
      for (int left = rect.left; left < rect.right; left += screen.Width()) {
        TRect part = IntersectRect(TRect{left, top, left + screen.Width(), top + screen.Height()}, rect);
        canvas.StretchCopy(part, CopyRect(screen, TRect{part.left - left, part.top - top,
                                                        part.right - left, part.bottom - top}));
      }
  }
  canvas.Changed();
}
}  // namespace

void TGifDocument::Draw(TCanvas& canvas, const TRect& rect) {
  if (Empty() || drawing_) return;
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(drawing_);
  const bool tile = paintOptions_ & PaintTile, direct = paintOptions_ & PaintDirect;
  if (frames_.ItemCount() == 1 || !(paintOptions_ & PaintAnimate)) {
    PaintFrame(*frames_.FrameAt(0), canvas, rect, tile, paintOptions_ & PaintTransparent);
    return;
  }
  if (!screenBitmap_ || direct) {
    bool replace;
    {
      std::lock_guard<std::mutex> lock(paintersLock_);
      replace = !drawPainter_ || drawCanvas_ != &canvas || drawRect_ != rect;
    }
    if (!replace) {
      if (direct) return;  // already playing there
    } else {
      StopDrawPainter();
      TCanvas* target = &canvas;
      TRect targetRect = rect;
      if (!direct) {
        // The painter composes on the screen bitmap, starting from what the
        // canvas shows; the canvas gets the bitmap below.
        auto screen = std::make_unique<TBitmap>(Width(), Height(), 24);
        TPaletteHandle palette = Palette();
        if (palette) screen->SetPalette(*palette);
        TBitmap start = canvas.CopyToBitmap(rect);
        targetRect = TRect{0, 0, Width(), Height()};
        auto screenCanvas = std::make_shared<TBitmapCanvas>(*screen);
        screenCanvas->StretchCopy(targetRect, start);
        screen->OnChange = [this](TPersistent*) { NotifyChange(); };
        screenBitmap_ = std::move(screen);
        screenCanvas_ = screenCanvas;
        target = screenCanvas.get();
      }
      drawCanvas_ = &canvas;
      drawRect_ = rect;
      TGifPainter* painter = CreatePainter(&drawPainter_, *target, paintOptions_, targetRect);
      if (painter) {
        painter->StartPainter();
        if (direct) return;
        // Show at least the first frame.
        for (;;) {
          {
            std::lock_guard<std::mutex> lock(paintersLock_);
            if (!drawPainter_ || drawPainter_->HasStarted()) break;
          }
          if (!Synchronizer().ProcessPendingMessages()) break;
          AwaitPainters();
        }
        Synchronizer().ProcessPendingMessages();
        std::this_thread::yield();
      } else if (direct) {
        return;
      }
      // A synchronous painter has composed everything on the screen bitmap by now.
    }
  }
  if (screenBitmap_) DrawScreenBitmap(*screenBitmap_, canvas, rect, tile);
}
