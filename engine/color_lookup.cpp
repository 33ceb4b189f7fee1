#include "color_lookup.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kCacheSlots = 32768;

int KeyOf(const TRGB& c) { return ((c.b >> 3) << 10) | ((c.g >> 3) << 5) | (c.r >> 3); }
}  // namespace

TFastColorLookup::TFastColorLookup(const TPalette& palette)
    : TColorLookup(int(std::min<size_t>(palette.size(), 256))),
      palette_(palette.begin(), palette.begin() + Colors()),
      cache_(kCacheSlots, int16_t(-1)) {
  // Every entry answers for its own key unless an earlier entry already does.
  for (int i = 0; i < Colors(); ++i) {
    int16_t& slot = cache_[KeyOf(palette_[i])];
    if (slot < 0) slot = int16_t(i);
  }
}

int TFastColorLookup::Search(int key, int red, int green, int blue) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < Colors(); ++i) {
    const TRGB& p = palette_[i];
    int d = std::abs(p.r - red) + std::abs(p.g - green) + std::abs(p.b - blue);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;  // nothing later can beat an exact match
    }
  }
  cache_[key] = int16_t(best);
  return best;
}

TExactColorLookup::TExactColorLookup(const TPalette& palette)
    : TColorLookup(int(std::min<size_t>(palette.size(), 256))),
      palette_(palette.begin(), palette.begin() + Colors()),
      cellStart_(CellCount, -1) {}

int32_t TExactColorLookup::BuildCell(int cell) {
  constexpr int Cells = 256 / CellSize, Bits = CellBits;
  const int lo[3] = {((cell >> (2 * Bits)) & (Cells - 1)) * CellSize, ((cell >> Bits) & (Cells - 1)) * CellSize,
                     (cell & (Cells - 1)) * CellSize};
  // Squared distance from an entry to the nearest and the farthest colour of the cell.
  auto span = [&](const TRGB& p, bool farthest) {
    const int v[3] = {p.r, p.g, p.b};
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
      int d;
      if (farthest)
        d = std::max(std::abs(v[c] - lo[c]), std::abs(v[c] - (lo[c] + CellSize - 1)));
      else
        d = v[c] < lo[c] ? lo[c] - v[c] : (v[c] > lo[c] + CellSize - 1 ? v[c] - lo[c] - CellSize + 1 : 0);
      sum += d * d;
    }
    return sum;
  };
  // No colour of the cell is farther than `bound` from its nearest entry, so an
  // entry that is nowhere closer than that never wins inside the cell.
  int bound = 1 << 30;
  for (const TRGB& p : palette_) bound = std::min(bound, span(p, true));
  const int32_t start = int32_t(candidates_.size());
  candidates_.push_back({0, 0});
  for (int i = 0; i < Colors(); ++i) {
    const int closest = span(palette_[size_t(i)], false);
    if (closest <= bound) candidates_.push_back({closest, i});
  }
  std::stable_sort(candidates_.begin() + start + 1, candidates_.end(),
                   [](const TCandidate& a, const TCandidate& b) { return a.closest < b.closest; });
  candidates_[size_t(start)].entry = int32_t(candidates_.size() - size_t(start) - 2);
  cellStart_[size_t(cell)] = start;
  return start;
}
