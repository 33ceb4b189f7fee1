// What the painter draws on: a few operations on a surface of pixels that may be
// transparent. The engine paints onto bitmaps through TBitmapCanvas; the studio puts
// the same interface over its widgets.
#pragma once

#include "bitmap.h"
#include "gif_types.h"

class TCanvas {
public:
  virtual ~TCanvas() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;

  // Paints the whole source stretched onto dest, nearest pixel, only inside clip.
  // With a mask (1 bit per pixel, the source's size, 1 = transparent) the masked
  // pixels are left alone. Painted pixels become opaque.
  virtual void StretchDraw(const TRect& dest, const TBitmap& source, const TBitmap* mask,
                           const TRect& clip) = 0;
  // Plain source copy, stretched onto dest: colours and transparency (the 24-bit
  // source's byte mask) replace what was there.
  virtual void StretchCopy(const TRect& dest, const TBitmap& source) = 0;
  virtual void FillRect(const TRect& rect, TColor color) = 0;
  // The rectangle's content as a 24-bit bitmap of its size; a byte mask marks the
  // transparent pixels (parts outside the surface count as transparent).
  virtual TBitmap CopyToBitmap(const TRect& rect) const = 0;

  // Change notice after painting.
  virtual void Changed() {}
  // False once the surface is gone (a closed window): painters that keep buffers end.
  virtual bool IsValid() const { return true; }
};

// A canvas over a 24-bit engine bitmap. The bitmap's byte mask serves as alpha: a
// bitmap whose mask is all set is fully transparent, and opaque painting clears the
// mask where it paints. A bitmap without a mask is opaque everywhere.
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap& bitmap);

  TBitmap& Bitmap() const { return bitmap_; }
  int Width() const override { return bitmap_.Width(); }
  int Height() const override { return bitmap_.Height(); }

  void StretchDraw(const TRect& dest, const TBitmap& source, const TBitmap* mask,
                   const TRect& clip) override;
  void StretchCopy(const TRect& dest, const TBitmap& source) override;
  void FillRect(const TRect& rect, TColor color) override;
  TBitmap CopyToBitmap(const TRect& rect) const override;
  void Changed() override;

private:
  void SetOpaque(int x, int y, TRGB c);
  void SetPixel(int x, int y, TRGB c, bool transparent);

  TBitmap& bitmap_;
};

// The rectangle of any bitmap as a 24-bit bitmap of its size, with a byte mask when
// some pixel is transparent (parts outside the source count as transparent).
TBitmap CopyRect(const TBitmap& source, const TRect& rect);
// A 24-bit bitmap of the given size with every pixel transparent.
TBitmap TransparentBitmap(int width, int height);
// The overlap of two rectangles (empty when they do not meet).
TRect IntersectRect(const TRect& a, const TRect& b);
inline bool IsEmptyRect(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }
