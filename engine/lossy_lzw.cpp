#include "lossy_lzw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "gif_clip.h"
#include "gif_document.h"

int LossyErrorBound(int level) { return (std::clamp(level, 0, MaxLossyLevel) + 3) / 4; }

namespace {

// The LZW string table as a tree, so that every string one pixel longer than a
// given one can be listed: the hash table of the lossless coder finds only one.
class TStringTree {
public:
  static constexpr int MaxCodes = 4096;
  // The coder clears its table once it holds this code (the lossless coder's rule).
  static constexpr int LastCode = 4094;

  void Reset(int clearCode) {
    clearCode_ = clearCode;
    next_ = clearCode + 2;
    for (int i = 0; i < clearCode; ++i) firstChild_[size_t(i)] = -1;
  }
  bool Full() const { return next_ > LastCode; }
  void Add(int parent, int value) {
    const int node = next_++;
    value_[size_t(node)] = uint8_t(value);
    firstChild_[size_t(node)] = -1;
    nextSibling_[size_t(node)] = firstChild_[size_t(parent)];
    firstChild_[size_t(parent)] = int16_t(node);
  }
  int FirstChild(int node) const { return firstChild_[size_t(node)]; }
  int NextSibling(int node) const { return nextSibling_[size_t(node)]; }
  int Value(int node) const { return node < clearCode_ ? node : value_[size_t(node)]; }

private:
  int clearCode_ = 0, next_ = 0;
  std::array<int16_t, MaxCodes> firstChild_{}, nextSibling_{};
  std::array<uint8_t, MaxCodes> value_{};
};

enum TPixelKind : uint8_t {
  KindFree,   // any entry within the bound
  KindExact,  // only the wanted index
  KindStill   // only what the screen shows already
};

struct TPixelRule {
  uint8_t want;
  TPixelKind kind;
  bool transparentOk;  // free pixels: what lies beneath is close enough
  uint8_t bound;       // free pixels: how far another entry may be
  int16_t same;        // still pixels: the entry of the colour beneath, or -1
};

class TLossyCoder {
public:
  TLossyCoder(TLossyFrame& frame, int bound) : frame_(frame), bound_(bound) {}
  int Run();

private:
  bool Accepts(int value, size_t k) const {
    const TPixelRule& r = rules_[k];
    switch (r.kind) {
      case KindExact: return value == r.want;
      case KindStill: return value == r.same || value == transparent_;
      default:
        if (value == transparent_) return r.transparentOk;
        return distance_[size_t(r.want) * 256 + size_t(value)] <= r.bound;
    }
  }
  // How many more pixels from k on the strings below `node` can take, searched
  // depth first over at most `budget` strings.
  int Longest(int node, size_t k, int& budget) const;
  // The child of `node` that takes pixel k and leads furthest, or -1.
  int BestChild(int node, size_t k) const;
  // The first pixel of a new string at k: the candidate value leading furthest.
  int BestStart(size_t k) const;
  void BuildRules();

  TLossyFrame& frame_;
  int bound_;
  int transparent_ = -1;
  std::vector<size_t> order_;  // pixel offsets in coding order (interlace passes)
  std::vector<TPixelRule> rules_;
  std::vector<uint8_t> distance_;  // 256 x 256: from entry a to entry b; 255 and more: too far
  std::vector<std::vector<uint8_t>> neighbours_;  // per entry, the close entries, nearest first
  TStringTree tree_;
};

int TLossyCoder::Longest(int node, size_t k, int& budget) const {
  if (k >= order_.size()) return 0;
  int best = 0;
  for (int c = tree_.FirstChild(node); c >= 0 && budget > 0; c = tree_.NextSibling(c)) {
    if (!Accepts(tree_.Value(c), k)) continue;
    --budget;
    best = std::max(best, 1 + Longest(c, k + 1, budget));
  }
  return best;
}

int TLossyCoder::BestChild(int node, size_t k) const {
  int best = -1, bestLength = -1, candidates = 0;
  for (int c = tree_.FirstChild(node); c >= 0; c = tree_.NextSibling(c)) {
    if (!Accepts(tree_.Value(c), k)) continue;
    ++candidates;
    if (best < 0) best = c;
  }
  // One way on needs no look ahead.
  if (candidates <= 1) return best;
  for (int c = tree_.FirstChild(node); c >= 0; c = tree_.NextSibling(c)) {
    if (!Accepts(tree_.Value(c), k)) continue;
    int budget = 24;
    const int length = Longest(c, k + 1, budget);
    // Ties go to the wanted pixel itself, then to the first found.
    if (length > bestLength || (length == bestLength && tree_.Value(c) == rules_[k].want)) {
      bestLength = length;
      best = c;
    }
  }
  return best;
}

int TLossyCoder::BestStart(size_t k) const {
  const TPixelRule& r = rules_[k];
  if (r.kind == KindExact) return r.want;
  std::vector<int> candidates;
  if (r.kind == KindStill) {
    if (r.same >= 0) candidates.push_back(r.same);
    if (transparent_ >= 0) candidates.push_back(transparent_);
  } else {
    for (uint8_t v : neighbours_[r.want]) {
      if (distance_[size_t(r.want) * 256 + v] > r.bound) break;
      candidates.push_back(v);
      if (candidates.size() >= 12) break;
    }
    if (r.transparentOk) candidates.push_back(transparent_);
  }
  int best = candidates.empty() ? r.want : candidates[0], bestLength = -1;
  for (int v : candidates) {
    int budget = 24;
    const int length = Longest(v, k + 1, budget);
    if (length > bestLength) {
      bestLength = length;
      best = v;
    }
  }
  return best;
}

void TLossyCoder::BuildRules() {
  const int width = frame_.Width, height = frame_.Height;
  const int colors = std::min<int>(int(frame_.Palette.size()), 256);
  transparent_ = frame_.TransparentIndex >= 0 && frame_.TransparentIndex < 256 ? frame_.TransparentIndex : -1;
  const auto& pal = frame_.Palette;
  distance_.assign(256 * 256, 255);
  neighbours_.assign(256, {});
  for (int a = 0; a < colors; ++a) {
    std::vector<std::pair<int, int>> near;
    for (int b = 0; b < colors; ++b) {
      if (b == transparent_) continue;
      const int d = ChannelDistance(pal[a].r, pal[a].g, pal[a].b, pal[b].r, pal[b].g, pal[b].b);
      if (d > bound_) continue;
      distance_[size_t(a) * 256 + size_t(b)] = uint8_t(d);
      near.push_back({d, b});
    }
    std::stable_sort(near.begin(), near.end());
    for (auto [d, b] : near) neighbours_[size_t(a)].push_back(uint8_t(b));
  }
  // The entry of each colour, for pixels that must show exactly what is beneath.
  std::unordered_map<uint32_t, int> entryOf;
  for (int i = colors - 1; i >= 0; --i)
    if (i != transparent_) entryOf[uint32_t(pal[size_t(i)].r) << 16 | uint32_t(pal[size_t(i)].g) << 8 | pal[size_t(i)].b] = i;

  order_.clear();
  order_.reserve(size_t(width) * height);
  auto addRow = [&](int y) {
    for (int x = 0; x < width; ++x) order_.push_back(size_t(y) * width + x);
  };
  if (frame_.Interlaced) {
    static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < height; y += step[pass]) addRow(y);
  } else {
    for (int y = 0; y < height; ++y) addRow(y);
  }
  // Where the picture is flat, a changed pixel shows as noise; where it changes
  // anyway, it hides. Each pixel's bound follows the largest step to a neighbour:
  // at least a quarter of the level's bound, at most all of it.
  const auto colourAt = [&](int x, int y, TRGB& c) {
    const int v = frame_.Pixels[size_t(y) * width + x];
    if (v == transparent_ || v >= colors) return false;
    c = pal[size_t(v)];
    return true;
  };
  std::vector<uint8_t> pixelBound(size_t(width) * height, uint8_t(bound_));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      TRGB c, n;
      if (!colourAt(x, y, c)) continue;
      int activity = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height || !colourAt(nx, ny, n)) continue;
          activity = std::max(activity, ChannelDistance(c.r, c.g, c.b, n.r, n.g, n.b));
        }
      pixelBound[size_t(y) * width + x] = uint8_t(std::min(bound_, std::max(bound_ / 4, 2 * activity)));
    }
  rules_.resize(order_.size());
  for (size_t k = 0; k < order_.size(); ++k) {
    const size_t o = order_[k];
    TPixelRule& r = rules_[k];
    r = {frame_.Pixels[o], KindExact, false, pixelBound[o], -1};
    if (r.want == transparent_ || r.want >= colors) continue;
    const uint8_t* under = frame_.Beneath ? frame_.Beneath + o * 4 : nullptr;
    const bool shown = under && under[3] != 0;
    if (frame_.Still && frame_.Still[o]) {
      if (shown) {
        auto found = entryOf.find(uint32_t(under[0]) << 16 | uint32_t(under[1]) << 8 | under[2]);
        if (found != entryOf.end()) r.same = int16_t(found->second);
      }
      // Without the colour beneath in the map, the pixel keeps the wanted entry.
      if (r.same >= 0 || (shown && transparent_ >= 0)) r.kind = KindStill;
      if (!shown) r.same = -1, r.kind = KindExact;
      continue;
    }
    r.kind = KindFree;
    const TRGB w = pal[r.want];
    r.transparentOk = transparent_ >= 0 && shown && ChannelDistance(under[0], under[1], under[2], w.r, w.g, w.b) <= bound_;
  }
}

int TLossyCoder::Run() {
  if (frame_.Width <= 0 || frame_.Height <= 0 || !frame_.Pixels) return 0;
  BuildRules();
  int bits = 2;
  int highest = std::max<int>(int(frame_.Palette.size()) - 1, 0);
  for (const TPixelRule& r : rules_) highest = std::max<int>(highest, r.want);
  while (bits < 8 && (1 << bits) <= highest) ++bits;
  const int clearCode = 1 << bits;
  tree_.Reset(clearCode);

  std::vector<uint8_t> chosen(order_.size());
  size_t k = 0;
  int pending = -1;  // the string just written, waiting for the pixel that extends it
  while (k < order_.size()) {
    if (pending >= 0 && tree_.Full()) {
      tree_.Reset(clearCode);
      pending = -1;
    }
    int node = BestStart(k);
    if (pending >= 0) tree_.Add(pending, node);
    chosen[k++] = uint8_t(node);
    for (;;) {
      if (k >= order_.size()) break;
      const int child = BestChild(node, k);
      if (child < 0) break;
      chosen[k++] = uint8_t(tree_.Value(child));
      node = child;
    }
    pending = node;
  }
  int changed = 0;
  for (size_t i = 0; i < order_.size(); ++i) {
    uint8_t& p = frame_.Pixels[order_[i]];
    changed += p != chosen[i];
    p = chosen[i];
  }
  return changed;
}

}  // namespace

int LossyRecodeFrame(TLossyFrame& frame, int level) {
  const int bound = LossyErrorBound(level);
  if (bound <= 0) return 0;
  TLossyCoder coder(frame, bound);
  return coder.Run();
}

void ApplyLossyCoding(TGifDocument& document, int level) {
  if (LossyErrorBound(level) <= 0) return;
  const int width = document.Width(), height = document.Height();
  // What the document shows, and what the recoded frames show so far.
  TScreenComposer source(width, height), output(width, height);
  TGifFrameList& frames = document.FrameItems();
  std::vector<uint8_t> beneath, still;
  for (int i = 0; i < frames.ItemCount(); ++i) {
    TGifFrame& frame = *frames.FrameAt(i);
    source.BeginFrame();
    output.BeginFrame();
    if (!frame.IsBlank()) {
      const int fw = frame.FrameWidth(), fh = frame.FrameHeight();
      const TGifColorMap& map = frame.EffectiveColorMap();
      TLossyFrame lossy;
      lossy.Width = fw;
      lossy.Height = fh;
      lossy.Interlaced = frame.IsInterlaced();
      lossy.Palette.assign(map.Entries(), map.Entries() + map.ColorCount());
      lossy.TransparentIndex = frame.TransparentIndex();
      lossy.Pixels = frame.PixelData();
      beneath.assign(size_t(fw) * fh * 4, 0);
      still.assign(size_t(fw) * fh, 0);
      const uint8_t* src = source.Rgba();
      const uint8_t* out = output.Rgba();
      for (int y = 0; y < fh; ++y) {
        const int sy = frame.FrameTop() + y;
        if (sy >= height) break;
        for (int x = 0; x < fw; ++x) {
          const int sx = frame.FrameLeft() + x;
          if (sx >= width) break;
          const size_t o = size_t(y) * fw + x, s = (size_t(sy) * width + sx) * 4;
          std::memcpy(&beneath[o * 4], out + s, 4);
          const int index = lossy.Pixels[o];
          if (src[s + 3] && index < map.ColorCount() && index != lossy.TransparentIndex) {
            const TRGB c = map.EntryAt(index);
            still[o] = c.r == src[s] && c.g == src[s + 1] && c.b == src[s + 2];
          }
        }
      }
      lossy.Beneath = beneath.data();
      lossy.Still = still.data();
      source.PaintFrame(frame);
      if (LossyRecodeFrame(lossy, level) > 0) {
        frame.DiscardFrameBitmap();
        frame.DiscardFrameMask();
      }
    } else {
      source.PaintFrame(frame);
    }
    output.PaintFrame(frame);
  }
  document.NotifyChange();
}
