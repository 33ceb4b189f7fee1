/*
 * Writes a bitmap as a device-independent bitmap in caller buffers. DIBSizes checks the format and
 * gives the header and pixel sizes the buffers must have. ReadDIB fills the header fields, picks a
 * colour table, then writes rows bottom first. Each pixel is written as its own index when the
 * indexes carry over, and otherwise as the nearest table entry found by Nearest, with one search
 * per distinct colour.
 */
#include "dib.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "gif_errors.h"

namespace {
void CheckFormat(const TBitmap& bitmap, int bits) {
  if (bitmap.Empty()) RaiseEngineError(GifText::BitmapNotValid);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) RaiseEngineError(GifText::UnsupportedPixelFormat);
}

// Rows round up to whole 32-bit words: width 10 at 24 bits is 240 bits, or 30 bytes, padded to 32.
size_t DIBRowBytes(int width, int bits) { return (size_t(width) * bits + 31) / 32 * 4; }

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Distance is the sum of the absolute channel differences; a tie keeps the lower index, and an
// empty palette gives 0.
int Nearest(const TPalette& palette, TRGB c) {
  int best = 0, bestDistance = 1 << 30;
  for (size_t i = 0; i < palette.size(); ++i) {
    int d = std::abs(palette[i].r - c.r) + std::abs(palette[i].g - c.g) + std::abs(palette[i].b - c.b);
    if (d < bestDistance) {
      bestDistance = d;
      best = int(i);
    }
  }
  return best;
}
}  // namespace

TDIBSizes DIBSizes(const TBitmap& bitmap, int bitsPerPixel) {
  CheckFormat(bitmap, bitsPerPixel);
  TDIBSizes sizes;
  // Leaves room for a full 2^bits table: 8 bits gives 40 + 1024 = 1064 bytes.
  sizes.HeaderSize = 40 + (bitsPerPixel <= 8 ? 4u << bitsPerPixel : 0u);
  sizes.ImageSize = DIBRowBytes(bitmap.Width(), bitsPerPixel) * size_t(bitmap.Height());
  return sizes;
}

bool ReadDIB(const TBitmap& bitmap, const TPalette* palette, uint8_t* header, int bitsPerPixel,
             uint8_t* pixels) {
  TDIBSizes sizes = DIBSizes(bitmap, bitsPerPixel);
  const int width = bitmap.Width(), height = bitmap.Height(), bits = bitsPerPixel;
  std::memset(header, 0, sizes.HeaderSize);
  Put32(header, 40);
  Put32(header + 4, uint32_t(width));
  Put32(header + 8, uint32_t(height));  // positive: rows stored bottom first
  header[12] = 1;                        // planes
  header[14] = uint8_t(bits);
  Put32(header + 20, uint32_t(sizes.ImageSize));

  TPalette table;
  if (bits <= 8) {
    if (palette && !palette->empty())
      table = *palette;
    else if (bitmap.IsIndexed())
      table = bitmap.Palette();
    else
      for (int i = 0; i < 256; ++i) table.push_back(TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
    // A table longer than 2^bits is cut; a shorter one leaves the rest of the reserved table zero.
    table.resize(std::min(table.size(), size_t(1) << bits));
    for (size_t i = 0; i < table.size(); ++i) {
      uint8_t* entry = header + 40 + 4 * i;
      entry[0] = table[i].b;
      entry[1] = table[i].g;
      entry[2] = table[i].r;
    }
  }
  // Indexes carry over when the bitmap is indexed and its palette is the table.
  const bool sameIndexes = bits <= 8 && bitmap.IsIndexed() && table == bitmap.Palette();
  const size_t rowBytes = DIBRowBytes(width, bits);
  // Cleared first because 1- and 4-bit pixels are ORed into their bytes and the padding must stay
  // zero.
  std::memset(pixels, 0, sizes.ImageSize);
  std::unordered_map<uint32_t, int> nearest;  // each colour is matched once
  auto indexOf = [&](TRGB c) {
    uint32_t key = RGBToColor(c);
    auto it = nearest.find(key);
    if (it != nearest.end()) return it->second;
    int index = Nearest(table, c);
    nearest.emplace(key, index);
    return index;
  };
  for (int y = 0; y < height; ++y) {
    // Row y = 0 of the bitmap goes last in the block.
    uint8_t* row = pixels + size_t(height - 1 - y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      if (bits == 24) {
        TRGB c = bitmap.ColorAt(x, y);
        row[3 * x] = c.b;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.r;
        continue;
      }
      int index = sameIndexes ? bitmap.IndexAt(x, y) : indexOf(bitmap.ColorAt(x, y));
      // Keeps only the low bits: an index of 20 at 4 bits writes 4.
      index &= (1 << bits) - 1;
      if (bits == 8)
        row[x] = uint8_t(index);
      else if (bits == 4)
        row[x >> 1] |= uint8_t((x & 1) ? index : index << 4);
      else
        row[x >> 3] |= uint8_t(index << (7 - (x & 7)));
    }
  }
  return height > 0;
}
