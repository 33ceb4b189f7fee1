// Bounds on the pictures we accept from outside, checked before any pixel memory
// is allocated. A few bytes of header can declare a picture of billions of pixels.
#pragma once

#include <cstdint>

struct TPictureLimits {
  int MaxWidth = 65535;
  int MaxHeight = 65535;
  uint64_t MaxPixels = uint64_t(1) << 28;
  // Whole files are read into memory first.
  uint64_t MaxFileBytes = uint64_t(1) << 30;
};

// Raises EPictureError (TooLarge) when the size is beyond the limits, and Damaged
// when it is not positive.
void CheckPictureSize(int64_t width, int64_t height, const TPictureLimits& limits);
