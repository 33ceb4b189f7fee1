// Feeds arbitrary bytes to the CEL reader: it must return a picture or raise
// EPictureError, never crash, read out of bounds or allocate beyond the limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cel_reader.h"
#include "picture_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small limits keep each run fast; the checks are the same at any size.
  TPictureLimits limits;
  limits.MaxWidth = 4096;
  limits.MaxHeight = 4096;
  limits.MaxPixels = 1 << 20;
  try {
    TBitmap picture = ReadCel(std::span<const uint8_t>(data, size), limits);
    if (picture.Width() * picture.Height() > 0 && picture.Transparent() &&
        picture.Mask().size() != size_t(picture.Width()) * size_t(picture.Height()))
      __builtin_trap();
  } catch (const EPictureError&) {
  }
  return 0;
}
