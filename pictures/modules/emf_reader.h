// Enhanced metafiles (EMF): libemf2svg turns the records into SVG, librsvg paints
// that at the metafile's size in pixels.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap.h"
#include "picture_limits.h"

struct TEmfHeader {
  uint32_t Type = 0, Size = 0;  // EMR_HEADER (1) and the record's size
  int32_t BoundsLeft = 0, BoundsTop = 0, BoundsRight = 0, BoundsBottom = 0;  // inclusive, pixels
  int32_t FrameLeft = 0, FrameTop = 0, FrameRight = 0, FrameBottom = 0;      // 0.01 mm
  uint32_t Signature = 0;  // " EMF"
  uint32_t Bytes = 0;      // whole file
};

inline constexpr uint32_t EmfSignature = 0x464D4520;

TEmfHeader ReadEmfHeader(std::span<const uint8_t> data);
// Raises EPictureError unless the header is sound and its size within the limits.
void CheckEmfHeader(const TEmfHeader& header, size_t fileSize, const TPictureLimits& limits);

// Drawn on white and on black; where the two drawings differ the metafile painted
// nothing, and that becomes the mask.
TBitmap ReadEmf(std::span<const uint8_t> data, const TPictureLimits& limits = {});
