/*
 * Merges near-identical entries of a colour map, lays out the swatch grid a map is drawn in, maps
 * points and indexes between that grid and the map, and applies merging or compacting to a
 * document's global map. LayPaletteGrid fills a TPaletteGrid whose IndexAt and CellRect only read
 * its fields.
 */
#include "color_map_tools.h"

#include <cmath>

#include "gif_document.h"
#include "gif_optimizer.h"

void MergeSimilarColors(TGifColorMap& map, int depth, TColor reservedTransparent) {
  const int n = map.ColorCount();
  // Strict on both sides: with depth 3 and anchor 100 the values 98 to 102 match, while 97 and 103
  // do not.
  auto near = [depth](int anchor, int value) { return anchor - depth < value && value < anchor + depth; };
  for (int i = 0; i + 1 < n; ++i) {
    const TRGB anchor = map.EntryAt(i);
    if (RGBToColor(anchor) == reservedTransparent) continue;
    for (int j = i + 1; j < n; ++j) {
      const TRGB other = map.EntryAt(j);
      if (RGBToColor(other) == reservedTransparent || other == anchor) continue;
      if (near(anchor.r, other.r) && near(anchor.g, other.g) && near(anchor.b, other.b))
        map.SetColorAt(j, RGBToColor(anchor));
    }
  }
}

TPaletteGrid LayPaletteGrid(int count, int width, int height) {
  TPaletteGrid grid;
  if (count <= 0) return grid;
  grid.Count = count;
  grid.Rows = int(std::sqrt(double(count)));
  // sqrt of a perfect square may come out a hair below it
  while ((grid.Rows + 1) * (grid.Rows + 1) <= count) ++grid.Rows;
  while (grid.Rows * grid.Rows > count) --grid.Rows;
  // Columns is count divided by rows, rounded up: count 10 gives 3 rows and 4 columns, which is 12
  // places, the last 2 of them empty.
  grid.Columns = (grid.Rows + count - 1) / grid.Rows;
  grid.SwatchHeight = height / grid.Rows;
  grid.SwatchWidth = width / grid.Columns;
  // Integer cell sizes leave a remainder that is split as a margin: width 103 over 4 columns gives
  // 25-pixel swatches and OffsetX 1.
  grid.OffsetX = (width - grid.SwatchWidth * grid.Columns) / 2;
  grid.OffsetY = (height - grid.Rows * grid.SwatchHeight) / 2;
  return grid;
}

int TPaletteGrid::IndexAt(int x, int y) const {
  if (!HasCells()) return -1;
  if (x < OffsetX || y < OffsetY) return -1;
  if (x >= OffsetX + Columns * SwatchWidth || y >= OffsetY + Rows * SwatchHeight) return -1;
  const int index = (x - OffsetX) / SwatchWidth + ((y - OffsetY) / SwatchHeight) * Columns;
  return index < Count ? index : -1;
}

TRect TPaletteGrid::CellRect(int index) const {
  // A default grid has no columns; the guard keeps this from dividing by zero.
  const int column = Columns ? index % Columns : 0;
  const int row = Columns ? index / Columns : 0;
  const int left = OffsetX + column * SwatchWidth, top = OffsetY + row * SwatchHeight;
  return TRect{left, top, left + SwatchWidth, top + SwatchHeight};
}

void MergeGlobalColors(TGifDocument& document, int depth) {
  MergeSimilarColors(document.ScreenColorMap(), depth, document.Settings().ReservedTransparentColor);
}

void CompactGlobalColorMap(TGifDocument& document) {
  document.ScreenColorMap().OptimizeOrder();
  BuildGlobalColorMap(document);
}
