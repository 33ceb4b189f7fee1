/*
 * Paints onto a 24-bit bitmap whose byte mask serves as transparency. Both stretch methods map
 * each destination pixel to the source pixel under its centre. StretchDraw skips masked source
 * pixels and marks the pixels it paints opaque. StretchCopy and FillRect write through SetPixel,
 * which gives the bitmap a mask on its first transparent pixel. CopyRect reads any bitmap back as
 * 24 bits plus a mask.
 */
#include "canvas.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace {
// Source coordinate of a destination pixel when n source pixels are stretched over
// m destination pixels: the source pixel under the destination pixel's centre.
int SourceAt(int d, int n, int m) { return int((int64_t(d) * 2 + 1) * n / (int64_t(m) * 2)); }

// The mask is read through IndexAt, so only an indexed mask can hide pixels; a null mask hides
// none.
bool MaskedAt(const TBitmap* mask, int x, int y) { return mask && mask->IndexAt(x, y) != 0; }
}  // namespace

// Example: {0,0,10,10} and {5,5,20,20} give {5,5,10,10}. Rectangles that do not meet give a
// value-initialised TRect rather than an inverted one.
TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
  if (IsEmptyRect(r)) return TRect{};
  return r;
}

TBitmap TransparentBitmap(int width, int height) {
  TBitmap bitmap(width, height, 24);
  bitmap.SetMask(std::vector<uint8_t>(size_t(width) * size_t(height), 1));
  return bitmap;
}

// SetColorAt and the raw three-byte writes in StretchDraw both need 24 bits per pixel.
TBitmapCanvas::TBitmapCanvas(TBitmap& bitmap) : bitmap_(bitmap) {
  if (bitmap.BitsPerPixel() != 24) throw std::invalid_argument("a bitmap canvas needs 24 bits");
}

void TBitmapCanvas::SetPixel(int x, int y, TRGB c, bool transparent) {
  bitmap_.SetColorAt(x, y, c);
  if (bitmap_.Transparent()) {
    // The bitmap only hands out its mask read-only; the vector itself is ours to change.
    const_cast<uint8_t&>(bitmap_.Mask()[size_t(y) * bitmap_.Width() + x]) = transparent ? 1 : 0;
  } else if (transparent) {
    // The first transparent pixel gives an opaque bitmap its mask.
    std::vector<uint8_t> mask(size_t(bitmap_.Width()) * bitmap_.Height(), 0);
    // Only this pixel is marked; every other pixel stays opaque, as it was before the mask
    // existed.
    mask[size_t(y) * bitmap_.Width() + x] = 1;
    bitmap_.SetMask(std::move(mask));
  }
}

void TBitmapCanvas::SetOpaque(int x, int y, TRGB c) { SetPixel(x, y, c, false); }

void TBitmapCanvas::StretchDraw(const TRect& dest, const TBitmap& source, const TBitmap* mask,
                                const TRect& clip) {
  if (IsEmptyRect(dest) || source.Empty()) return;
  // A mask of a different size is ignored, so every source pixel is drawn.
  if (mask && (mask->Width() != source.Width() || mask->Height() != source.Height())) mask = nullptr;
  // Clipped by dest, clip and the canvas, so the loops below stay inside the bitmap.
  TRect area = IntersectRect(IntersectRect(dest, clip), TRect{0, 0, Width(), Height()});
  if (IsEmptyRect(area)) return;
  // Every frame shown passes through here: the source column of each destination
  // column and the colour of each palette index are worked out once, not per pixel.
  std::vector<int> columns(size_t(area.Width()));
  // Three source pixels stretched over six destination pixels give the columns 0, 0, 1, 1, 2, 2.
  for (int x = area.left; x < area.right; ++x)
    columns[size_t(x - area.left)] = SourceAt(x - dest.left, source.Width(), dest.Width());
  const int bits = source.BitsPerPixel();
  // Entries past the end of a shorter palette stay value-initialised.
  std::array<TRGB, 256> colors{};
  if (bits == 8)
    for (size_t i = 0; i < std::min<size_t>(source.Palette().size(), colors.size()); ++i) colors[i] = source.Palette()[i];
  // Only a bitmap with a mask needs painted pixels cleared to opaque.
  uint8_t* shown = bitmap_.Transparent() ? const_cast<uint8_t*>(bitmap_.Mask().data()) : nullptr;
  for (int y = area.top; y < area.bottom; ++y) {
    const int sy = SourceAt(y - dest.top, source.Height(), dest.Height());
    const uint8_t* row = source.ScanLine(sy);
    uint8_t* out = bitmap_.ScanLine(y);
    for (int x = area.left; x < area.right; ++x) {
      const int sx = columns[size_t(x - area.left)];
      // A masked source pixel leaves the destination's colour and transparency untouched.
      if (MaskedAt(mask, sx, sy)) continue;
      // 1-bit and 4-bit sources go through ColorAt.
      const TRGB c = bits == 8 ? colors[row[sx]] : bits == 24 ? TRGB{row[3 * sx], row[3 * sx + 1], row[3 * sx + 2]}
                                                              : source.ColorAt(sx, sy);
      uint8_t* p = out + size_t(x) * 3;
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      if (shown) shown[size_t(y) * size_t(bitmap_.Width()) + size_t(x)] = 0;
    }
  }
}

// There is no clip and no separate mask here: each pixel takes the source's colour and its
// byte-mask transparency.
void TBitmapCanvas::StretchCopy(const TRect& dest, const TBitmap& source) {
  if (IsEmptyRect(dest) || source.Empty()) return;
  TRect area = IntersectRect(dest, TRect{0, 0, Width(), Height()});
  for (int y = area.top; y < area.bottom; ++y) {
    int sy = SourceAt(y - dest.top, source.Height(), dest.Height());
    for (int x = area.left; x < area.right; ++x) {
      int sx = SourceAt(x - dest.left, source.Width(), dest.Width());
      SetPixel(x, y, source.ColorAt(sx, sy), source.MaskAt(sx, sy));
    }
  }
}

void TBitmapCanvas::FillRect(const TRect& rect, TColor color) {
  TRect area = IntersectRect(rect, TRect{0, 0, Width(), Height()});
  TRGB c = ColorToRGB(color);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) SetOpaque(x, y, c);
}

TBitmap CopyRect(const TBitmap& source, const TRect& rect) {
  int width = std::max(0, rect.Width()), height = std::max(0, rect.Height());
  TBitmap copy(width, height, 24);
  std::vector<uint8_t> mask(size_t(width) * height, 0);
  bool anyTransparent = false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int sx = rect.left + x, sy = rect.top + y;
      bool inside = sx >= 0 && sy >= 0 && sx < source.Width() && sy < source.Height();
      if (inside) copy.SetColorAt(x, y, source.ColorAt(sx, sy));
      // Pixels outside the source keep colour zero and are marked transparent.
      if (!inside || source.MaskAt(sx, sy)) {
        mask[size_t(y) * width + x] = 1;
        anyTransparent = true;
      }
    }
  // A mask is attached only when some pixel is transparent, so an all-opaque copy has none.
  if (anyTransparent) copy.SetMask(std::move(mask));
  return copy;
}

TBitmap TBitmapCanvas::CopyToBitmap(const TRect& rect) const { return CopyRect(bitmap_, rect); }

void TBitmapCanvas::Changed() {
  // A copy: the handler may free the bitmap (and this canvas) while it runs.
  TNotifyEvent notify = bitmap_.OnChange;
  if (notify) notify(&bitmap_);
}
