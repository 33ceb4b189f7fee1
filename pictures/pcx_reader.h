// PC Paintbrush pictures (.pcx): 1, 2, 4 or 8 bits per pixel in 1 to 4 planes,
// run-length coded (or, rarely, stored as they are). Read here rather than through a
// library, so that a picture costs its bitmap and a row, not ten bytes a pixel.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap.h"
#include "picture_limits.h"

struct TPcxHeader {
  uint8_t Manufacturer = 0;  // 10
  uint8_t Version = 0;
  uint8_t Encoding = 0;      // 1 run-length, 0 stored
  uint8_t BitsPerPixel = 0;  // per plane
  uint16_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  uint8_t Palette16[48] = {};
  uint8_t Planes = 0;
  uint16_t BytesPerLine = 0;  // per plane, even
  int Width() const { return int(Right) - int(Left) + 1; }
  int Height() const { return int(Bottom) - int(Top) + 1; }
};

inline constexpr size_t PcxHeaderSize = 128;

TPcxHeader ReadPcxHeader(std::span<const uint8_t> data);
// Raises EPictureError unless the header describes a picture this reader decodes
// within the limits.
void CheckPcxHeader(const TPcxHeader& header, const TPictureLimits& limits);
// Pictures of up to 8 bits in all keep their palette and indexes: 8 bits take the
// 256 colours at the end of the file, 2 and 4 bits the 16 of the header, and 1 bit is
// black and white.
// Three planes of 8 bits are true colour, a fourth one alpha (below one half: the mask).
TBitmap ReadPcxPicture(std::span<const uint8_t> data, const TPictureLimits& limits = {});
