#include "variance_quantizer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "color_rows.h"

namespace {
// The picture's colours when there are no more than `limit`, in order of first
// appearance; false as soon as there are more.
bool CollectExactColors(const TBitmap& picture, int limit, TPalette& colors) {
  constexpr uint32_t Empty = 0xFFFFFFFF;
  std::array<uint32_t, 1024> slots;  // four times the most colours asked for
  slots.fill(Empty);
  TRgbRowReader reader(picture);
  uint32_t previous = Empty;
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* row = reader.Row(y);
    for (int x = 0; x < picture.Width(); ++x, row += 3) {
      const uint32_t rgb = uint32_t(row[0]) << 16 | uint32_t(row[1]) << 8 | row[2];
      if (rgb == previous) continue;
      previous = rgb;
      uint32_t h = (rgb * 2654435761u) >> 22;
      while (slots[h] != Empty && slots[h] != rgb) h = (h + 1) & 1023;
      if (slots[h] == rgb) continue;
      if (int(colors.size()) == limit) return false;
      slots[h] = rgb;
      colors.push_back(TRGB{row[0], row[1], row[2]});
    }
  }
  return true;
}

struct TPoint {
  float c[3];
  float weight;
};

// Pixels binned by the top 6 bits of each channel; each bin becomes one point at
// the exact mean of its pixels, weighted by their number.
std::vector<TPoint> BinColors(const TBitmap& picture) {
  struct TBin {
    uint32_t count, low[3];  // sums of the 2 low bits: they cannot overflow
  };
  std::vector<TBin> bins(size_t(1) << 18, TBin{0, {0, 0, 0}});
  TRgbRowReader reader(picture);
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* row = reader.Row(y);
    for (int x = 0; x < picture.Width(); ++x, row += 3) {
      TBin& bin = bins[size_t(row[0] >> 2) << 12 | size_t(row[1] >> 2) << 6 | size_t(row[2] >> 2)];
      ++bin.count;
      bin.low[0] += row[0] & 3;
      bin.low[1] += row[1] & 3;
      bin.low[2] += row[2] & 3;
    }
  }
  std::vector<TPoint> points;
  for (size_t i = 0; i < bins.size(); ++i) {
    const TBin& bin = bins[i];
    if (bin.count == 0) continue;
    const size_t top[3] = {(i >> 12) << 2, ((i >> 6) & 63) << 2, (i & 63) << 2};
    TPoint p;
    for (int c = 0; c < 3; ++c) p.c[c] = float(double(top[c]) + double(bin.low[c]) / bin.count);
    p.weight = float(bin.count);
    points.push_back(p);
  }
  return points;
}

struct TBox {
  size_t begin, end;
  double weight = 0, sum[3] = {}, squares[3] = {};
  double Error() const {
    double e = 0;
    for (int c = 0; c < 3; ++c) e += squares[c] - sum[c] * sum[c] / weight;
    return e;
  }
};

TBox MakeBox(const std::vector<TPoint>& points, size_t begin, size_t end) {
  TBox box{begin, end};
  for (size_t i = begin; i < end; ++i) {
    const TPoint& p = points[i];
    box.weight += p.weight;
    for (int c = 0; c < 3; ++c) {
      box.sum[c] += double(p.weight) * p.c[c];
      box.squares[c] += double(p.weight) * p.c[c] * p.c[c];
    }
  }
  return box;
}

// Splits along the channel of largest variance, at the cut that leaves the least
// squared error in the two halves together.
std::pair<TBox, TBox> SplitBox(std::vector<TPoint>& points, const TBox& box) {
  int axis = 0;
  double widest = -1;
  for (int c = 0; c < 3; ++c) {
    const double variance = box.squares[c] - box.sum[c] * box.sum[c] / box.weight;
    if (variance > widest) {
      widest = variance;
      axis = c;
    }
  }
  std::sort(points.begin() + std::ptrdiff_t(box.begin), points.begin() + std::ptrdiff_t(box.end),
            [axis](const TPoint& a, const TPoint& b) { return a.c[axis] < b.c[axis]; });
  double weight = 0, sum[3] = {};
  double bestError = INFINITY;
  size_t cut = box.begin + 1;
  for (size_t i = box.begin; i + 1 < box.end; ++i) {
    const TPoint& p = points[i];
    weight += p.weight;
    for (int c = 0; c < 3; ++c) sum[c] += double(p.weight) * p.c[c];
    // The squares of both halves add up to the box's, so only the means' terms count.
    double error = 0;
    const double rest = box.weight - weight;
    for (int c = 0; c < 3; ++c) {
      const double other = box.sum[c] - sum[c];
      error -= sum[c] * sum[c] / weight + other * other / rest;
    }
    if (error < bestError) {
      bestError = error;
      cut = i + 1;
    }
  }
  return {MakeBox(points, box.begin, cut), MakeBox(points, cut, box.end)};
}

std::vector<std::array<double, 3>> MedianCut(std::vector<TPoint>& points, int colors) {
  std::vector<TBox> boxes{MakeBox(points, 0, points.size())};
  std::vector<double> errors{boxes[0].Error()};
  while (int(boxes.size()) < colors) {
    size_t worst = 0;
    for (size_t i = 1; i < boxes.size(); ++i)
      if (errors[i] > errors[worst]) worst = i;
    if (errors[worst] <= 0 || boxes[worst].end - boxes[worst].begin < 2) break;
    auto [left, right] = SplitBox(points, boxes[worst]);
    boxes[worst] = left;
    errors[worst] = left.end - left.begin < 2 ? 0 : left.Error();
    boxes.push_back(right);
    errors.push_back(right.end - right.begin < 2 ? 0 : right.Error());
  }
  std::vector<std::array<double, 3>> means;
  for (const TBox& box : boxes)
    means.push_back({box.sum[0] / box.weight, box.sum[1] / box.weight, box.sum[2] / box.weight});
  return means;
}

// Lloyd's k-means over the weighted points, starting from the box means; stops when
// no centre moves by a tenth of a level or after a fixed number of rounds.
void RefineByKMeans(const std::vector<TPoint>& points, std::vector<std::array<double, 3>>& centres) {
  const size_t k = centres.size();
  std::vector<float> cr(k), cg(k), cb(k);
  std::vector<double> weight(k), sum(k * 3);
  for (int round = 0; round < 8; ++round) {
    for (size_t j = 0; j < k; ++j) {
      cr[j] = float(centres[j][0]);
      cg[j] = float(centres[j][1]);
      cb[j] = float(centres[j][2]);
    }
    std::fill(weight.begin(), weight.end(), 0.0);
    std::fill(sum.begin(), sum.end(), 0.0);
    for (const TPoint& p : points) {
      size_t best = 0;
      float bestDistance = INFINITY;
      for (size_t j = 0; j < k; ++j) {
        const float dr = cr[j] - p.c[0], dg = cg[j] - p.c[1], db = cb[j] - p.c[2];
        const float d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
          bestDistance = d;
          best = j;
        }
      }
      weight[best] += p.weight;
      for (int c = 0; c < 3; ++c) sum[best * 3 + size_t(c)] += double(p.weight) * p.c[c];
    }
    double moved = 0;
    for (size_t j = 0; j < k; ++j) {
      if (weight[j] == 0) continue;  // an empty cluster keeps its centre
      for (int c = 0; c < 3; ++c) {
        const double v = sum[j * 3 + size_t(c)] / weight[j];
        moved = std::max(moved, std::abs(v - centres[j][size_t(c)]));
        centres[j][size_t(c)] = v;
      }
    }
    if (moved < 0.1) break;
  }
}

uint8_t Level(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }
}  // namespace

TPalette MakeBestQualityPalette(const TBitmap& picture, int colors) {
  colors = std::clamp(colors, 1, 256);
  TPalette palette;
  if (picture.Empty() || CollectExactColors(picture, colors, palette)) return palette;
  std::vector<TPoint> points = BinColors(picture);
  std::vector<std::array<double, 3>> centres = MedianCut(points, colors);
  RefineByKMeans(points, centres);
  palette.clear();
  for (const auto& c : centres) palette.push_back(TRGB{Level(c[0]), Level(c[1]), Level(c[2])});
  return palette;
}
