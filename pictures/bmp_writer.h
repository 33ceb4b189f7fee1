// Windows bitmap files (BITMAPINFOHEADER, uncompressed) from engine bitmaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap.h"

// 1, 4 and 8-bit bitmaps keep their depth, palette and indexes; 24-bit ones are
// stored as 24 bits. The mask is not stored: the format has none.
std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap);
void WriteBmpFile(const TBitmap& bitmap, const std::string& path);
