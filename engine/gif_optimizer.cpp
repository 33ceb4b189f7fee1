// The optimizer's frame steps (cleanup, merge of unchanged pixels, crop) and the
// order all steps run in. Keeping the smaller of each frame is in
// gif_frame_fallback.cpp, the colour-map steps in gif_color_map_optimizer.cpp and
// gif_code_size_order.cpp.
#include "gif_optimizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "frame_control.h"
#include "gif_errors.h"
#include "gif_optimizer_steps.h"

namespace optimizer_steps {

// The frame's transparent index when it names an entry of its colour map, else -1.
// Sorting a map drops unused entries, so an index no pixel shows may point past it.
int UsableTransparentIndex(TGifFrame& frame) {
  int t = frame.TransparentIndex();
  return t >= 0 && t < frame.EffectiveColorMap().ColorCount() ? t : -1;
}

// The bytes the frame takes in a file: its blocks, descriptor, local table and pixels.
size_t CodedSize(TGifFrame& frame) {
  TMemoryStream stream;
  frame.SaveToStream(stream);
  return size_t(stream.Size());
}

int DisposalOf(const TGifFrame& frame) {
  const TGifGraphicControlExtension* gce = frame.ControlExtension();
  return gce ? gce->DisposalMode() : DisposalUnspecified;
}

// After a frame with one of these disposals the screen no longer shows it.
bool LeavesScreenChanged(int disposal) {
  return disposal == DisposalBackground || disposal == DisposalPrevious;
}

bool ShowsIndex(const TGifFrame& frame, int index) {
  const uint8_t* p = frame.PixelData();
  return p && std::memchr(p, index, frame.PixelDataSize()) != nullptr;
}

// New bounds for a frame that only shrinks. A frame read from a file may stick out of
// the logical screen; the screen must keep its size, or every frame would be shown on
// a different canvas.
void ShrinkFrameBounds(TGifFrame& frame, int left, int top, int width, int height) {
  TGifDocument* document = frame.OwnerDocument();
  if (!document || (left + width <= document->Width() && top + height <= document->Height())) {
    frame.SetFrameBounds(left, top, width, height);
    return;
  }
  struct KeepScreen {
    TGifDocument& document;
    int width, height;
    TWarningEvent warnings;
    ~KeepScreen() {
      document.ScreenHeader().SetScreenSize(width, height);
      document.OnWarningMessage = std::move(warnings);
    }
  } keep{*document, document->Width(), document->Height(), std::move(document->OnWarningMessage)};
  document->OnWarningMessage = nullptr;
  frame.SetFrameBounds(left, top, width, height);
}

}  // namespace optimizer_steps

using namespace optimizer_steps;

namespace {

// --- Small helpers ------------------------------------------------------------------

bool Contains(const TRect& outer, const TRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// --- Cleanup ------------------------------------------------------------------------

void DropUnusedTransparency(TGifDocument& document, TOptimizeProgress& progress) {
  for (const auto& frame : document.FrameItems()) {
    progress.Done();
    TGifGraphicControlExtension* gce = frame->ControlExtension();
    if (!frame->HasTransparency() || !gce) continue;
    if (ShowsIndex(*frame, gce->TransparentIndex())) continue;
    gce->SetTransparencyOn(false);
    frame->DiscardFrameMask();
    progress.FrameChanged();
  }
}

void DropCoveredDisposals(TGifDocument& document, TOptimizeProgress& progress) {
  TGifFrameList& frames = document.FrameItems();
  for (int i = 0; i + 1 < frames.ItemCount(); ++i) {
    progress.Done();
    TGifFrame* frame = frames.FrameAt(i);
    TGifFrame* next = frames.FrameAt(i + 1);
    TGifGraphicControlExtension* gce = frame->ControlExtension();
    if (frame->IsBlank() || !gce || !LeavesScreenChanged(gce->DisposalMode())) continue;
    if (next->HasTransparency() || next->IsBlank()) continue;
    if (!Contains(next->FrameRect(), frame->FrameRect())) continue;
    // A next frame that restores the screen after itself brings back what this
    // frame's disposal left, so that disposal still matters.
    if (DisposalOf(*next) == DisposalPrevious) continue;
    gce->SetDisposalMode(DisposalUnspecified);
    progress.FrameChanged();
  }
}

// The first looping extension of the document, when the first frame has none.
TGifLoopExtension* StrayLoopExtension(TGifDocument& document) {
  TGifFrameList& frames = document.FrameItems();
  for (const auto& ext : frames.FrameAt(0)->FrameExtensions())
    if (dynamic_cast<TGifLoopExtension*>(ext.get())) return nullptr;
  for (int i = 1; i < frames.ItemCount(); ++i)
    for (const auto& ext : frames.FrameAt(i)->FrameExtensions())
      if (auto* loop = dynamic_cast<TGifLoopExtension*>(ext.get())) return loop;
  return nullptr;
}

// A control block that changes nothing a frame without one would do: no delay, no
// transparency, no wait, the picture left as it is.
bool IsPlainControl(const TGifGraphicControlExtension& gce) {
  const int disposal = gce.DisposalMode();
  return gce.DelayHundredths() == 0 && !gce.TransparencyOn() && !gce.WaitsForInput() &&
         (disposal == DisposalUnspecified || disposal == DisposalKeep);
}

// Some decoders give a frame without a control block the delay, disposal and
// transparency of the last block before it: a plain block may only go when that one
// is plain too (or there is none).
bool PlainControlCarriedTo(TGifFrameList& frames, int index) {
  for (int j = index - 1; j >= 0; --j)
    if (const TGifGraphicControlExtension* gce = frames.FrameAt(j)->ControlExtension()) return IsPlainControl(*gce);
  return true;
}

void RemoveNeedlessBlocks(TGifDocument& document, TOptimizeProgress& progress) {
  TGifFrameList& frames = document.FrameItems();
  int count = frames.ItemCount();
  bool oneFrame = count == 1;
  if (!oneFrame) {
    // Viewers loop on a looping block wherever it stands; only the first frame's is
    // kept below, so a stray one moves there first.
    if (TGifLoopExtension* stray = StrayLoopExtension(document)) {
      TGifFrame* first = frames.FrameAt(0);
      auto loop = std::make_unique<TGifLoopExtension>(first);
      loop->LoopCount = stray->LoopCount;
      loop->BufferBytes = stray->BufferBytes;
      int at = first->FrameExtensions().AppendItem(std::move(loop));
      first->FrameExtensions().MoveItem(at, 0);
    }
  }
  for (int i = count - 1; i >= 0; --i) {
    progress.Done();
    TGifFrame* frame = frames.FrameAt(i);
    TGifExtensionList& extensions = frame->FrameExtensions();
    bool changed = false;
    bool keptLoop = false;
    for (int e = 0; e < extensions.ItemCount();) {
      TGifExtension* ext = extensions.ItemAt(e);
      bool drop = dynamic_cast<TGifCommentExtension*>(ext) || dynamic_cast<TGifTextExtension*>(ext) ||
                  dynamic_cast<TGifUnknownAppExtension*>(ext);
      if (dynamic_cast<TGifLoopExtension*>(ext)) {
        drop = keptLoop || oneFrame || i != 0;
        keptLoop = true;
      }
      if (drop) {
        extensions.Remove(ext);
        changed = true;
      } else {
        ++e;
      }
    }
    if (TGifGraphicControlExtension* gce = frame->ControlExtension()) {
      // A single picture has no delay or disposal that matters.
      const bool needless = oneFrame ? !gce->TransparencyOn() && !gce->WaitsForInput()
                                     : IsPlainControl(*gce) && PlainControlCarriedTo(frames, i);
      if (needless) {
        extensions.Remove(gce);
        changed = true;
      }
    }
    if (frame->IsBlank() && extensions.ItemCount() == 0) {
      frames.Remove(frame);
      changed = true;
    }
    if (changed) progress.FrameChanged();
  }
}

bool MaskPixelsOfPrevious(TGifFrame& f, TGifFrame* previous);

// --- Merge --------------------------------------------------------------------------

void MergeUnchangedPixels(TGifDocument& document, TOptimizeProgress& progress) {
  TGifFrameList& frames = document.FrameItems();
  // From the last frame back, so each frame meets its previous frame unchanged.
  for (int k = frames.ItemCount() - 1; k >= 1; --k) {
    progress.Done();
    int p = k - 1;
    // A frame that restores the screen after itself leaves what was there before it.
    while (p > 0 && DisposalOf(*frames.FrameAt(p)) == DisposalPrevious) --p;
    if (MaskPixelsOfPrevious(*frames.FrameAt(k), frames.FrameAt(p))) progress.FrameChanged();
  }
}

// --- Crop ---------------------------------------------------------------------------

int FirstOpaqueColumnCount(const uint8_t* row, int width, int t) {
  int x = 0;
  while (x < width && row[x] == t) ++x;
  return x;
}

// Whether a frame that shows nothing can go without changing the animation: the
// previous frame must stay on the screen during it (so it showed the same picture)
// and take over its delay whole; a wait for user input would be lost.
bool CanDropInvisibleFrame(TGifFrameList& frames, int index, int delay, bool waits) {
  if (index == 0 || waits) return false;
  TGifFrame* previous = frames.FrameAt(index - 1);
  if (previous->IsBlank() || LeavesScreenChanged(DisposalOf(*previous))) return false;
  if (delay == 0) return true;
  TGifGraphicControlExtension* gce = previous->ControlExtension();
  return gce && gce->DelayHundredths() + delay <= 0xFFFF;
}

bool IsFullyTransparent(const TGifFrame& frame, int t) {
  const uint8_t* p = frame.PixelData();
  for (size_t i = 0, n = frame.PixelDataSize(); i < n; ++i)
    if (p[i] != t) return false;
  return true;
}

void CropFrames(TGifDocument& document, TOptimizeProgress& progress) {
  TGifFrameList& frames = document.FrameItems();
  for (int i = frames.ItemCount() - 1; i >= 0; --i) {
    progress.Done();
    TGifFrame* frame = frames.FrameAt(i);
    if (frame->IsBlank() || !frame->HasTransparency()) continue;
    // Its rectangle is what gets cleared after it: a smaller one would clear less.
    if (DisposalOf(*frame) == DisposalBackground) continue;
    TGifGraphicControlExtension* gce = frame->ControlExtension();
    int delay = gce ? gce->DelayHundredths() : 0;
    bool waits = gce && gce->WaitsForInput();
    int t = frame->TransparentIndex();
    if (IsFullyTransparent(*frame, t) && !CanDropInvisibleFrame(frames, i, delay, waits)) {
      // It still stands for its own moment on the screen: one transparent pixel.
      if (frame->FrameWidth() == 1 && frame->FrameHeight() == 1) continue;
      ShrinkFrameBounds(*frame, frame->FrameLeft(), frame->FrameTop(), 1, 1);
      frame->PixelData()[0] = uint8_t(t);
      progress.FrameChanged();
      continue;
    }
    int oldWidth = frame->FrameWidth(), oldHeight = frame->FrameHeight();
    TrimTransparentBorder(*frame);
    if (frame->IsBlank()) {
      if (i > 0)
        if (TGifGraphicControlExtension* previous = frames.FrameAt(i - 1)->ControlExtension())
          previous->SetDelayHundredths(std::min(previous->DelayHundredths() + delay, 0xFFFF));
      frames.Remove(frame);
      progress.FrameChanged();
    } else if (frame->FrameWidth() != oldWidth || frame->FrameHeight() != oldHeight) {
      progress.FrameChanged();
    }
  }
}

}  // namespace

// --- Public steps -------------------------------------------------------------------

void TrimTransparentBorder(TGifFrame& frame) {
  if (frame.IsBlank() || !frame.HasTransparency()) return;
  int t = frame.TransparentIndex();
  int width = frame.FrameWidth(), height = frame.FrameHeight();
  const uint8_t* pixels = frame.PixelData();
  int left = width, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * width;
    int first = FirstOpaqueColumnCount(row, width, t);
    if (first == width) continue;
    int last = width - 1;
    while (row[last] == t) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    if (top < 0) top = y;
    bottom = y;
  }
  if (right < 0) {
    frame.ResetFrame();
    return;
  }
  int newWidth = right - left + 1, newHeight = bottom - top + 1;
  if (newWidth == width && newHeight == height) return;
  std::vector<uint8_t> kept(size_t(newWidth) * size_t(newHeight));
  for (int y = 0; y < newHeight; ++y)
    std::memcpy(kept.data() + size_t(y) * newWidth, pixels + size_t(top + y) * width + left, size_t(newWidth));
  ShrinkFrameBounds(frame, frame.FrameLeft() + left, frame.FrameTop() + top, newWidth, newHeight);
  std::memcpy(frame.PixelData(), kept.data(), kept.size());
  frame.DiscardFrameBitmap();
  frame.DiscardFrameMask();
}

void MaskUnchangedPixels(TGifFrame& f, TGifFrame* previous) { MaskPixelsOfPrevious(f, previous); }

namespace {
bool MaskPixelsOfPrevious(TGifFrame& f, TGifFrame* previous) {
  if (!previous || f.IsBlank() || previous->IsBlank()) return false;
  if (LeavesScreenChanged(DisposalOf(*previous))) return false;
  TRect a = f.FrameRect(), b = previous->FrameRect();
  TRect cut{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  if (cut.left >= cut.right || cut.top >= cut.bottom) return false;

  TGifDocument* document = f.OwnerDocument();
  TGifColorMap& fMap = f.EffectiveColorMap();
  TGifColorMap& pMap = previous->EffectiveColorMap();
  TGifLocalColorMap& local = f.OwnColorMap();
  int t = UsableTransparentIndex(f);
  // Indexes f shows: any other entry of its map may serve as its transparent index.
  std::array<bool, 256> shown{};
  int spare = -1;
  if (t < 0) {
    const uint8_t* pixels = f.PixelData();
    for (size_t i = 0, size = f.PixelDataSize(); i < size; ++i) shown[pixels[i]] = true;
    const int count = local.ColorCount() > 0 ? local.ColorCount()
                                             : (document ? document->ScreenColorMap().ColorCount() : 0);
    for (int i = count - 1; i >= 0 && spare < 0; --i)
      if (!shown[size_t(i)]) spare = i;
    bool room = count > 0 && (spare >= 0 || count < TGifColorMap::MaxColors);
    if (!room) return false;
  }

  // Colour keys: equal keys show the same colour. An index past its map matches only
  // the same index of the same map.
  std::array<uint32_t, 256> fKey, pKey;
  bool sameMap = &fMap == &pMap;
  for (int i = 0; i < 256; ++i) {
    fKey[size_t(i)] = i < fMap.ColorCount() && !sameMap ? RGBToColor(fMap.EntryAt(i)) : 0x80000000u | uint32_t(i);
    pKey[size_t(i)] = i < pMap.ColorCount() && !sameMap ? RGBToColor(pMap.EntryAt(i)) : 0x80000000u | uint32_t(i);
  }
  if (!sameMap)
    for (int i = fMap.ColorCount(); i < 256; ++i) fKey[size_t(i)] = 0x40000000u | uint32_t(i);
  int pT = previous->HasTransparency() ? previous->TransparentIndex() : -1;
  if (pT >= 0) pKey[size_t(pT)] = 0x20000000u;  // never equal to a key of f

  int fWidth = f.FrameWidth(), pWidth = previous->FrameWidth();
  uint8_t* fPixels = f.PixelData();
  const uint8_t* pPixels = previous->PixelData();
  auto rowOf = [&](int y, auto* pixels, const TRect& r, int width) {
    return pixels + size_t(y - r.top) * width + (cut.left - r.left);
  };
  int n = cut.right - cut.left;

  if (t < 0) {
    // The index is chosen on first need: is any pixel the same?
    bool any = false;
    for (int y = cut.top; y < cut.bottom && !any; ++y) {
      const uint8_t* fr = rowOf(y, fPixels, a, fWidth);
      const uint8_t* pr = rowOf(y, pPixels, b, pWidth);
      for (int x = 0; x < n; ++x)
        if (fKey[fr[x]] == pKey[pr[x]]) {
          any = true;
          break;
        }
    }
    if (!any) return false;
    // An entry the frame does not show takes the part before the map grows (a new
    // entry may double the table and widen every code).
    if (local.ColorCount() == 0) {
      // Preferably the transparent index another frame on the global map uses.
      int globalCount = document->ScreenColorMap().ColorCount();
      for (const auto& other : document->FrameItems()) {
        if (other.get() == &f || !other->HasTransparency() || other->OwnColorMap().ColorCount() > 0) continue;
        int lent = other->TransparentIndex();
        if (lent < globalCount && !shown[size_t(lent)]) {
          t = lent;
          break;
        }
      }
      if (t < 0) t = spare >= 0 ? spare : document->ScreenColorMap().AppendColor(clBlack);
    } else {
      t = spare >= 0 ? spare : local.AppendColor(clBlack);
    }
    TGifGraphicControlExtension& gce = EnsureControlExtension(f);
    gce.SetTransparencyOn(true);
    gce.SetTransparentIndex(t);
  }

  bool changed = false;
  for (int y = cut.top; y < cut.bottom; ++y) {
    uint8_t* fr = rowOf(y, fPixels, a, fWidth);
    const uint8_t* pr = rowOf(y, pPixels, b, pWidth);
    for (int x = 0; x < n; ++x)
      if (fr[x] != t && fKey[fr[x]] == pKey[pr[x]]) {
        fr[x] = uint8_t(t);
        changed = true;
      }
  }
  f.DiscardFrameBitmap();
  f.DiscardFrameMask();
  return changed;
}
}  // namespace

void OptimizeFrames(TGifDocument& document, unsigned options, ReductionMethod reduction, int bits,
                    DitherMode dither) {
  (void)bits;
  (void)dither;
  int count = document.FrameItems().ItemCount();
  if (count == 0) return;
  // The steps keep copies of the frames' pixels beside the frames: a document whose
  // pixels cannot be copied within the budget is refused before anything changes.
  document.CheckPixelBudget(document.PixelsHeld());
  document.StopAllPainters();
  document.ReportProgress(&document, ProgressStarted, 0, false, GifText::Optimizing);
  TOptimizeProgress progress(document, count);
  try {
    if (options & OptimizeColorMap) OptimizeColorMaps(document, progress, options & OptimizeMerge);
    progress.StepEnds(1, count);
    if (options & OptimizeCleanup) {
      DropUnusedTransparency(document, progress);
      DropCoveredDisposals(document, progress);
    }
    progress.StepEnds(2, count);
    std::vector<TFrameBefore> before;
    const int globalCount = document.ScreenColorMap().ColorCount();
    if (options & (OptimizeMerge | OptimizeCrop)) before = FramesBefore(document);
    if (options & OptimizeMerge) MergeUnchangedPixels(document, progress);
    progress.StepEnds(3, count);
    if (options & OptimizeCrop) CropFrames(document, progress);
    if (options & (OptimizeMerge | OptimizeCrop)) {
      RestoreSmallerFrames(document, before, progress);
      DropUnusedAppendedEntries(document, globalCount);
    }
    if (options & OptimizeColorMap) {
      if (options & OptimizeMerge) DropLocalEntriesNoPixelShows(document, progress);
      OrderGlobalColorsForCodeSizes(document, progress);
      DropUnusedAppendedEntries(document, globalCount);
    }
    progress.StepEnds(4, count);
    if (options & OptimizeCleanup) RemoveNeedlessBlocks(document, progress);
    progress.StepEnds(5, count);
    if ((options & OptimizeReduceColors) && !(options & OptimizeCleanup) && reduction == ReductionPalette)
      RaiseEngineError(GifText::InvalidReductionMethod);
  } catch (...) {
    if (progress.AnythingChanged()) document.DiscardScreenBitmap();
    document.ReportProgress(&document, ProgressEnded, 0, true, GifText::Optimizing);
    throw;
  }
  if (progress.AnythingChanged()) {
    document.DiscardScreenBitmap();
    document.NotifyChange();
  }
  document.ReportProgress(&document, ProgressEnded, 100, true, GifText::Optimizing);
}
