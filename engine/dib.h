// Device-independent bitmaps in memory, as video files store frames: a 40-byte
// BITMAPINFOHEADER, for 8 bits or fewer a colour table of 2^bits (blue, green, red,
// 0) entries, and rows padded to 4 bytes, bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap.h"

struct TDIBSizes {
  size_t HeaderSize = 0;  // header with its colour table
  size_t ImageSize = 0;   // pixel block
};

// Sizes a bitmap needs in the given format (1, 4, 8 or 24 bits).
TDIBSizes DIBSizes(const TBitmap& bitmap, int bitsPerPixel);
// Fills header (with colour table) and pixels, which must hold DIBSizes' bytes. The
// colour table is the palette given, else the bitmap's own (a 256-gray one for a
// true-colour bitmap); pixels whose bitmap index does not carry over are matched to
// the nearest table entry. Returns whether any row was written.
bool ReadDIB(const TBitmap& bitmap, const TPalette* palette, uint8_t* header, int bitsPerPixel,
             uint8_t* pixels);
