// Keeping the smaller of each frame: after merge and crop, a frame that coded
// shorter as it was comes back as it was, or with its transparent runs filled.
#include <cstring>
#include <vector>

#include "gif_optimizer_steps.h"

namespace optimizer_steps {
namespace {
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
}  // namespace

std::vector<TFrameBefore> FramesBefore(TGifDocument& document) {
  std::vector<TFrameBefore> before;
  for (const auto& frame : document.FrameItems()) {
    document.CheckStop();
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
      // The map first: a transparent index is checked against the map it names, and
      // the entry the merge appended for it is only there again once the map is.
      frame->OwnColorMap().ReplaceEntries(std::vector<TRGB>(local.begin(), local.begin() + state.localCount));
      if (gce) {
        gce->SetTransparencyOn(state.transparent);
        if (state.transparent) gce->SetTransparentIndex(state.transparentIndex);
      }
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

}  // namespace optimizer_steps
