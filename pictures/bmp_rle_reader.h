// Run-length coded Windows bitmaps (RLE8 and RLE4) are read here rather than through
// a library: a few bytes of such a file can describe a picture of any size (runs of
// 255 pixels, skips over whole rows), and here it costs its bitmap alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bitmap.h"
#include "picture_limits.h"

// True when the file is a bottom-up RLE8 or RLE4 bitmap with a Windows information
// header; every other bitmap is left to the general reader.
bool IsRleBmp(std::span<const uint8_t> data);
// Indexes and the colour table are kept; pixels the data skips (end of line, end of
// picture, moves) take index 0.
TBitmap ReadRleBmp(std::span<const uint8_t> data, const TPictureLimits& limits = {});
