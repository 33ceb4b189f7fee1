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

// The bytes the frame takes in a file: its blocks, descriptor, local table and pixels.
size_t CodedSize(TGifFrame& frame) {
  TMemoryStream stream;
  frame.SaveToStream(stream);
  return size_t(stream.Size());
}

// The background colour is an index into the global map: after the map has changed it
// must name the same colour again, which viewers paint and restore-to-background
// shows. A colour no pixel used may have been dropped: it comes back in a slot the
// table holds anyway (its size is a power of two), else the nearest colour stands in.
void KeepBackgroundColor(TGifHeader& header, TGifColorMap& map, TRGB color) {
  const int count = map.ColorCount();
  if (header.BackgroundIndex() < count && map.EntryAt(header.BackgroundIndex()) == color) return;
  int index = map.FindColor(RGBToColor(color));
  if (index < 0 && count > 0 && count < (1 << map.RequiredBits())) index = map.AppendColor(RGBToColor(color));
  if (index < 0) {
    int best = INT_MAX;
    for (int i = 0; i < count; ++i) {
      const TRGB c = map.EntryAt(i);
      const int dr = c.r - color.r, dg = c.g - color.g, db = c.b - color.b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < best) {
        best = d;
        index = i;
      }
    }
  }
  if (index >= 0) header.SetScreenBackgroundIndex(index);
}

// A frame whose colours the global map holds (or can take in slots its table has
// anyway) drops its own map and uses the global one, when that codes shorter: the
// local table alone may cost more than all its pixels.
bool UseGlobalColorsWhenShorter(TGifDocument& document, TGifFrame& frame, bool guarded) {
  TGifGlobalColorMap& global = document.ScreenColorMap();
  TGifLocalColorMap& local = frame.OwnColorMap();
  if (frame.IsBlank() || global.ColorCount() == 0 || local.ColorCount() == 0) return false;
  const int t = UsableTransparentIndex(frame);
  // A transparent index the sorted map no longer holds shows no pixel: on the global
  // map it would name a colour, so the flag goes.
  const bool deadTransparency = frame.HasTransparency() && t < 0;
  std::array<bool, 256> shown{};
  const uint8_t* pixels = frame.PixelData();
  for (size_t i = 0, n = frame.PixelDataSize(); i < n; ++i) shown[pixels[i]] = true;
  if (t >= 0) shown[size_t(t)] = false;
  // Local index -> global index; colours the global map lacks go into its spare slots.
  const int oldCount = global.ColorCount(), room = 1 << global.RequiredBits();
  std::array<int, 256> table;
  table.fill(-1);
  std::vector<TRGB> added;
  std::array<bool, 256> used{};
  for (int i = 0; i < local.ColorCount(); ++i) {
    if (!shown[size_t(i)]) continue;
    int g = global.FindColor(RGBToColor(local.EntryAt(i)));
    if (g < 0) {
      for (size_t k = 0; k < added.size() && g < 0; ++k)
        if (added[k] == local.EntryAt(i)) g = oldCount + int(k);
      if (g < 0) {
        if (oldCount + int(added.size()) >= room) return false;
        g = oldCount + int(added.size());
        added.push_back(local.EntryAt(i));
      }
    }
    table[size_t(i)] = g;
    used[size_t(g)] = true;
  }
  int newT = -1;
  if (t >= 0) {
    // Any global entry the frame does not show serves as its transparent index.
    for (int g = oldCount + int(added.size()) - 1; g >= 0 && newT < 0; --g)
      if (!used[size_t(g)]) newT = g;
    if (newT < 0) {
      if (oldCount + int(added.size()) >= room) return false;
      newT = oldCount + int(added.size());
      added.push_back(TRGB{});
    }
  }
  const size_t before = CodedSize(frame);
  const std::vector<TRGB> localColors(local.Entries(), local.Entries() + local.ColorCount());
  const std::vector<uint8_t> oldPixels(pixels, pixels + frame.PixelDataSize());
  const bool sorted = global.IsSortedByUse(), localSorted = local.IsSortedByUse();
  for (const TRGB& c : added) global.AppendColor(RGBToColor(c));
  global.SetSortedByUse(sorted);
  uint8_t* p = frame.PixelData();
  for (size_t i = 0, n = frame.PixelDataSize(); i < n; ++i) p[i] = uint8_t(p[i] == t ? newT : table[p[i]]);
  local.ClearColors();
  if (t >= 0) frame.ControlExtension()->SetTransparentIndex(newT);
  if (deadTransparency) frame.ControlExtension()->SetTransparencyOn(false);
  if (!guarded || CodedSize(frame) < before) {
    frame.DiscardFrameBitmap();
    frame.DiscardFrameMask();
    frame.SetFramePalette(nullptr);
    return true;
  }
  // Back as it was.
  std::memcpy(p, oldPixels.data(), oldPixels.size());
  local.ReplaceEntries(localColors);
  local.SetSortedByUse(localSorted);
  if (t >= 0) frame.ControlExtension()->SetTransparentIndex(t);
  if (deadTransparency) frame.ControlExtension()->SetTransparencyOn(true);
  while (global.ColorCount() > oldCount) global.RemoveColorAt(global.ColorCount() - 1);
  global.SetSortedByUse(sorted);
  return false;
}

// Pixels on the global map that show a colour an earlier entry holds too take that
// entry, so sorting keeps one entry per colour. Entries some frame uses as its
// transparent index stay apart: the same colour shown there must stay visible.
void JoinRepeatedGlobalColors(TGifDocument& document) {
  TGifGlobalColorMap& global = document.ScreenColorMap();
  std::array<bool, 256> transparent{};
  for (const auto& frame : document.FrameItems())
    if (frame->OwnColorMap().ColorCount() == 0 && frame->TransparentIndex() >= 0)
      transparent[size_t(frame->TransparentIndex())] = true;
  std::array<uint8_t, 256> table;
  bool any = false;
  for (int i = 0; i < 256; ++i) {
    table[size_t(i)] = uint8_t(i);
    if (i >= global.ColorCount() || transparent[size_t(i)]) continue;
    for (int j = 0; j < i; ++j)
      if (!transparent[size_t(j)] && global.EntryAt(j) == global.EntryAt(i)) {
        table[size_t(i)] = uint8_t(j);
        any = true;
        break;
      }
  }
  if (!any) return;
  for (const auto& frame : document.FrameItems()) {
    if (frame->IsBlank() || frame->OwnColorMap().ColorCount() > 0) continue;
    uint8_t* p = frame->PixelData();
    const int t = frame->TransparentIndex();
    for (size_t i = 0, n = frame->PixelDataSize(); i < n; ++i)
      if (p[i] != t) p[i] = table[p[i]];
    frame->DiscardFrameBitmap();
  }
}

// Everything the colour-map step changes, to try one way and go back.
struct TColorMapState {
  std::vector<TRGB> global;
  bool globalSorted;
  int background;
  struct Frame {
    std::vector<uint8_t> pixels;
    std::vector<TRGB> local;
    bool localSorted;
    int transparentIndex;
    bool transparencyOn;
  };
  std::vector<Frame> frames;

  explicit TColorMapState(TGifDocument& document) {
    TGifGlobalColorMap& map = document.ScreenColorMap();
    global.assign(map.Entries(), map.Entries() + map.ColorCount());
    globalSorted = map.IsSortedByUse();
    background = document.ScreenHeader().BackgroundIndex();
    for (const auto& frame : document.FrameItems()) {
      const TGifGraphicControlExtension* gce = frame->ControlExtension();
      frames.push_back({frame->IsBlank() ? std::vector<uint8_t>()
                                         : std::vector<uint8_t>(frame->PixelData(), frame->PixelData() + frame->PixelDataSize()),
                        std::vector<TRGB>(frame->OwnColorMap().Entries(),
                                          frame->OwnColorMap().Entries() + frame->OwnColorMap().ColorCount()),
                        frame->OwnColorMap().IsSortedByUse(), gce ? gce->TransparentIndex() : 0,
                        gce && gce->TransparencyOn()});
    }
  }
  void Restore(TGifDocument& document) const {
    TGifGlobalColorMap& map = document.ScreenColorMap();
    map.ReplaceEntries(global);
    map.SetSortedByUse(globalSorted);
    map.NotifyChanged();
    document.ScreenHeader().SetScreenBackgroundIndex(background);
    size_t i = 0;
    for (const auto& frame : document.FrameItems()) {
      const Frame& f = frames[i++];
      if (!f.pixels.empty()) std::memcpy(frame->PixelData(), f.pixels.data(), f.pixels.size());
      frame->OwnColorMap().ReplaceEntries(f.local);
      frame->OwnColorMap().SetSortedByUse(f.localSorted);
      frame->OwnColorMap().NotifyChanged();
      if (TGifGraphicControlExtension* gce = frame->ControlExtension()) {
        gce->SetTransparencyOn(f.transparencyOn);
        // An index past the map (which no pixel can show) is refused by the setter:
        // such a frame shows no transparent pixel, so it goes without transparency.
        if (gce->TransparentIndex() != f.transparentIndex) {
          if (f.transparentIndex < std::max(frame->EffectiveColorMap().ColorCount(), 1))
            gce->SetTransparentIndex(f.transparentIndex);
          else
            gce->SetTransparencyOn(false);
        }
      }
      frame->DiscardFrameBitmap();
      frame->DiscardFrameMask();
    }
  }
};

// The bytes the document takes in a file (saved quietly: no progress is reported).
size_t DocumentSize(TGifDocument& document) {
  TMemoryStream stream;
  document.ScreenHeader().SaveToStream(stream);
  for (const auto& frame : document.FrameItems()) frame->SaveToStream(stream);
  return size_t(stream.Size()) + 1;
}

// Whether every colour the frames show fits one map, with an entry for transparency
// when some frame shows it: then merging every map into the global one loses nothing.
bool ColorsFitOneMap(TGifDocument& document) {
  std::vector<uint32_t> colors;
  bool transparent = false;
  for (const auto& frame : document.FrameItems()) {
    if (frame->IsBlank()) continue;
    const TGifColorMap& map = frame->EffectiveColorMap();
    const int t = frame->TransparentIndex();
    std::array<bool, 256> shown{};
    const uint8_t* p = frame->PixelData();
    for (size_t i = 0, n = frame->PixelDataSize(); i < n; ++i) shown[p[i]] = true;
    for (int i = 0; i < 256; ++i) {
      if (!shown[size_t(i)]) continue;
      if (i == t) {
        transparent = true;
        continue;
      }
      if (i >= map.ColorCount()) return false;
      const TRGB c = map.EntryAt(i);
      colors.push_back(uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16);
    }
  }
  std::sort(colors.begin(), colors.end());
  colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
  return colors.size() + (transparent ? 1 : 0) <= 256;
}

// With `shareMaps`, every map may also merge into one global map (see below).
void OptimizeColorMaps(TGifDocument& document, TOptimizeProgress& progress, bool shareMaps) {
  TGifGlobalColorMap& global = document.ScreenColorMap();
  auto sortGlobal = [&] {
    if (global.ColorCount() == 0) return;
    TGifHeader& header = document.ScreenHeader();
    int background = header.BackgroundIndex();
    bool hadBackground = background < global.ColorCount();
    TRGB backgroundColor = hadBackground ? global.EntryAt(background) : TRGB{};
    global.OptimizeOrder();
    if (hadBackground) KeepBackgroundColor(header, global, backgroundColor);
  };
  for (const auto& frame : document.FrameItems()) {
    progress.Done();
    if (frame->OwnColorMap().ColorCount() == 0) continue;
    frame->OwnColorMap().OptimizeOrder();
    progress.FrameChanged();
  }
  bool anyLocal = false;
  for (const auto& frame : document.FrameItems()) anyLocal |= frame->OwnColorMap().ColorCount() > 0;
  // Frames with their own map may move to the global map (before it is sorted, while
  // it still holds their colours); the whole document decides whether that pays.
  [&] {
    if (!anyLocal || global.ColorCount() == 0) {
      sortGlobal();
      return;
    }
    const TColorMapState before(document);
    JoinRepeatedGlobalColors(document);
    bool moved = false;
    for (const auto& frame : document.FrameItems()) moved |= UseGlobalColorsWhenShorter(document, *frame, false);
    if (!moved) {
      sortGlobal();
      return;
    }
    sortGlobal();
    const size_t withMoves = DocumentSize(document);
    before.Restore(document);
    sortGlobal();
    if (DocumentSize(document) <= withMoves) return;
    before.Restore(document);
    JoinRepeatedGlobalColors(document);
    for (const auto& frame : document.FrameItems()) UseGlobalColorsWhenShorter(document, *frame, false);
    sortGlobal();
  }();
  // Or every map merged into one global map of the colours in use, when they fit it:
  // several small local maps may cost more than one shared map, above all when the
  // merge step needs a transparent entry. (Alone, this step keeps each frame's map as
  // a reduction to fewer colours left it.)
  if (!shareMaps) return;
  anyLocal = false;
  for (const auto& frame : document.FrameItems()) anyLocal |= frame->OwnColorMap().ColorCount() > 0;
  if (!anyLocal || !ColorsFitOneMap(document)) return;
  const TColorMapState kept(document);
  const size_t keptSize = DocumentSize(document);
  TColorMapOptimizer merger(document);
  merger.MergeMaps();
  // At the same size the shared map wins: the merge may find a free entry there for
  // its transparent pixels, where a full local map would have to grow.
  if (DocumentSize(document) <= keptSize)
    progress.FrameChanged();
  else
    kept.Restore(document);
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

// --- Keeping the smaller of each frame ----------------------------------------------

// A frame as it was before merge and crop. Both only turn pixels transparent that
// show what is beneath them anyway, and cut off transparent borders, so the frame as
// it was shows the same picture; when it also codes shorter, it comes back.
struct TFrameBefore {
  TGifFrame* frame;
  int left, top, width, height;
  std::vector<uint8_t> pixels;
  int localCount;
  bool hadControl, transparent;
  int transparentIndex;
  int disposal;
};

std::vector<TFrameBefore> FramesBefore(TGifDocument& document) {
  std::vector<TFrameBefore> before;
  for (const auto& frame : document.FrameItems()) {
    const TGifGraphicControlExtension* gce = frame->ControlExtension();
    before.push_back({frame.get(), frame->FrameLeft(), frame->FrameTop(), frame->FrameWidth(), frame->FrameHeight(),
                      frame->IsBlank() ? std::vector<uint8_t>()
                                       : std::vector<uint8_t>(frame->PixelData(), frame->PixelData() + frame->PixelDataSize()),
                      frame->OwnColorMap().ColorCount(), gce != nullptr,
                      // An index past the sorted map shows no pixel: the frame is opaque.
                      frame->HasTransparency() && UsableTransparentIndex(*frame) >= 0, frame->TransparentIndex(),
                      DisposalOf(*frame)});
  }
  return before;
}

// Pixels made transparent because they repeat what lies beneath may as well show
// their own colour again. Where that continues a run of the same index, the coder
// gets longer strings: in a stretch of such pixels all of one colour next to that
// colour, they take it; elsewhere a pixel takes its colour when the pixel before it
// shows that colour, and stays transparent otherwise.
// `beneath`, when given, is the frame that stays on the screen under this one (as it
// was): a pixel that was transparent from the start may show its colour too, when
// both frames use the same colour map.
// With `everywhere`, every such pixel takes its colour (the frame stays cropped).
void FillRunsWithOwnColours(TGifFrame& frame, const TFrameBefore& before, const TFrameBefore* beneath,
                            bool everywhere) {
  if (!frame.HasTransparency() || frame.IsBlank()) return;
  const int t = frame.TransparentIndex();
  const int originalT = before.transparent ? before.transparentIndex : -1;
  const int width = frame.FrameWidth(), height = frame.FrameHeight();
  const int dx = frame.FrameLeft() - before.left, dy = frame.FrameTop() - before.top;
  if (dx < 0 || dy < 0 || dx + width > before.width || dy + height > before.height) return;
  if (beneath && (beneath->pixels.empty() || beneath->localCount > 0 || before.localCount > 0)) beneath = nullptr;
  const int beneathT = beneath && beneath->transparent ? beneath->transparentIndex : -1;
  uint8_t* pixels = frame.PixelData();
  // The colour a pixel may show instead (or -1 when it must stay as it is).
  auto own = [&](size_t i) {
    if (pixels[i] != t) return -1;
    const int x = int(i % size_t(width)) + frame.FrameLeft(), y = int(i / size_t(width)) + frame.FrameTop();
    int c = before.pixels[size_t(y - before.top) * size_t(before.width) + size_t(x - before.left)];
    if (c == originalT && beneath && x >= beneath->left && y >= beneath->top && x < beneath->left + beneath->width &&
        y < beneath->top + beneath->height) {
      c = beneath->pixels[size_t(y - beneath->top) * size_t(beneath->width) + size_t(x - beneath->left)];
      if (c == beneathT) return -1;
      return c == t ? -1 : c;
    }
    return c == originalT || c == t ? -1 : c;
  };
  const size_t count = size_t(width) * size_t(height);
  int previous = -1;
  for (size_t i = 0; i < count;) {
    if (own(i) < 0) {
      previous = pixels[i++];
      continue;
    }
    size_t end = i;
    int single = own(i);
    while (end < count && own(end) >= 0) {
      if (own(end) != single) single = -1;
      ++end;
    }
    const int next = end < count ? pixels[end] : -1;
    if (everywhere) {
      for (; i < end; ++i) pixels[i] = uint8_t(own(i));
    } else if (single >= 0 && (previous == single || next == single)) {
      std::fill(pixels + i, pixels + end, uint8_t(single));
    } else {
      for (; i < end; ++i) {
        const int c = own(i);
        if (c == previous) pixels[i] = uint8_t(c);
        previous = pixels[i];
      }
    }
    previous = pixels[end - 1];
    i = end;
  }
  frame.DiscardFrameBitmap();
  frame.DiscardFrameMask();
}

void RestoreSmallerFrames(TGifDocument& document, std::vector<TFrameBefore>& before, TOptimizeProgress& progress) {
  TGifFrameList& frames = document.FrameItems();
  for (size_t j = 0; j < before.size(); ++j) {
    TFrameBefore& b = before[j];
    TGifFrame* frame = b.frame;
    // The frame the merge compared this one with, as it was then.
    const TFrameBefore* beneath = nullptr;
    if (j > 0) {
      size_t p = j - 1;
      while (p > 0 && before[p].disposal == DisposalPrevious) --p;
      if (!LeavesScreenChanged(before[p].disposal)) beneath = &before[p];
    }
    if (frames.IndexOf(frame) < 0 || frame->IsBlank()) continue;  // dropped: smaller still
    TGifGraphicControlExtension* gce = frame->ControlExtension();
    TFrameBefore now{frame, frame->FrameLeft(), frame->FrameTop(), frame->FrameWidth(), frame->FrameHeight(),
                     std::vector<uint8_t>(frame->PixelData(), frame->PixelData() + frame->PixelDataSize()),
                     frame->OwnColorMap().ColorCount(), gce != nullptr, gce && gce->TransparencyOn(),
                     gce ? gce->TransparentIndex() : 0, b.disposal};
    // The merge only ever appends to a local map.
    const std::vector<TRGB> local(frame->OwnColorMap().Entries(),
                                  frame->OwnColorMap().Entries() + frame->OwnColorMap().ColorCount());
    auto put = [&](const TFrameBefore& state) {
      ShrinkFrameBounds(*frame, state.left, state.top, state.width, state.height);
      std::memcpy(frame->PixelData(), state.pixels.data(), state.pixels.size());
      if (gce) {
        gce->SetTransparencyOn(state.transparent);
        if (state.transparent) gce->SetTransparentIndex(state.transparentIndex);
      }
      frame->OwnColorMap().ReplaceEntries(std::vector<TRGB>(local.begin(), local.begin() + state.localCount));
      frame->DiscardFrameBitmap();
      frame->DiscardFrameMask();
    };
    // The masked pixels as they are, refilled where runs continue, or all refilled:
    // whichever codes shortest.
    {
      const std::vector<uint8_t> masked = now.pixels;
      std::vector<uint8_t> best = masked;
      size_t bestSize = CodedSize(*frame);
      for (bool everywhere : {false, true}) {
        std::memcpy(frame->PixelData(), masked.data(), masked.size());
        FillRunsWithOwnColours(*frame, b, beneath, everywhere);
        const size_t size = CodedSize(*frame);
        if (size < bestSize) {
          bestSize = size;
          best.assign(frame->PixelData(), frame->PixelData() + frame->PixelDataSize());
        }
      }
      std::memcpy(frame->PixelData(), best.data(), best.size());
    }
    now.pixels.assign(frame->PixelData(), frame->PixelData() + frame->PixelDataSize());
    if (now.left == b.left && now.top == b.top && now.width == b.width && now.height == b.height &&
        now.pixels == b.pixels)
      continue;
    const size_t optimized = CodedSize(*frame);
    put(b);
    if (CodedSize(*frame) < optimized)
      progress.FrameChanged();
    else
      put(now);
  }
}

// Transparent entries the merge appended to the global map for frames that went back
// to how they were: no pixel and no transparent index uses them any more.
void DropUnusedAppendedEntries(TGifDocument& document, int oldCount) {
  TGifGlobalColorMap& global = document.ScreenColorMap();
  const bool sorted = global.IsSortedByUse();
  while (global.ColorCount() > oldCount) {
    const int last = global.ColorCount() - 1;
    bool used = false;
    for (const auto& frame : document.FrameItems())
      if (frame->OwnColorMap().ColorCount() == 0 && (frame->TransparentIndex() == last || ShowsIndex(*frame, last)))
        used = true;
    if (used) break;
    global.RemoveColorAt(last);
    global.SetSortedByUse(sorted);
  }
}

// --- Code sizes -----------------------------------------------------------------------

// A frame's codes are only as wide as its highest index needs, so the colours the
// frames of few colours show go first in the global map, and each frame's transparent
// index takes the lowest entry it does not show. Kept when the frames code shorter.
void OrderGlobalColorsForCodeSizes(TGifDocument& document, TOptimizeProgress& progress) {
  TGifGlobalColorMap& global = document.ScreenColorMap();
  const int count = global.ColorCount();
  if (count <= 4) return;  // codes never get narrower than for four colours
  struct TUse {
    TGifFrame* frame;
    std::array<bool, 256> shown;
    int colors;
  };
  std::vector<TUse> uses;
  std::array<uint64_t, 256> total{};
  for (const auto& frame : document.FrameItems()) {
    if (frame->IsBlank() || frame->OwnColorMap().ColorCount() > 0) continue;
    TUse use{frame.get(), {}, 0};
    const int t = frame->TransparentIndex();
    const uint8_t* p = frame->PixelData();
    for (size_t i = 0, n = frame->PixelDataSize(); i < n; ++i) {
      if (p[i] == t) continue;
      if (p[i] >= count) return;  // an index past the map: leave the frames alone
      use.shown[p[i]] = true;
      ++total[p[i]];
    }
    use.colors = int(std::count(use.shown.begin(), use.shown.end(), true));
    uses.push_back(use);
  }
  if (uses.empty()) return;
  auto frameBytes = [&] {
    size_t size = 0;
    for (const TUse& use : uses) size += CodedSize(*use.frame);
    return size;
  };
  // Old index -> new index, for the map as it is and for the frames of few colours first.
  std::vector<std::array<int, 256>> orders(2);
  for (int i = 0; i < 256; ++i) orders[0][size_t(i)] = i;
  {
    std::vector<const TUse*> few;
    for (const TUse& use : uses) few.push_back(&use);
    std::stable_sort(few.begin(), few.end(), [](const TUse* a, const TUse* b) { return a->colors < b->colors; });
    std::array<bool, 256> placed{};
    int next = 0;
    auto place = [&](int i) {
      placed[size_t(i)] = true;
      orders[1][size_t(i)] = next++;
    };
    for (const TUse* use : few) {
      std::vector<int> colors;
      for (int i = 0; i < count; ++i)
        if (use->shown[size_t(i)] && !placed[size_t(i)]) colors.push_back(i);
      std::stable_sort(colors.begin(), colors.end(), [&](int a, int b) { return total[size_t(a)] > total[size_t(b)]; });
      for (int i : colors) place(i);
    }
    for (int i = 0; i < count; ++i)
      if (!placed[size_t(i)]) place(i);
  }
  const TColorMapState before(document);
  const size_t beforeSize = frameBytes();
  size_t bestSize = beforeSize;
  int best = -1;
  const std::vector<TRGB> colors(global.Entries(), global.Entries() + count);
  const int background = document.ScreenHeader().BackgroundIndex();
  auto apply = [&](const std::array<int, 256>& order) {
    std::vector<TRGB> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) entries[size_t(order[size_t(i)])] = colors[size_t(i)];
    global.ReplaceEntries(entries);
    if (background < count) document.ScreenHeader().SetScreenBackgroundIndex(order[size_t(background)]);
    for (const TUse& use : uses) {
      TGifFrame& frame = *use.frame;
      std::array<bool, 256> shown{};
      for (int i = 0; i < count; ++i) shown[size_t(order[size_t(i)])] = use.shown[size_t(i)];
      const int t = frame.TransparentIndex();
      int newT = t;
      if (t >= 0) {
        int free = 0;
        while (free < count && shown[size_t(free)]) ++free;
        if (free < count) newT = free;
      }
      uint8_t* p = frame.PixelData();
      for (size_t i = 0, n = frame.PixelDataSize(); i < n; ++i)
        p[i] = uint8_t(p[i] == t ? newT : order[p[i]]);
      if (newT != t) frame.ControlExtension()->SetTransparentIndex(newT);
      frame.DiscardFrameBitmap();
      frame.DiscardFrameMask();
    }
  };
  for (int k = 0; k < int(orders.size()); ++k) {
    apply(orders[size_t(k)]);
    const size_t size = frameBytes();
    if (size < bestSize) {
      bestSize = size;
      best = k;
    }
    before.Restore(document);
  }
  if (best < 0) return;
  apply(orders[size_t(best)]);
  if (best > 0) global.SetSortedByUse(false);
  progress.FrameChanged();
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
  MergeMaps();
  Document.DiscardScreenBitmap();
  Document.NotifyChange();
}

void TColorMapOptimizer::MergeMaps() {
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
  if (hadBackground) KeepBackgroundColor(header, global, backgroundColor);
  for (THistogram& h : Histograms) h.RemapFramePixels(UseTransparency, NewTransparentIndex);
  for (const auto& frame : frames) {
    frame->DiscardFrameBitmap();
    frame->DiscardFrameMask();
    frame->SetFramePalette(nullptr);
  }
}

void BuildGlobalColorMap(TGifDocument& document) {
  TColorMapOptimizer optimizer(document);
  optimizer.Execute();
}
