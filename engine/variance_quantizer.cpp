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

// Splits along the channel of largest variance, between two of its 256 levels, where
// the two halves together leave the least squared error.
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
  // The points' weights and sums per level of that channel.
  struct TLevel {
    double weight = 0, sum[3] = {};
  };
  std::array<TLevel, 256> levels{};
  for (size_t i = box.begin; i < box.end; ++i) {
    const TPoint& p = points[i];
    TLevel& level = levels[size_t(std::clamp(int(p.c[axis]), 0, 255))];
    level.weight += p.weight;
    for (int c = 0; c < 3; ++c) level.sum[c] += double(p.weight) * p.c[c];
  }
  double weight = 0, sum[3] = {};
  double bestError = INFINITY;
  int cut = -1;
  for (int v = 0; v < 255; ++v) {
    weight += levels[size_t(v)].weight;
    for (int c = 0; c < 3; ++c) sum[c] += levels[size_t(v)].sum[c];
    const double rest = box.weight - weight;
    if (weight <= 0 || rest <= 0) continue;
    // The squares of both halves add up to the box's, so only the means' terms count.
    double error = 0;
    for (int c = 0; c < 3; ++c) {
      const double other = box.sum[c] - sum[c];
      error -= sum[c] * sum[c] / weight + other * other / rest;
    }
    if (error < bestError) {
      bestError = error;
      cut = v;
    }
  }
  auto first = points.begin() + std::ptrdiff_t(box.begin), last = points.begin() + std::ptrdiff_t(box.end);
  auto middle = first + 1;
  if (cut >= 0) {
    middle = std::stable_partition(first, last, [&](const TPoint& p) { return std::clamp(int(p.c[axis]), 0, 255) <= cut; });
  } else {
    // Every point on one level: the box splits at its median point instead.
    std::sort(first, last, [axis](const TPoint& a, const TPoint& b) { return a.c[axis] < b.c[axis]; });
    middle = first + (last - first) / 2;
  }
  const size_t at = size_t(middle - points.begin());
  return {MakeBox(points, box.begin, at), MakeBox(points, at, box.end)};
}

// The boxes' means; `owner` gets each point's box.
std::vector<std::array<double, 3>> MedianCut(std::vector<TPoint>& points, int colors, std::vector<uint16_t>& owner) {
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
  owner.assign(points.size(), 0);
  for (const TBox& box : boxes) {
    std::fill(owner.begin() + std::ptrdiff_t(box.begin), owner.begin() + std::ptrdiff_t(box.end),
              uint16_t(means.size()));
    means.push_back({box.sum[0] / box.weight, box.sum[1] / box.weight, box.sum[2] / box.weight});
  }
  return means;
}

// Lloyd's k-means over the weighted points, starting from the box means (each point
// in its box); stops when
// no centre moves by a twentieth of a level or after `rounds` rounds. Each point
// keeps bounds on its distance to its own centre and to every other one (Hamerly's
// method), so most points need no search; a search looks at the other centres in
// order of their distance from the point's own, and stops where none can be nearer.
void RefineByKMeans(const std::vector<TPoint>& points, std::vector<std::array<double, 3>>& centres,
                    std::vector<uint16_t>& owner, int rounds) {
  const size_t k = centres.size(), n = points.size();
  if (k < 2 || n == 0) return;
  constexpr size_t Sorted = 16;
  std::vector<float> centre(k * 3);
  // Per centre, the others by distance: (distance, index).
  std::vector<std::pair<float, uint16_t>> neighbours(k * (k - 1));
  auto load = [&] {
    for (size_t j = 0; j < k; ++j)
      for (int c = 0; c < 3; ++c) centre[j * 3 + size_t(c)] = float(centres[j][size_t(c)]);
    for (size_t j = 0; j < k; ++j) {
      auto* list = &neighbours[j * (k - 1)];
      size_t at = 0;
      for (size_t m = 0; m < k; ++m) {
        if (m == j) continue;
        const float* a = &centre[j * 3];
        const float* b = &centre[m * 3];
        const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
        list[at++] = {std::sqrt(dr * dr + dg * dg + db * db), uint16_t(m)};
      }
      // A search rarely looks past the nearest few: only they are sorted.
      std::partial_sort(list, list + std::min(Sorted, k - 1), list + (k - 1));
    }
  };
  load();
  auto distance = [&](const TPoint& p, size_t j) {
    const float* q = &centre[j * 3];
    const float dr = q[0] - p.c[0], dg = q[1] - p.c[1], db = q[2] - p.c[2];
    return std::sqrt(dr * dr + dg * dg + db * db);
  };
  std::vector<float> upper(n), lower(n);
  // The nearest centre and a bound on the second nearest, searching out from the
  // point's centre: a centre `d` away from it is at least d - r from the point.
  auto search = [&](size_t i) {
    const TPoint& p = points[i];
    const size_t own = owner[i];
    const float r = distance(p, own);
    float best = r, second = INFINITY;
    size_t chosen = own;
    const auto* list = &neighbours[own * (k - 1)];
    for (size_t m = 0; m < k - 1; ++m) {
      if (m < Sorted && list[m].first - r >= second) break;
      const float d = distance(p, list[m].second);
      if (d < best) {
        second = best;
        best = d;
        chosen = list[m].second;
      } else if (d < second) {
        second = d;
      }
    }
    owner[i] = uint16_t(chosen);
    upper[i] = best;
    lower[i] = second;
  };
  for (size_t i = 0; i < n; ++i) search(i);
  std::vector<double> weight(k), sum(k * 3);
  std::vector<float> moved(k);
  for (int round = 0; round < rounds; ++round) {
    std::fill(weight.begin(), weight.end(), 0.0);
    std::fill(sum.begin(), sum.end(), 0.0);
    for (size_t i = 0; i < n; ++i) {
      const TPoint& p = points[i];
      const size_t j = owner[i];
      weight[j] += p.weight;
      for (int c = 0; c < 3; ++c) sum[j * 3 + size_t(c)] += double(p.weight) * p.c[c];
    }
    float most = 0, nextMost = 0;
    size_t mostMoved = 0;
    for (size_t j = 0; j < k; ++j) {
      moved[j] = 0;
      if (weight[j] == 0) continue;  // an empty cluster keeps its centre
      double d2 = 0;
      for (int c = 0; c < 3; ++c) {
        const double v = sum[j * 3 + size_t(c)] / weight[j];
        d2 += (v - centres[j][size_t(c)]) * (v - centres[j][size_t(c)]);
        centres[j][size_t(c)] = v;
      }
      moved[j] = float(std::sqrt(d2));
      if (moved[j] > most) {
        nextMost = most;
        most = moved[j];
        mostMoved = j;
      } else if (moved[j] > nextMost) {
        nextMost = moved[j];
      }
    }
    if (most < 0.05f || round + 1 == rounds) break;
    load();
    for (size_t i = 0; i < n; ++i) {
      const size_t j = owner[i];
      upper[i] += moved[j];
      lower[i] -= j == mostMoved ? nextMost : most;
      // Half the distance to the nearest other centre bounds too; a small margin
      // keeps float rounding on the safe side.
      const float limit = std::max(0.5f * neighbours[j * (k - 1)].first, lower[i]) - 1e-3f;
      if (upper[i] <= limit) continue;
      search(i);
    }
  }
}

uint8_t Level(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }
}  // namespace

TPalette MakeBestQualityPalette(const TBitmap& picture, int colors) {
  colors = std::clamp(colors, 1, 256);
  TPalette palette;
  if (picture.Empty() || CollectExactColors(picture, colors, palette)) return palette;
  std::vector<TPoint> points = BinColors(picture);
  std::vector<uint16_t> owner;
  std::vector<std::array<double, 3>> centres = MedianCut(points, colors, owner);
  RefineByKMeans(points, centres, owner, 16);
  palette.clear();
  for (const auto& c : centres) palette.push_back(TRGB{Level(c[0]), Level(c[1]), Level(c[2])});
  return palette;
}
