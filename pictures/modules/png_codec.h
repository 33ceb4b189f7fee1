// PNG through libpng: reading into engine bitmaps and writing them with the "Up"
// row filter only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bitmap.h"
#include "picture_limits.h"

// Palette pictures keep their palette and indexes (2-bit ones arrive as 4 bits);
// grays of up to 8 bits arrive as palette bitmaps with a gray ramp; the rest as
// 24 bits. Alpha 0, or the tRNS colour, becomes the mask; partial alpha is blended
// over the canvas (picture_alpha.h).
TBitmap ReadPng(std::span<const uint8_t> data, const TPictureLimits& limits = {});

// Indexed bitmaps are written as palette PNGs of their own depth, 24-bit ones as RGB.
// A mask is kept: when the masked pixels of an indexed bitmap are exactly those of one
// index, that index gets alpha 0 in a tRNS chunk; otherwise the picture is written as
// RGBA with the masked pixels fully transparent.
std::vector<uint8_t> EncodePng(const TBitmap& bitmap);
// Always RGBA, whatever the bitmap: masked pixels are transparent black.
std::vector<uint8_t> EncodeRgbaPng(const TBitmap& bitmap);
void WritePngFile(const TBitmap& bitmap, const std::string& path);
