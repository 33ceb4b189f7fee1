// The optimizer's frame steps (cleanup, merge of unchanged pixels, crop, keeping the
// smaller of each frame) and the order they run in; the colour-map steps are in
// gif_color_map_optimizer.cpp.
#include "gif_optimizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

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

}  // namespace optimizer_steps

using namespace optimizer_steps;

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
