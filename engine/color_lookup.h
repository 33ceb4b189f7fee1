// Colour lookups: from any red, green, blue to the index of a palette entry and
// that entry's actual colour. Made per reduction run (or per frame bitmap).
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"

class TColorLookup {
public:
  virtual ~TColorLookup() = default;
  // Number of palette entries the lookup answers with; 0 means it cannot be used.
  int Colors() const { return colors_; }
  // Index of the chosen entry; its colour goes to actual.
  virtual int NearestEntry(int red, int green, int blue, TRGB& actual) = 0;

protected:
  explicit TColorLookup(int colors) : colors_(colors) {}

private:
  int colors_;
};

// Any palette of up to 256 entries. Colours that share the top 5 bits of each
// channel share one answer: the first lookup of such a key searches the palette
// (smallest sum of absolute channel differences, the first entry winning a tie)
// and every later one takes that answer without comparing.
class TFastColorLookup final : public TColorLookup {
public:
  explicit TFastColorLookup(const TPalette& palette);
  int NearestEntry(int red, int green, int blue, TRGB& actual) override {
    int key = ((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3);
    int index = cache_[key];
    if (index < 0) index = Search(key, red, green, blue);
    actual = palette_[index];
    return index;
  }

private:
  int Search(int key, int red, int green, int blue);

  TPalette palette_;
  std::vector<int16_t> cache_;  // 32768 slots, -1 = not looked up yet
};

// Any palette of up to 256 entries, answered exactly: the entry nearest in squared
// red, green and blue distance (the first entry winning a tie). The colour cube is
// cut into cells of 16 x 16 x 16; a cell, on its first lookup, keeps only the entries
// that can be nearest to some colour inside it, nearest to the cell first, so a
// lookup compares a few entries and stops at the first that cannot come close enough.
class TExactColorLookup final : public TColorLookup {
public:
  explicit TExactColorLookup(const TPalette& palette);
  int NearestEntry(int red, int green, int blue, TRGB& actual) override {
    const int cell = ((red >> (8 - CellBits)) << (2 * CellBits)) | ((green >> (8 - CellBits)) << CellBits) |
                     (blue >> (8 - CellBits));
    int32_t first = cellStart_[size_t(cell)];
    if (first < 0) first = BuildCell(cell);
    const TCandidate* candidate = candidates_.data() + first;
    int best = candidate[1].entry, bestDistance = 1 << 30;
    for (int n = candidate[0].entry + 1, i = 1; i <= n; ++i) {
      // No colour of the cell is nearer to this entry, or to any after it.
      if (candidate[i].closest > bestDistance) break;
      const int entry = candidate[i].entry;
      const TRGB& p = palette_[size_t(entry)];
      const int dr = p.r - red, dg = p.g - green, db = p.b - blue;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance || (d == bestDistance && entry < best)) {
        bestDistance = d;
        best = entry;
      }
    }
    actual = palette_[size_t(best)];
    return best;
  }

private:
  static constexpr int CellBits = 4, CellSize = 1 << (8 - CellBits), CellCount = 1 << (3 * CellBits);
  struct TCandidate {
    int32_t closest;  // squared distance from the entry to the cell's nearest colour
    int32_t entry;    // in a cell's first slot: the number of candidates - 1
  };
  int32_t BuildCell(int cell);

  TPalette palette_;
  std::vector<int32_t> cellStart_;  // CellCount cells; -1 until first used
  std::vector<TCandidate> candidates_;  // per built cell: the count, then the entries by closest
};

// The 216-colour web-safe palette (entry r * 36 + g * 6 + b), computed directly.
class TNetscapeColorLookup final : public TColorLookup {
public:
  TNetscapeColorLookup() : TColorLookup(216) {}
  int NearestEntry(int red, int green, int blue, TRGB& actual) override {
    int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
    actual = TRGB{uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)};
    return r * 36 + g * 6 + b;
  }
};

// The 256-gray palette: the index is the colour's luminance.
class TGrayScaleLookup final : public TColorLookup {
public:
  TGrayScaleLookup() : TColorLookup(256) {}
  int NearestEntry(int red, int green, int blue, TRGB& actual) override {
    int gray = (red * 77 + green * 150 + blue * 29) >> 8;
    actual = TRGB{uint8_t(gray), uint8_t(gray), uint8_t(gray)};
    return gray;
  }
};

// Black (0) and white (1), split at luminance 127 / 128.
class TMonochromeLookup final : public TColorLookup {
public:
  TMonochromeLookup() : TColorLookup(2) {}
  int NearestEntry(int red, int green, int blue, TRGB& actual) override {
    int white = red * 77 + green * 150 + blue * 29 >= 32513;
    uint8_t v = white ? 255 : 0;
    actual = TRGB{v, v, v};
    return white;
  }
};
