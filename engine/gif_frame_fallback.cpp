// Keeping the smaller of each frame: after merge and crop, a frame that coded
// shorter as it was comes back as it was, or with its transparent runs filled.
#include <algorithm>
#include <cstring>
#include <unordered_map>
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
template <class Own>
void FillTransparentPixels(TGifFrame& frame, Own own, bool everywhere);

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
  FillTransparentPixels(frame, own, everywhere);
}

// Runs of pixels that may show another index (own(i) >= 0) take it where that
// continues a run, or everywhere.
template <class Own>
void FillTransparentPixels(TGifFrame& frame, Own own, bool everywhere) {
  uint8_t* pixels = frame.PixelData();
  const size_t count = frame.PixelDataSize();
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

// What the screen shows, pixel by pixel, as the frames are drawn one after the other:
// a colour, or Unknown where nothing was drawn yet or the background was restored.
class TScreenColors {
public:
  static constexpr uint32_t Unknown = 0xFF000000u;
  // Screens larger than this are not followed (the fill from the screen is left out).
  static constexpr uint64_t MaxPixels = uint64_t(16) << 20;

  explicit TScreenColors(TGifDocument& document)
      : width_(document.Width()), height_(document.Height()) {
    if (uint64_t(width_) * uint64_t(height_) <= MaxPixels) colors_.assign(size_t(width_) * size_t(height_), Unknown);
  }
  bool Followed() const { return !colors_.empty(); }

  // The colour beneath (x, y) of the screen, or Unknown.
  uint32_t At(int x, int y) const {
    if (!Followed() || x < 0 || y < 0 || x >= width_ || y >= height_) return Unknown;
    return colors_[size_t(y) * size_t(width_) + size_t(x)];
  }

  // Draws the frame and leaves the screen as its disposal leaves it for the next one.
  void Draw(TGifFrame& frame, int disposal) {
    if (!Followed() || frame.IsBlank()) return;
    if (disposal == DisposalPrevious) saved_ = colors_;
    const TGifColorMap& map = frame.EffectiveColorMap();
    const int t = frame.HasTransparency() ? frame.TransparentIndex() : -1;
    const uint8_t* pixels = frame.PixelData();
    const int w = frame.FrameWidth(), h = frame.FrameHeight();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = frame.FrameLeft() + x, sy = frame.FrameTop() + y;
        if (sx >= width_ || sy >= height_) continue;
        const int index = pixels[size_t(y) * size_t(w) + size_t(x)];
        if (index == t) continue;
        colors_[size_t(sy) * size_t(width_) + size_t(sx)] =
            index < map.ColorCount() ? RGBToColor(map.EntryAt(index)) & 0xFFFFFFu : Unknown;
      }
    if (disposal == DisposalPrevious) {
      colors_.swap(saved_);
    } else if (disposal == DisposalBackground) {
      for (int y = frame.FrameTop(); y < std::min(height_, frame.FrameTop() + h); ++y)
        for (int x = frame.FrameLeft(); x < std::min(width_, frame.FrameLeft() + w); ++x)
          colors_[size_t(y) * size_t(width_) + size_t(x)] = Unknown;
    }
  }

private:
  int width_, height_;
  std::vector<uint32_t> colors_, saved_;
};

// Every transparent pixel that lies over a colour of the screen its map holds too
// shows that colour itself (runs only, or everywhere): the frame draws the same
// picture, often in longer strings.
void FillFromScreen(TGifFrame& frame, const TScreenColors& screen, bool everywhere) {
  if (!frame.HasTransparency() || frame.IsBlank()) return;
  const int t = frame.TransparentIndex();
  const TGifColorMap& map = frame.EffectiveColorMap();
  std::unordered_map<uint32_t, int> indexOf;
  for (int i = map.ColorCount() - 1; i >= 0; --i)
    if (i != t) indexOf[RGBToColor(map.EntryAt(i)) & 0xFFFFFFu] = i;
  const int width = frame.FrameWidth();
  const uint8_t* pixels = frame.PixelData();
  std::vector<int> own(frame.PixelDataSize(), -1);
  for (size_t i = 0; i < own.size(); ++i) {
    if (pixels[i] != t) continue;
    const uint32_t c = screen.At(frame.FrameLeft() + int(i % size_t(width)), frame.FrameTop() + int(i / size_t(width)));
    if (c == TScreenColors::Unknown) continue;
    if (auto found = indexOf.find(c); found != indexOf.end()) own[i] = found->second;
  }
  FillTransparentPixels(frame, [&](size_t i) { return own[i]; }, everywhere);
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
  // The screen beneath each frame, drawn from the frames as they end up (each shows
  // the same picture whichever way it is kept).
  TScreenColors screen(document);
  struct DrawAfter {
    TScreenColors& screen;
    TGifFrameList& frames;
    TGifFrame* frame;
    ~DrawAfter() {
      if (frames.IndexOf(frame) >= 0) screen.Draw(*frame, DisposalOf(*frame));
    }
  };
  for (size_t j = 0; j < before.size(); ++j) {
    TFrameBefore& b = before[j];
    TGifFrame* frame = b.frame;
    const DrawAfter drawAfter{screen, frames, frame};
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
      for (bool fromScreen : {false, true})
        for (bool everywhere : {false, true}) {
          if (fromScreen && !screen.Followed()) continue;
          std::memcpy(frame->PixelData(), masked.data(), masked.size());
          if (fromScreen)
            FillFromScreen(*frame, screen, everywhere);
          else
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
