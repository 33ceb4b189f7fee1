/*
 * Packs TBitmap pixels into rows of PackedRowBytes bytes. IndexAt and SetIndexAt address a bit,
 * nibble or byte in a row, and ColorAt reads an RGB triple or a palette entry. SetPixelFormat
 * fills a second bitmap at the new depth and moves it over this one, keeping the mask and the
 * handlers. Pixel accessors expect coordinates inside the bitmap.
 */
#include "bitmap.h"

#include <cstdlib>
#include <stdexcept>

#include "gif_errors.h"

namespace {
bool ValidDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// Only a strictly smaller distance replaces the best, so the first entry wins a tie, and an exact
// match ends the search. An empty palette gives 0.
int NearestEntry(const TPalette& palette, TRGB c) {
  int best = 0, bestDistance = 1 << 30;
  for (size_t i = 0; i < palette.size(); ++i) {
    const TRGB& p = palette[i];
    int d = std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b);
    if (d < bestDistance) {
      bestDistance = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  return best;
}
}  // namespace

// Computed in size_t so width * bits cannot overflow int. Width 10 gives 2 bytes at 1 bit, 5 at 4
// bits and 30 at 24 bits.
size_t PackedRowBytes(int width, int bitsPerPixel) {
  return (size_t(width) * size_t(bitsPerPixel) + 7) / 8;
}

TBitmap::TBitmap(int width, int height, int bitsPerPixel) {
  if (!ValidDepth(bitsPerPixel)) RaiseEngineError(GifText::UnsupportedPixelFormat);
  bits_ = bitsPerPixel;
  SetSize(width, height);
}

void TBitmap::SetSize(int width, int height) {
  // Zero sizes are allowed and give an empty bitmap. The palette is kept, and the mask is dropped
  // because its size would no longer match.
  if (width < 0 || height < 0) RaiseEngineError(GifText::InvalidImageDimensions);
  width_ = width;
  height_ = height;
  stride_ = PackedRowBytes(width, bits_);
  pixels_.assign(stride_ * size_t(height), 0);
  mask_.clear();
}

int TBitmap::IndexAt(int x, int y) const {
  const uint8_t* row = ScanLine(y);
  switch (bits_) {
    // Eight pixels per byte, leftmost in bit 7: x = 10 reads byte 1, shifted right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    default: return 0;
  }
}

void TBitmap::SetIndexAt(int x, int y, int index) {
  uint8_t* row = ScanLine(y);
  switch (bits_) {
    case 1: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = (index & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case 4:
      // Odd x is the low nibble and even x the high one; the byte's other nibble is preserved.
      if (x & 1)
        row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (index & 0x0F));
      else
        row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
      break;
    case 8: row[x] = uint8_t(index); break;
    default: break;
  }
}

TRGB TBitmap::ColorAt(int x, int y) const {
  if (bits_ == 24) {
    const uint8_t* p = ScanLine(y) + size_t(x) * 3;
    return TRGB{p[0], p[1], p[2]};
  }
  size_t i = size_t(IndexAt(x, y));
  // An index past the palette's end reads as a value-initialised TRGB.
  return i < palette_.size() ? palette_[i] : TRGB{};
}

void TBitmap::SetColorAt(int x, int y, TRGB c) {
  if (bits_ != 24) throw std::logic_error("SetColorAt needs a 24-bit bitmap");
  uint8_t* p = ScanLine(y) + size_t(x) * 3;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void TBitmap::SetMask(std::vector<uint8_t> mask) {
  if (!mask.empty() && mask.size() != size_t(width_) * size_t(height_))
    throw std::invalid_argument("mask size does not match the bitmap");
  mask_ = std::move(mask);
}

void TBitmap::SetPixelFormat(int bitsPerPixel) {
  if (!ValidDepth(bitsPerPixel)) RaiseEngineError(GifText::UnsupportedPixelFormat);
  if (bitsPerPixel == bits_) return;
  // Built apart from this bitmap because the old pixels are read while the new ones are written.
  TBitmap converted;
  converted.bits_ = bitsPerPixel;
  converted.width_ = width_;
  converted.height_ = height_;
  converted.stride_ = PackedRowBytes(width_, bitsPerPixel);
  converted.pixels_.assign(converted.stride_ * size_t(height_), 0);
  if (bitsPerPixel == 24) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) converted.SetColorAt(x, y, ColorAt(x, y));
  } else if (bits_ == 24) {
    TPalette palette = palette_;
    if (palette.empty()) {
      palette.resize(256);
      for (int i = 0; i < 256; ++i) palette[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    }
    // Trimmed to 2^bits entries so every chosen index fits the new depth; at 4 bits only the first
    // 16 entries can be picked.
    if (palette.size() > (size_t(1) << bitsPerPixel)) palette.resize(size_t(1) << bitsPerPixel);
    converted.palette_ = palette;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) converted.SetIndexAt(x, y, NearestEntry(palette, ColorAt(x, y)));
  } else {
    converted.palette_ = palette_;
    if (converted.palette_.size() > (size_t(1) << bitsPerPixel))
      converted.palette_.resize(size_t(1) << bitsPerPixel);
    // Indexes keep only their low bits: index 200 at 4 bits becomes 200 & 15 = 8.
    int limit = (1 << bitsPerPixel) - 1;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) converted.SetIndexAt(x, y, IndexAt(x, y) & limit);
  }
  if (bitsPerPixel == 24) converted.palette_.clear();
  // The dimensions are unchanged, so the mask still matches and moves over as it is.
  converted.mask_ = std::move(mask_);
  converted.OnChange = OnChange;
  converted.OnProgress = OnProgress;
  *this = std::move(converted);
}
