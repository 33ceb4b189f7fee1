#include "palettes.h"

#include <initializer_list>
#include <iterator>

namespace {
// The static colours as every palette display has them (values as Wine's gdi32
// reproduces them): entries 0-9 and 246-255 of the system palette.
constexpr TRGB kStaticLow[10] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0}};
constexpr TRGB kStaticHigh[10] = {
    {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00},
    {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF},
    {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};

TPalette Grays(std::initializer_list<uint8_t> levels) {
  TPalette palette;
  for (uint8_t v : levels) palette.push_back(TRGB{v, v, v});
  return palette;
}
}  // namespace

TPalette MakeSystemPalette() {
  TPalette palette(std::begin(kStaticLow), std::end(kStaticLow));
  palette.insert(palette.end(), std::begin(kStaticHigh), std::end(kStaticHigh));
  return palette;
}

TPalette MakeHalftonePalette() {
  // Entry i of the grid: red (i & 7) * 32, green ((i >> 3) & 7) * 32, blue (i >> 6) * 64;
  // the static colours take the first and the last ten slots.
  TPalette palette(256);
  for (int i = 0; i < 256; ++i)
    palette[i] = TRGB{uint8_t((i & 7) * 0x20), uint8_t(((i >> 3) & 7) * 0x20), uint8_t((i >> 6) * 0x40)};
  for (int i = 0; i < 10; ++i) {
    palette[i] = kStaticLow[i];
    palette[246 + i] = kStaticHigh[i];
  }
  return palette;
}

TPalette MakeWindowsGrayPalette() { return Grays({0, 128, 192, 255}); }

TPalette MakeMonochromePalette() { return Grays({0, 255}); }

TPalette MakeGrayPalette256() {
  TPalette palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
  return palette;
}

TPalette MakeWebSafePalette() {
  TPalette palette;
  palette.reserve(216);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) palette.push_back(TRGB{uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
  return palette;
}
