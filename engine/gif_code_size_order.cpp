// The optimizer's last colour-map step: the global map ordered so that frames of few
// colours get narrow codes.
#include <algorithm>
#include <array>
#include <vector>

#include "gif_optimizer_steps.h"

namespace optimizer_steps {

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
    bool showsTransparent;
  };
  std::vector<TUse> uses;
  std::array<uint64_t, 256> total{};
  for (const auto& frame : document.FrameItems()) {
    // Every pixel of every frame is looked at: a stop asked for ends it here.
    document.CheckStop();
    if (frame->IsBlank() || frame->OwnColorMap().ColorCount() > 0) continue;
    TUse use{frame.get(), {}, 0, false};
    const int t = frame->TransparentIndex();
    const uint8_t* p = frame->PixelData();
    for (size_t i = 0, n = frame->PixelDataSize(); i < n; ++i) {
      if (p[i] == t) {
        use.showsTransparent = true;
        continue;
      }
      if (p[i] >= count) return;  // an index past the map: leave the frames alone
      use.shown[p[i]] = true;
      ++total[p[i]];
    }
    use.colors = int(std::count(use.shown.begin(), use.shown.end(), true));
    uses.push_back(use);
  }
  if (uses.empty()) return;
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
  // A frame's transparent index under an order: the lowest entry it does not show.
  auto transparentUnder = [&](const TUse& use, const std::array<int, 256>& order) {
    const int t = use.frame->TransparentIndex();
    if (t < 0) return t;
    std::array<bool, 256> shown{};
    for (int i = 0; i < count; ++i) shown[size_t(order[size_t(i)])] = use.shown[size_t(i)];
    int free = 0;
    while (free < count && shown[size_t(free)]) ++free;
    return free < count ? free : t;
  };
  // The code size the encoder picks follows from the highest index a frame shows, and
  // coding the same pixels under other indexes of the same code size gives the same
  // bytes: only frames whose highest index needs another code size are coded to compare.
  auto bitsFor = [](int highest) {
    int bits = 2;
    while (bits < 8 && (1 << bits) <= highest) ++bits;
    return bits;
  };
  auto neededBits = [&](const TUse& use, const std::array<int, 256>& order) {
    int highest = use.showsTransparent ? transparentUnder(use, order) : 0;
    for (int i = 0; i < count; ++i)
      if (use.shown[size_t(i)]) highest = std::max(highest, order[size_t(i)]);
    return bitsFor(highest);
  };
  auto bitsNow = [&](const TUse& use) {
    int highest = use.showsTransparent ? use.frame->TransparentIndex() : 0;
    for (int i = 0; i < count; ++i)
      if (use.shown[size_t(i)]) highest = std::max(highest, i);
    return bitsFor(highest);
  };
  const TColorMapState before(document);
  const std::vector<TRGB> colors(global.Entries(), global.Entries() + count);
  const int background = document.ScreenHeader().BackgroundIndex();
  auto apply = [&](const std::array<int, 256>& order) {
    std::vector<TRGB> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) entries[size_t(order[size_t(i)])] = colors[size_t(i)];
    global.ReplaceEntries(entries);
    if (background < count) document.ScreenHeader().SetScreenBackgroundIndex(order[size_t(background)]);
    for (const TUse& use : uses) {
      document.CheckStop();
      TGifFrame& frame = *use.frame;
      const int t = frame.TransparentIndex(), newT = transparentUnder(use, order);
      uint8_t* p = frame.PixelData();
      for (size_t i = 0, n = frame.PixelDataSize(); i < n; ++i)
        p[i] = uint8_t(p[i] == t ? newT : order[p[i]]);
      if (newT != t) frame.ControlExtension()->SetTransparentIndex(newT);
      frame.DiscardFrameBitmap();
      frame.DiscardFrameMask();
    }
  };
  std::vector<size_t> sizeNow(uses.size(), 0);  // coded when first needed
  std::ptrdiff_t bestGain = 0;
  int best = -1;
  for (int k = 0; k < int(orders.size()); ++k) {
    std::vector<size_t> changed;
    for (size_t f = 0; f < uses.size(); ++f)
      if (neededBits(uses[f], orders[size_t(k)]) != bitsNow(uses[f])) changed.push_back(f);
    if (changed.empty()) continue;
    std::ptrdiff_t gain = 0;
    for (size_t f : changed) {
      if (sizeNow[f] == 0) sizeNow[f] = CodedSize(*uses[f].frame);
      gain += std::ptrdiff_t(sizeNow[f]);
    }
    apply(orders[size_t(k)]);
    for (size_t f : changed) gain -= std::ptrdiff_t(CodedSize(*uses[f].frame));
    before.Restore(document);
    if (gain > bestGain) {
      bestGain = gain;
      best = k;
    }
  }
  if (best < 0) return;
  apply(orders[size_t(best)]);
  if (best > 0) global.SetSortedByUse(false);
  progress.FrameChanged();
}

}  // namespace optimizer_steps
