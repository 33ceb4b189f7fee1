// The common body of the picture reader fuzz targets: any bytes must give a picture
// or raise EPictureError, never crash, read out of bounds or allocate beyond the limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture_errors.h"
#include "picture_reader.h"

inline int FuzzPictureReader(TPictureReader read, const uint8_t* data, size_t size) {
  // Small limits keep each run fast; the checks are the same at any size.
  TPictureLimits limits;
  limits.MaxWidth = 4096;
  limits.MaxHeight = 4096;
  limits.MaxPixels = 1 << 20;
  try {
    TBitmap picture = read(std::span<const uint8_t>(data, size), limits);
    if (picture.Width() * picture.Height() > 0 && picture.Transparent() &&
        picture.Mask().size() != size_t(picture.Width()) * size_t(picture.Height()))
      __builtin_trap();
  } catch (const EPictureError&) {
  }
  return 0;
}
