// Photoshop PSD (and PhotoDeluxe PDD, the same layout) pictures: the merged
// composite image that follows the layers. Layers themselves are skipped.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap.h"
#include "picture_limits.h"

struct TPsdHeader {
  uint8_t Signature[4] = {};  // "8BPS"
  uint16_t Version = 0;       // 1 (2 is the large-document variant)
  uint16_t Channels = 0;
  uint32_t Height = 0, Width = 0;
  uint16_t Depth = 0;      // bits per channel
  uint16_t ColorMode = 0;  // PsdColorMode
};

enum PsdColorMode : uint16_t {
  PsdBitmap = 0,
  PsdGrayscale = 1,
  PsdIndexed = 2,
  PsdRGB = 3,
  PsdCMYK = 4,
  PsdMultichannel = 7,
  PsdDuotone = 8,
  PsdLab = 9
};

inline constexpr size_t PsdHeaderSize = 26;

TPsdHeader ReadPsdHeader(std::span<const uint8_t> data);
// Raises EPictureError unless the header describes a picture this reader decodes
// within the limits.
void CheckPsdHeader(const TPsdHeader& header, const TPictureLimits& limits);
// Bitmap mode arrives as 1 bit (white, black), indexed as a palette bitmap with the
// file's colour count, gray and duotone as 8-bit gray, RGB and CMYK as 24 bits.
// The merged transparency (or the indexed transparent colour) becomes the mask.
TBitmap ReadPsd(std::span<const uint8_t> data, const TPictureLimits& limits = {});
