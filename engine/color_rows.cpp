/*
 * Converts a bitmap's rows to RGB bytes. For pictures that are not 24-bit, the constructor copies
 * up to 256 palette entries and sizes one row buffer. Row returns 24-bit scan lines directly, or
 * unpacks indexes through the copied palette.
 */
#include "color_rows.h"

#include <algorithm>

TRgbRowReader::TRgbRowReader(const TBitmap& picture) : picture_(picture) {
  if (picture.BitsPerPixel() == 24) return;
  const TPalette& palette = picture.Palette();
  std::copy_n(palette.begin(), std::min<size_t>(palette.size(), 256), colors_);
  buffer_.resize(size_t(picture.Width()) * 3);
}

const uint8_t* TRgbRowReader::Row(int y) {
  const uint8_t* row = picture_.ScanLine(y);
  const int bits = picture_.BitsPerPixel();
  if (bits == 24) return row;
  uint8_t* out = buffer_.data();
  for (int x = 0, width = picture_.Width(); x < width; ++x, out += 3) {
    int index;
    if (bits == 8)
      index = row[x];
    else if (bits == 4)
      index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    else
      index = (row[x >> 3] >> (7 - (x & 7))) & 1;
    const TRGB& c = colors_[index];
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
  }
  return buffer_.data();
}
