/*
 * Measures how alike two pictures or two animations look, on luma only. Pictures become float luma
 * planes, and LumaSsim compares them window by window. ScaleLuma and ScaleRgba resize a smaller
 * result so it can be set against its source. TSsimReference keeps each source frame's luma and
 * delay, and Compare walks the source's timeline, picking, scaling and scoring the result frame
 * shown at each source frame's start.
 */
#include "ssim.h"

#include <algorithm>
#include <cmath>

#include "gif_clip.h"

namespace {
// Each pixel becomes weighted red, green and blue, from 0 to 255; alpha is only tested for zero.
std::vector<float> Luma(const uint8_t* rgba, int width, int height) {
  std::vector<float> y(size_t(width) * height);
  for (size_t i = 0; i < y.size(); ++i) {
    const uint8_t* p = rgba + i * 4;
    y[i] = p[3] ? 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2] : 0.0f;
  }
  return y;
}
}  // namespace

namespace {
// Means, variances and the covariance come from running sums over each window (the mean of squares
// minus the squared mean), and the score is the plain average over windows. Windows start every 4
// pixels while they still fit, so on a 10-wide plane only left = 0 fits and columns 8 and 9 are
// never seen.
double LumaSsim(const float* ya, const float* yb, int width, int height) {
  constexpr double C1 = (0.01 * 255) * (0.01 * 255), C2 = (0.03 * 255) * (0.03 * 255);
  // A picture under 8 pixels on a side gets one square window as large as its shorter side: 5 x 3
  // gives a single 3 x 3 window.
  const int win = std::min({8, width, height});
  double sum = 0;
  int windows = 0;
  for (int top = 0; top + win <= height; top += 4) {
    for (int left = 0; left + win <= width; left += 4) {
      double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (int y = top; y < top + win; ++y) {
        const float* ra = ya + size_t(y) * width + left;
        const float* rb = yb + size_t(y) * width + left;
        for (int x = 0; x < win; ++x) {
          const double va = ra[x], vb = rb[x];
          sa += va;
          sb += vb;
          saa += va * va;
          sbb += vb * vb;
          sab += va * vb;
        }
      }
      const double n = double(win) * win;
      const double ma = sa / n, mb = sb / n;
      const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
      sum += ((2 * ma * mb + C1) * (2 * cov + C2)) / ((ma * ma + mb * mb + C1) * (va + vb + C2));
      ++windows;
    }
  }
  return windows ? sum / windows : 1.0;
}

// A luma plane scaled up (or down) bilinearly, pixel centres aligned.
std::vector<float> ScaleLuma(const std::vector<float>& luma, int width, int height, int newWidth, int newHeight) {
  if (width == newWidth && height == newHeight) return luma;
  struct TTap {
    int i, j;
    float a;
  };
  // For each output column (or row) this gives the two source indices and the weight of the
  // second, from the source position (k + 0.5) * from / to - 0.5 clamped to the picture. From 4 to
  // 8, k = 3 gives 1.25, so the taps are 1 and 2 with a = 0.25. k = 7 gives 3.25, so both taps are
  // 3 and the edge pixel repeats.
  auto taps = [](int from, int to) {
    std::vector<TTap> t(static_cast<size_t>(to));
    for (int k = 0; k < to; ++k) {
      const double f = std::max(0.0, (k + 0.5) * from / to - 0.5);
      const int i = std::min(int(f), from - 1);
      t[size_t(k)] = {i, std::min(i + 1, from - 1), float(f - i)};
    }
    return t;
  };
  // The tap tables are built once per axis and reused for every row and column.
  const std::vector<TTap> xs = taps(width, newWidth), ys = taps(height, newHeight);
  std::vector<float> out(size_t(newWidth) * newHeight);
  for (int y = 0; y < newHeight; ++y) {
    const TTap ty = ys[size_t(y)];
    const float* r0 = &luma[size_t(ty.i) * width];
    const float* r1 = &luma[size_t(ty.j) * width];
    float* o = &out[size_t(y) * newWidth];
    for (int x = 0; x < newWidth; ++x) {
      const TTap tx = xs[size_t(x)];
      const float top = r0[tx.i] + (r0[tx.j] - r0[tx.i]) * tx.a;
      const float bottom = r1[tx.i] + (r1[tx.j] - r1[tx.i]) * tx.a;
      o[x] = top + (bottom - top) * ty.a;
    }
  }
  return out;
}
}  // namespace

double PictureSsim(const uint8_t* a, const uint8_t* b, int width, int height) {
  // A side of zero or less scores 1, as though the pictures matched.
  if (width <= 0 || height <= 0) return 1.0;
  const std::vector<float> ya = Luma(a, width, height), yb = Luma(b, width, height);
  return LumaSsim(ya.data(), yb.data(), width, height);
}

std::vector<uint8_t> ScaleRgba(const std::vector<uint8_t>& rgba, int width, int height, int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return rgba;
  std::vector<uint8_t> out(size_t(newWidth) * newHeight * 4);
  // If either side shrinks, both axes use the box average; bilinear is used only when neither side
  // shrinks.
  const bool shrinking = newWidth < width || newHeight < height;
  for (int y = 0; y < newHeight; ++y) {
    for (int x = 0; x < newWidth; ++x) {
      uint8_t* o = &out[(size_t(y) * newWidth + x) * 4];
      if (shrinking) {
        // A box average over the source pixels this one covers.
        const int x0 = x * width / newWidth, x1 = std::max(x0 + 1, (x + 1) * width / newWidth);
        const int y0 = y * height / newHeight, y1 = std::max(y0 + 1, (y + 1) * height / newHeight);
        int sum[4] = {0, 0, 0, 0}, opaque = 0, count = 0;
        for (int sy = y0; sy < y1; ++sy)
          for (int sx = x0; sx < x1; ++sx) {
            const uint8_t* p = &rgba[(size_t(sy) * width + sx) * 4];
            ++count;
            if (!p[3]) continue;
            ++opaque;
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
          }
        // Transparent where most of the covered pixels are.
        if (opaque * 2 < count) {
          o[0] = o[1] = o[2] = o[3] = 0;
        } else {
          // Here at least half the covered pixels are opaque, so opaque is never zero; a tie such
          // as 2 of 4 stays opaque. The mean of the opaque pixels rounds half up.
          for (int c = 0; c < 3; ++c) o[c] = uint8_t((sum[c] + opaque / 2) / opaque);
          o[3] = 255;
        }
        continue;
      }
      // This uses the same centre-aligned mapping as ScaleLuma.
      const double fx = std::max(0.0, (x + 0.5) * width / newWidth - 0.5);
      const double fy = std::max(0.0, (y + 0.5) * height / newHeight - 0.5);
      const int ix = std::min(int(fx), width - 1), iy = std::min(int(fy), height - 1);
      const int jx = std::min(ix + 1, width - 1), jy = std::min(iy + 1, height - 1);
      const double ax = fx - ix, ay = fy - iy;
      auto at = [&](int sx, int sy) { return &rgba[(size_t(sy) * width + sx) * 4]; };
      const uint8_t *p00 = at(ix, iy), *p10 = at(jx, iy), *p01 = at(ix, jy), *p11 = at(jx, jy);
      for (int c = 0; c < 3; ++c) {
        const double v = (p00[c] * (1 - ax) + p10[c] * ax) * (1 - ay) + (p01[c] * (1 - ax) + p11[c] * ax) * ay;
        o[c] = uint8_t(std::clamp(std::lround(v), 0l, 255l));
      }
      // Alpha comes from the nearest source pixel rather than a blend, so it stays 0 or 255.
      o[3] = at(std::min(int(fx + 0.5), width - 1), std::min(int(fy + 0.5), height - 1))[3];
    }
  }
  return out;
}

// A delay below 1 counts as 1, so every source frame takes time on the timeline; each frame's luma
// is made here once.
TSsimReference::TSsimReference(const TClip& source) : width_(source.Width), height_(source.Height) {
  for (const TClipFrame& frame : source.Frames) {
    delays_.push_back(std::max(frame.Delay, 1));
    luma_.push_back(Luma(frame.Rgba.data(), width_, height_));
  }
}

double TSsimReference::Compare(const TClip& result) const {
  if (luma_.empty()) return 1.0;
  if (result.Frames.empty()) return 0.0;
  double sum = 0;
  int64_t sourceTime = 0, resultEnd = std::max(result.Frames[0].Delay, 1);
  // scaled records which result frame `shown` was made from; SIZE_MAX means none yet.
  size_t r = 0, scaled = SIZE_MAX;
  std::vector<float> shown;
  // resultEnd is the time result frame r stops showing. r advances until a frame still shows at
  // sourceTime, and the last frame stays up once the result runs out. With source delays 10, 10,
  // 10 and result delays 20, 10, source frames 0 and 1 meet result frame 0, and frame 2 at time 20
  // meets frame 1.
  for (size_t n = 0; n < luma_.size(); ++n) {
    while (r + 1 < result.Frames.size() && resultEnd <= sourceTime) resultEnd += std::max(result.Frames[++r].Delay, 1);
    // A result frame shown over several source frames is scaled once.
    if (r != scaled) {
      shown = ScaleLuma(Luma(result.Frames[r].Rgba.data(), result.Width, result.Height), result.Width, result.Height,
                        width_, height_);
      scaled = r;
    }
    sum += LumaSsim(luma_[n].data(), shown.data(), width_, height_);
    sourceTime += delays_[n];
  }
  // Every source frame weighs the same, whatever its delay.
  return sum / double(luma_.size());
}

// Builds a reference for one comparison only; keeping a TSsimReference avoids remaking the
// source's luma for each result.
double ClipSsim(const TClip& source, const TClip& result) { return TSsimReference(source).Compare(result); }
