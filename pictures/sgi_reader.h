// SGI pictures (.rgb, .bw, .sgi): 8 or 16 bits per channel, 1 to 4 channels (gray,
// gray and alpha, RGB, RGBA), stored verbatim or run-length coded, rows bottom first.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap.h"
#include "picture_limits.h"

struct TSgiHeader {
  uint16_t Magic = 0;       // 474
  uint8_t Storage = 0;      // 0 verbatim, 1 run-length
  uint8_t BytesPerChannel = 0;  // 1 or 2
  uint16_t Dimension = 0;   // 1 one row, 2 one channel, 3 several channels
  uint16_t Width = 0, Height = 0, Channels = 0;
  uint32_t ColorMap = 0;    // 0 normal; the other (obsolete) kinds are not read
};

inline constexpr uint16_t SgiMagic = 474;
inline constexpr size_t SgiHeaderSize = 512;

TSgiHeader ReadSgiHeader(std::span<const uint8_t> data);
// Raises EPictureError unless the header describes a picture this reader decodes
// within the limits.
void CheckSgiHeader(const TSgiHeader& header, const TPictureLimits& limits);
// Gray pictures arrive as 8 bits with a gray ramp, colour ones as 24 bits; 16-bit
// samples keep their high byte; alpha follows picture_alpha.h.
TBitmap ReadSgi(std::span<const uint8_t> data, const TPictureLimits& limits = {});
