#include "gif_optimizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "gif_errors.h"

namespace {

// --- Small helpers ------------------------------------------------------------------

int DisposalOf(const TGifFrame& frame) {
  const TGifGraphicControlExtension* gce = frame.ControlExtension();
  return gce ? gce->DisposalMode() : DisposalUnspecified;
}

// After a frame with one of these disposals the screen no longer shows it.
bool LeavesScreenChanged(int disposal) {
  return disposal == DisposalBackground || disposal == DisposalPrevious;
}

bool Contains(const TRect& outer, const TRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// The frame's transparent index when it names an entry of its colour map, else -1.
// Sorting a map drops unused entries, so an index no pixel shows may point past it.
int UsableTransparentIndex(TGifFrame& frame) {
  int t = frame.TransparentIndex();
  return t >= 0 && t < frame.EffectiveColorMap().ColorCount() ? t : -1;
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

// The quicksort the colour maps use: its partitioning decides the order of equal keys,
// and stored files depend on it, so every sort of entries here goes the same way.
template <class T, class Key>
void QuickSortDescending(std::vector<T>& items, int left, int right, Key key) {
  if (right <= left) return;
  do {
    int i = left, j = right;
    auto pivot = key(items[size_t((left + right) / 2)]);
    do {
      while (key(items[size_t(i)]) > pivot) ++i;
      while (key(items[size_t(j)]) < pivot) --j;
      if (i <= j) {
        std::swap(items[size_t(i)], items[size_t(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) QuickSortDescending(items, left, j, key);
    left = i;
  } while (left < right);
}

// --- Progress -----------------------------------------------------------------------

class TOptimizeProgress {
public:
  TOptimizeProgress(TGifDocument& document, int frameCount)
      : document_(document), total_(6 * std::max(frameCount, 1)) {}
  // Steps count per frame and per step; percent = done * 100 / (6 * frame count).
  void Done(int steps = 1) { done_ += steps; }
  void FrameChanged() {
    changed_ = true;
    document_.ReportProgress(&document_, ProgressRunning, std::min(100, done_ * 100 / total_), false,
                             GifText::Optimizing);
  }
  void StepEnds(int step, int frameCount) { done_ = std::max(done_, step * frameCount); }
  bool AnythingChanged() const { return changed_; }

private:
  TGifDocument& document_;
  int total_;
  int done_ = 0;
  bool changed_ = false;
};

// --- Colour maps --------------------------------------------------------------------

void OptimizeColorMaps(TGifDocument& document, TOptimizeProgress& progress) {
  TGifGlobalColorMap& global = document.ScreenColorMap();
  if (global.ColorCount() > 0) {
    // The background colour is an index into this map: it follows its colour.
    TGifHeader& header = document.ScreenHeader();
    int background = header.BackgroundIndex();
    bool hadBackground = background < global.ColorCount();
    TRGB backgroundColor = hadBackground ? global.EntryAt(background) : TRGB{};
    global.OptimizeOrder();
    bool stayed = background < global.ColorCount() && global.EntryAt(background) == backgroundColor;
    if (hadBackground && !stayed) {
      int moved = global.FindColor(RGBToColor(backgroundColor));
      if (moved >= 0) header.SetScreenBackgroundIndex(moved);
    }
  }
  for (const auto& frame : document.FrameItems()) {
    progress.Done();
    if (frame->OwnColorMap().ColorCount() == 0) continue;
    frame->OwnColorMap().OptimizeOrder();
    progress.FrameChanged();
  }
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
      int disposal = gce->DisposalMode();
      if ((gce->DelayHundredths() == 0 || oneFrame) && !gce->TransparencyOn() && !gce->WaitsForInput() &&
          (disposal == DisposalUnspecified || disposal == DisposalKeep || oneFrame)) {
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

// --- Colour map merging -------------------------------------------------------------

int ColorValue(const THistogramEntry* e) { return e->EntryColor.r + e->EntryColor.g * 256 + e->EntryColor.b * 65536; }
int ColorSum(TRGB c) { return c.r + c.g + c.b; }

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
  if (t < 0) {
    bool room = local.ColorCount() > 0
                    ? local.ColorCount() < TGifColorMap::MaxColors
                    : document && document->ScreenColorMap().ColorCount() > 0 &&
                          document->ScreenColorMap().ColorCount() < TGifColorMap::MaxColors;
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
    if (local.ColorCount() == 0) {
      // Another frame on the global map lends its transparent index, unless this
      // frame shows that index as a colour.
      std::array<bool, 256> shown{};
      for (size_t i = 0, size = f.PixelDataSize(); i < size; ++i) shown[fPixels[i]] = true;
      int globalCount = document->ScreenColorMap().ColorCount();
      for (const auto& other : document->FrameItems()) {
        if (other.get() == &f || !other->HasTransparency() || other->OwnColorMap().ColorCount() > 0) continue;
        int lent = other->TransparentIndex();
        if (lent < globalCount && !shown[size_t(lent)]) {
          t = lent;
          break;
        }
      }
      if (t < 0) t = document->ScreenColorMap().AppendColor(clBlack);
    } else {
      t = local.AppendColor(clBlack);
    }
    TGifGraphicControlExtension* gce = f.ControlExtension();
    if (!gce) {
      auto made = std::make_unique<TGifGraphicControlExtension>(&f);
      gce = made.get();
      f.FrameExtensions().AppendItem(std::move(made));
    }
    gce->SetTransparencyOn(true);
    gce->SetTransparentIndex(t);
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
  document.StopAllPainters();
  document.ReportProgress(&document, ProgressStarted, 0, false, GifText::Optimizing);
  TOptimizeProgress progress(document, count);
  try {
    if (options & OptimizeColorMap) OptimizeColorMaps(document, progress);
    progress.StepEnds(1, count);
    if (options & OptimizeCleanup) {
      DropUnusedTransparency(document, progress);
      DropCoveredDisposals(document, progress);
    }
    progress.StepEnds(2, count);
    if (options & OptimizeMerge) MergeUnchangedPixels(document, progress);
    progress.StepEnds(3, count);
    if (options & OptimizeCrop) CropFrames(document, progress);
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

// --- Histograms ---------------------------------------------------------------------

THistogram::THistogram(TGifColorMap& map) : Map(map), EntryCount(map.ColorCount()) {
  Entries.resize(size_t(EntryCount));
  List.reserve(size_t(EntryCount));
  for (int i = 0; i < EntryCount; ++i) {
    Entries[size_t(i)].OldIndex = i;
    Entries[size_t(i)].EntryColor = map.EntryAt(i);
    List.push_back(&Entries[size_t(i)]);
  }
}

bool THistogram::CountFramePixels(TGifFrame& frame) {
  if (frame.IsBlank()) return false;
  Frames.push_back(&frame);
  int t = frame.TransparentIndex();
  uint64_t counts[256] = {};
  uint8_t* p = frame.PixelData();
  size_t size = frame.PixelDataSize();
  bool outside = false;
  for (size_t i = 0; i < size; ++i) {
    if (p[i] >= EntryCount && p[i] != t) {
      p[i] = 0;
      outside = true;
    }
    ++counts[p[i]];
  }
  // Once per frame: a handler may show each warning to the user.
  if (outside) Map.ReportWarning(SeverityWarning, GifText::ColorNotInTable);
  bool transparent = t >= 0 && counts[t] > 0;
  for (int i = 0; i < EntryCount; ++i) {
    if (i == t) continue;
    uint64_t total = uint64_t(Entries[size_t(i)].UseCount) + counts[i];
    Entries[size_t(i)].UseCount = int(std::min<uint64_t>(total, INT_MAX));
  }
  if (t >= 0 && !transparent) {
    TGifGraphicControlExtension* gce = frame.ControlExtension();
    gce->SetTransparentIndex(0);
    gce->SetTransparencyOn(false);
  }
  return transparent;
}

void THistogram::DropUnusedEntries() {
  QuickSortDescending(List, 0, int(List.size()) - 1, [](const THistogramEntry* e) { return e->UseCount; });
  auto unused = std::find_if(List.begin(), List.end(), [](const THistogramEntry* e) { return e->UseCount == 0; });
  for (auto it = unused; it != List.end(); ++it) (*it)->UseCount = -1;
  List.erase(unused, List.end());
  EntryCount = int(List.size());
}

void THistogram::RemapFramePixels(bool useTransparency, int newTransparentIndex) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = 0;
  for (const THistogramEntry& e : Entries) table[e.OldIndex] = uint8_t(e.MergedIndex & 0xFF);
  for (TGifFrame* frame : Frames) {
    int t = frame->TransparentIndex();
    uint8_t* p = frame->PixelData();
    size_t size = frame->PixelDataSize();
    if (t >= 0 && useTransparency) {
      frame->ControlExtension()->SetTransparentIndex(newTransparentIndex);
      for (size_t i = 0; i < size; ++i) p[i] = p[i] == t ? uint8_t(newTransparentIndex) : table[p[i]];
    } else {
      for (size_t i = 0; i < size; ++i) p[i] = table[p[i]];
    }
  }
}

void TColorMapOptimizer::Execute() {
  Document.StopAllPainters();
  TGifGlobalColorMap& global = Document.ScreenColorMap();
  TGifFrameList& frames = Document.FrameItems();
  TGifHeader& header = Document.ScreenHeader();
  int background = header.BackgroundIndex();
  bool hadBackground = background < global.ColorCount();
  TRGB backgroundColor = hadBackground ? global.EntryAt(background) : TRGB{};

  // Histograms: entries point into them, so the list is sized once.
  Histograms.clear();
  Histograms.reserve(size_t(frames.ItemCount()) + 1);
  if (global.ColorCount() > 0) {
    Histograms.emplace_back(global);
    for (const auto& frame : frames)
      if (!frame->IsBlank() && frame->OwnColorMap().ColorCount() == 0)
        UseTransparency |= Histograms.back().CountFramePixels(*frame);
    if (Histograms.back().Frames.empty()) Histograms.pop_back();
  }
  for (const auto& frame : frames) {
    if (frame->IsBlank() || frame->OwnColorMap().ColorCount() == 0) continue;
    Histograms.emplace_back(frame->OwnColorMap());
    UseTransparency |= Histograms.back().CountFramePixels(*frame);
  }

  MasterList.clear();
  for (THistogram& h : Histograms) {
    h.DropUnusedEntries();
    MasterList.insert(MasterList.end(), h.List.begin(), h.List.end());
  }
  int last = int(MasterList.size()) - 1;

  // Equal colours: the first of each run takes the counts of the others.
  QuickSortDescending(MasterList, 0, last, ColorValue);
  for (size_t i = 0; i < MasterList.size();) {
    size_t j = i + 1;
    for (; j < MasterList.size() && ColorValue(MasterList[j]) == ColorValue(MasterList[i]); ++j) {
      int64_t total = int64_t(MasterList[i]->UseCount) + MasterList[j]->UseCount;
      MasterList[i]->UseCount = int(std::min<int64_t>(total, INT_MAX));
      MasterList[j]->UseCount = 0;
      MasterList[j]->MergedWith = MasterList[i];
    }
    i = j;
  }

  QuickSortDescending(MasterList, 0, last, [](const THistogramEntry* e) { return e->UseCount; });
  int room = UseTransparency ? 255 : 256;
  TableCount = 0;
  for (THistogramEntry* e : MasterList) {
    if (TableCount >= room || e->UseCount == 0) break;
    e->MergedIndex = TableCount;
    Table[TableCount++] = e->EntryColor;
  }
  // Colours that found no room take the kept colour of the nearest sum.
  for (THistogramEntry* e : MasterList) {
    if (e->MergedIndex < 256 || e->MergedWith) continue;
    int best = 765, chosen = 0, sum = ColorSum(e->EntryColor);
    for (int i = 0; i < TableCount; ++i) {
      int distance = std::abs(ColorSum(Table[i]) - sum);
      if (distance < best) {
        best = distance;
        chosen = i;
      }
    }
    e->MergedIndex = chosen;
  }
  for (THistogramEntry* e : MasterList)
    if (e->MergedWith) e->MergedIndex = e->MergedWith->MergedIndex;

  if (UseTransparency) {
    NewTransparentIndex = TableCount;
    Table[TableCount++] = ColorToRGB(Document.Settings().ReservedTransparentColor);
  }
  for (const auto& frame : frames) frame->OwnColorMap().ClearColors();
  global.ImportColorTable(Table, TableCount);
  global.SetSortedByUse(true);
  if (hadBackground) {
    int moved = global.FindColor(RGBToColor(backgroundColor));
    if (moved >= 0) header.SetScreenBackgroundIndex(moved);
  }
  for (THistogram& h : Histograms) h.RemapFramePixels(UseTransparency, NewTransparentIndex);
  for (const auto& frame : frames) {
    frame->DiscardFrameBitmap();
    frame->DiscardFrameMask();
    frame->SetFramePalette(nullptr);
  }
  Document.DiscardScreenBitmap();
  Document.NotifyChange();
}

void BuildGlobalColorMap(TGifDocument& document) {
  TColorMapOptimizer optimizer(document);
  optimizer.Execute();
}
