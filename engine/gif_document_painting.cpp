// A document's painters: its painter list, stopping them, and its draw operation.
#include <algorithm>

#include "gif_frame.h"
#include "gif_painter.h"
#include "synchronizer.h"

TGifDocument::TPainterListGuard::~TPainterListGuard() {
  std::lock_guard<std::mutex> lock(document->paintersLock_);
  for (TGifPainter* painter : document->painters_) {
    painter->document_ = nullptr;
    if (painter->ownerReference_ == &document->drawPainter_) painter->ownerReference_ = nullptr;
  }
  document->painters_.clear();
}

void TGifDocument::SetSynchronizer(TSynchronizer* synchronizer) { synchronizer_ = synchronizer; }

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
  if (options & PaintAsync) return painter;  // frees itself when it ends
  // Neither of these throws: errors are captured.
  painter->RunStages();
  painter->FinishPainter();
  std::exception_ptr error = painter->CapturedError();
  delete painter;
  if (error) std::rethrow_exception(error);
  return nullptr;
}

void TGifDocument::StopAllPainters() {
  // Nothing to wait for: each painter that can end, ends now (its OnPlayEnd runs
  // here). Its handlers may stop or end others, so the list is looked at afresh
  // after each.
  for (;;) {
    TGifPainter* next = nullptr;
    {
      std::lock_guard<std::mutex> lock(paintersLock_);
      for (TGifPainter* painter : painters_) {
        if (painter->EndsAtOnce()) {
          next = painter;
          break;
        }
        painter->ending_ = true;
        painter->wake_.Set();
      }
    }
    if (!next) break;
    next->EndNow();
  }
  screenBitmap_.reset();
}

void TGifDocument::StopDrawPainter() {
  TGifPainter* painter;
  {
    std::lock_guard<std::mutex> lock(paintersLock_);
    painter = drawPainter_;
  }
  if (painter) {
    if (painter->EndsAtOnce())
      painter->EndNow();
    else
      painter->StopPainter();
  }
  // The screen bitmap it painted on goes with it.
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
      // Starting paints the first frame; a synchronous painter has composed
      // everything on the screen bitmap by the time it is made.
      if (TGifPainter* painter = CreatePainter(&drawPainter_, *target, paintOptions_, targetRect))
        painter->StartPainter();
      if (direct) return;
    }
  }
  if (screenBitmap_) DrawScreenBitmap(*screenBitmap_, canvas, rect, tile);
}
