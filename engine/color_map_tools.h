// Colour map helpers for the palette dialogs: merging near-identical colours, and the
// swatch grid a colour map is shown in.
#pragma once

#include "gif_color_map.h"

// Makes every entry j > i whose red, green and blue each lie strictly within depth of
// entry i's a copy of entry i, anchors taken in order (an entry changed earlier
// anchors with its new colour). The reserved transparent colour is never merged nor
// an anchor. The map keeps its size; depth 0 merges nothing, 1 only equal colours.
void MergeSimilarColors(TGifColorMap& map, int depth, TColor reservedTransparent);

// count swatches laid out in a width x height box: floor(sqrt(count)) rows, as many
// columns as needed, cells of equal size centred in the box.
struct TPaletteGrid {
  int Count = 0;
  int Rows = 0, Columns = 0;
  int SwatchWidth = 0, SwatchHeight = 0;
  int OffsetX = 0, OffsetY = 0;

  bool HasCells() const { return Count > 0 && SwatchWidth >= 1 && SwatchHeight >= 1; }
  // The entry under (x, y), or -1 outside the grid, on an empty cell or for a grid of
  // cells too small to point at.
  int IndexAt(int x, int y) const;
  // The cell of an entry (or of an empty place in the last row).
  TRect CellRect(int index) const;
};
TPaletteGrid LayPaletteGrid(int count, int width, int height);

class TGifDocument;
// MergeSimilarColors on the document's global map, with the reserved transparent
// colour of the document's settings kept apart.
void MergeGlobalColors(TGifDocument& document, int depth);
// The global map ordered by use without unused entries, then every map merged into it:
// what the copy that is saved gets after a merge.
void CompactGlobalColorMap(TGifDocument& document);
