// The one rule for pictures with alpha, wherever they come from (a picture file, the
// clipboard): a GIF pixel is either shown or transparent, so a fully transparent
// pixel stays transparent (the bitmap's mask) and a partly transparent one is
// blended over the canvas it lands on. A new picture's canvas is white, as the New
// GIF wizard's canvas is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "gif_types.h"

inline constexpr TRGB PictureCanvasColor{255, 255, 255};

// Whether a pixel of this alpha (0 to 255) is transparent.
inline bool IsTransparentAlpha(uint8_t alpha) { return alpha == 0; }

// The colour a pixel shows: partly transparent ones mixed with the canvas in
// proportion to their alpha (rounded to the nearest). Opaque ones are as they are,
// and transparent ones keep their colour under the mask, as the file has it.
inline TRGB BlendOverCanvas(TRGB color, uint8_t alpha, TRGB canvas = PictureCanvasColor) {
  if (alpha == 0 || alpha == 255) return color;
  auto mix = [alpha](uint8_t over, uint8_t under) {
    return uint8_t((unsigned(over) * alpha + unsigned(under) * (255u - alpha) + 127u) / 255u);
  };
  return TRGB{mix(color.r, canvas.r), mix(color.g, canvas.g), mix(color.b, canvas.b)};
}

// Applies an alpha plane (one byte a pixel, rows top first, 255 opaque) to a picture
// by that rule. A palette picture whose alpha is only ever 0 or 255 keeps its palette;
// one with partial alpha becomes 24 bits, since its pixels now differ in colour.
inline void ApplyAlphaPlane(TBitmap& bitmap, const std::vector<uint8_t>& alpha) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (alpha.size() != size_t(w) * size_t(h)) return;
  const bool partial = std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 0 && a != 255; });
  if (partial && bitmap.IsIndexed()) bitmap.SetPixelFormat(24);
  std::vector<uint8_t> mask(alpha.size());
  bool any = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t a = alpha[size_t(y) * size_t(w) + size_t(x)];
      if (a != 255 && a != 0 && !bitmap.IsIndexed()) bitmap.SetColorAt(x, y, BlendOverCanvas(bitmap.ColorAt(x, y), a));
      any |= (mask[size_t(y) * size_t(w) + size_t(x)] = IsTransparentAlpha(a)) != 0;
    }
  if (any) bitmap.SetMask(std::move(mask));
}
