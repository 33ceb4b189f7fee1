// The formats GraphicsMagick reads for us: BMP, ICO, PCX, Kodak PCD, TIFF and WMF. Each is read from memory with its format named explicitly, so a
// file never reaches a decoder other than the one its extension chose.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap.h"
#include "picture_limits.h"

TBitmap ReadBmp(std::span<const uint8_t> data, const TPictureLimits& limits = {});
// The largest image of the icon, with its AND mask (or alpha) as the mask.
TBitmap ReadIco(std::span<const uint8_t> data, const TPictureLimits& limits = {});
TBitmap ReadPcx(std::span<const uint8_t> data, const TPictureLimits& limits = {});
// The 768 x 512 base image.
TBitmap ReadPcd(std::span<const uint8_t> data, const TPictureLimits& limits = {});
// The first page.
TBitmap ReadTiff(std::span<const uint8_t> data, const TPictureLimits& limits = {});

// The general form: one image of the named GraphicsMagick format.
struct TMagickRequest {
  const char* Magick = "";
  int SubImage = 0;
  const char* Density = nullptr;     // "96x96"
  const char* Background = nullptr;  // a colour name, for formats drawn on a backdrop
};
TBitmap ReadWithMagick(std::span<const uint8_t> data, const TMagickRequest& request,
                       const TPictureLimits& limits);
