// Windows metafiles (WMF), rasterized by GraphicsMagick (libwmf) at 96 pixels per inch.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap.h"
#include "picture_limits.h"

// The "placeable" header that gives a metafile its size.
struct TWmfPlaceableHeader {
  uint32_t Key = 0;  // 0x9AC6CDD7
  int16_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // metafile units
  uint16_t UnitsPerInch = 0;
};

inline constexpr uint32_t WmfPlaceableKey = 0x9AC6CDD7;
inline constexpr size_t WmfPlaceableSize = 22;
inline constexpr size_t WmfHeaderSize = 18;

TWmfPlaceableHeader ReadWmfPlaceableHeader(std::span<const uint8_t> data);
// The size in pixels at 96 per inch; raises EPictureError beyond the limits.
void CheckWmfPlaceableHeader(const TWmfPlaceableHeader& header, const TPictureLimits& limits);

// Drawn on white and on black; where the two drawings differ the metafile painted
// nothing, and that becomes the mask.
TBitmap ReadWmf(std::span<const uint8_t> data, const TPictureLimits& limits = {});
