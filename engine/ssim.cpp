#include "ssim.h"

#include <algorithm>
#include <cmath>

#include "gif_clip.h"

namespace {
std::vector<float> Luma(const uint8_t* rgba, int width, int height) {
  std::vector<float> y(size_t(width) * height);
  for (size_t i = 0; i < y.size(); ++i) {
    const uint8_t* p = rgba + i * 4;
    y[i] = p[3] ? 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2] : 0.0f;
  }
  return y;
}
}  // namespace

double PictureSsim(const uint8_t* a, const uint8_t* b, int width, int height) {
  if (width <= 0 || height <= 0) return 1.0;
  const std::vector<float> ya = Luma(a, width, height), yb = Luma(b, width, height);
  constexpr double C1 = (0.01 * 255) * (0.01 * 255), C2 = (0.03 * 255) * (0.03 * 255);
  const int win = std::min({8, width, height});
  double sum = 0;
  int windows = 0;
  for (int top = 0; top + win <= height; top += 4) {
    for (int left = 0; left + win <= width; left += 4) {
      double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (int y = top; y < top + win; ++y)
        for (int x = left; x < left + win; ++x) {
          const double va = ya[size_t(y) * width + x], vb = yb[size_t(y) * width + x];
          sa += va;
          sb += vb;
          saa += va * va;
          sbb += vb * vb;
          sab += va * vb;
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

std::vector<uint8_t> ScaleRgba(const std::vector<uint8_t>& rgba, int width, int height, int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return rgba;
  std::vector<uint8_t> out(size_t(newWidth) * newHeight * 4);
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
          for (int c = 0; c < 3; ++c) o[c] = uint8_t((sum[c] + opaque / 2) / opaque);
          o[3] = 255;
        }
        continue;
      }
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
      o[3] = at(std::min(int(fx + 0.5), width - 1), std::min(int(fy + 0.5), height - 1))[3];
    }
  }
  return out;
}

double ClipSsim(const TClip& source, const TClip& result) {
  if (source.Frames.empty()) return 1.0;
  if (result.Frames.empty()) return 0.0;
  double sum = 0;
  int64_t sourceTime = 0, resultEnd = std::max(result.Frames[0].Delay, 1);
  size_t r = 0;
  for (const TClipFrame& frame : source.Frames) {
    while (r + 1 < result.Frames.size() && resultEnd <= sourceTime) resultEnd += std::max(result.Frames[++r].Delay, 1);
    const std::vector<uint8_t> shown =
        ScaleRgba(result.Frames[r].Rgba, result.Width, result.Height, source.Width, source.Height);
    sum += PictureSsim(frame.Rgba.data(), shown.data(), source.Width, source.Height);
    sourceTime += std::max(frame.Delay, 1);
  }
  return sum / double(source.Frames.size());
}
