// Autodesk Animator CEL and PIC pictures: a 32-byte header, a palette of 256
// six-bit VGA entries and one byte per pixel, rows top first.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap.h"
#include "picture_limits.h"

struct TCelHeader {
  uint16_t Magic = 0;  // 0x9119
  uint16_t Width = 0, Height = 0;
  uint16_t X = 0, Y = 0;  // placement on the Animator screen; not used here
  uint8_t Depth = 0;      // bits per pixel: 8
  uint8_t Compression = 0;  // 0: none
  uint32_t DataSize = 0;
};

inline constexpr uint16_t CelMagic = 0x9119;
inline constexpr size_t CelHeaderSize = 32;

TCelHeader ReadCelHeader(std::span<const uint8_t> data);
// Raises EPictureError unless the header describes a picture this reader decodes
// within the limits.
void CheckCelHeader(const TCelHeader& header, const TPictureLimits& limits);
TBitmap ReadCel(std::span<const uint8_t> data, const TPictureLimits& limits = {});
