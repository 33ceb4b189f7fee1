// Truevision TGA pictures: colour-mapped, true-colour and gray, plain or run-length
// coded, with any origin corner and palette entries of 15, 16, 24 or 32 bits.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap.h"
#include "picture_limits.h"

struct TTgaHeader {
  uint8_t IdLength = 0;
  uint8_t ColorMapType = 0;  // 1: a palette follows the id
  uint8_t ImageType = 0;     // TgaImageType
  uint16_t ColorMapFirst = 0, ColorMapLength = 0;
  uint8_t ColorMapEntryBits = 0;  // 15, 16, 24 or 32
  uint16_t Width = 0, Height = 0;
  uint8_t PixelBits = 0;
  uint8_t Descriptor = 0;  // bits 0-3 alpha bits; 0x10 right to left; 0x20 top row first
};

enum TgaImageType : uint8_t {
  TgaColorMapped = 1,
  TgaTrueColor = 2,
  TgaGray = 3,
  TgaRleColorMapped = 9,
  TgaRleTrueColor = 10,
  TgaRleGray = 11
};

inline constexpr size_t TgaHeaderSize = 18;

TTgaHeader ReadTgaHeader(std::span<const uint8_t> data);
// Raises EPictureError unless the header describes a picture this reader decodes
// within the limits.
void CheckTgaHeader(const TTgaHeader& header, const TPictureLimits& limits);
// Palette pictures of up to 256 entries keep palette and indexes; gray ones arrive
// as 8 bits with a gray ramp; the rest as 24 bits. Alpha (of pixels or of palette
// entries) follows picture_alpha.h (0 is the mask, partial alpha is blended over
// the canvas), unless no pixel has any alpha at all (writers that leave the alpha
// byte 0 mean an opaque picture).
TBitmap ReadTga(std::span<const uint8_t> data, const TPictureLimits& limits = {});
