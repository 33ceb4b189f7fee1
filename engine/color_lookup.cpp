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
