// JPEG through libjpeg: reading into engine bitmaps and writing them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bitmap.h"
#include "picture_limits.h"
#include "picture_write_options.h"

// Gray pictures arrive as 8-bit bitmaps with a gray ramp, colour (and CMYK) ones as 24 bits.
TBitmap ReadJpeg(std::span<const uint8_t> data, const TPictureLimits& limits = {});

// Indexed bitmaps are written through their palette.
std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, const TJpegOptions& options = {});
void WriteJpegFile(const TBitmap& bitmap, const std::string& path, const TJpegOptions& options = {});
