// The engine's own bitmap: 1, 4, 8 or 24 bits per pixel, rows top first, an RGB
// palette for the indexed formats and an optional transparency mask.
//
// Layout: each row holds (width * bits + 7) / 8 bytes, rows directly after each
// other. 1-bit rows store the leftmost pixel in the most significant bit, 4-bit rows
// the leftmost pixel in the high nibble, 24-bit rows three bytes red, green, blue.
// The mask, when present, has one byte per pixel; non-zero marks a transparent pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif_types.h"

using TPalette = std::vector<TRGB>;

class TBitmap : public TGraphic {
public:
  TBitmap() = default;
  TBitmap(int width, int height, int bitsPerPixel);
  TBitmap(const TBitmap&) = default;
  TBitmap& operator=(const TBitmap&) = default;
  TBitmap(TBitmap&&) noexcept = default;
  TBitmap& operator=(TBitmap&&) noexcept = default;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Empty() const override { return width_ == 0 || height_ == 0; }
  const char* ClassName() const override { return "TBitmap"; }

  int BitsPerPixel() const { return bits_; }
  bool IsIndexed() const { return bits_ <= 8; }
  size_t RowStride() const { return stride_; }

  // New size: pixels become all zero, the mask is dropped.
  void SetSize(int width, int height);
  // Converts the pixels in place. Indexed to 24 bits goes through the palette;
  // 24 bits to indexed picks the nearest palette entry (a 256-gray palette when the
  // bitmap has none); between indexed formats the indexes are kept (cut to the new
  // depth when they do not fit).
  void SetPixelFormat(int bitsPerPixel);

  uint8_t* ScanLine(int y) { return pixels_.data() + size_t(y) * stride_; }
  const uint8_t* ScanLine(int y) const { return pixels_.data() + size_t(y) * stride_; }
  std::vector<uint8_t>& Pixels() { return pixels_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

  const TPalette& Palette() const { return palette_; }
  void SetPalette(TPalette palette) { palette_ = std::move(palette); }

  // Index of an indexed pixel, or 0 for 24-bit bitmaps.
  int IndexAt(int x, int y) const;
  void SetIndexAt(int x, int y, int index);
  // Colour of any pixel (through the palette for indexed bitmaps; an index beyond
  // the palette reads as black).
  TRGB ColorAt(int x, int y) const;
  void SetColorAt(int x, int y, TRGB c);  // 24-bit bitmaps only

  // Transparency: a bitmap marked transparent carries a mask of width * height bytes.
  bool Transparent() const { return !mask_.empty(); }
  bool MaskAt(int x, int y) const { return !mask_.empty() && mask_[size_t(y) * width_ + x] != 0; }
  const std::vector<uint8_t>& Mask() const { return mask_; }
  void SetMask(std::vector<uint8_t> mask);  // empty clears; else width * height bytes
  void ClearMask() { mask_.clear(); }

private:
  int width_ = 0, height_ = 0, bits_ = 24;
  size_t stride_ = 0;
  std::vector<uint8_t> pixels_;
  TPalette palette_;
  std::vector<uint8_t> mask_;
};

// Bytes of one packed row.
size_t PackedRowBytes(int width, int bitsPerPixel);
