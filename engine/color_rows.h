// Reads any engine bitmap row by row as red, green, blue bytes, leaving the bitmap
// as it is. 24-bit rows are handed out in place; indexed rows are expanded through
// the palette into one row buffer (an index beyond the palette reads as black).
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"

class TRgbRowReader {
public:
  explicit TRgbRowReader(const TBitmap& picture);
  int Width() const { return picture_.Width(); }
  int Height() const { return picture_.Height(); }
  // Width * 3 bytes; valid until the next call.
  const uint8_t* Row(int y);

private:
  const TBitmap& picture_;
  TRGB colors_[256] = {};
  std::vector<uint8_t> buffer_;
};
