// Making a document smaller without changing what it shows: colour maps sorted by use,
// transparent borders cropped, pixels that repeat the previous frame made transparent,
// blocks and settings without effect removed; and merging every colour map into one
// global map.
#pragma once

#include <cstdint>
#include <vector>

#include "gif_document.h"

enum OptimizeOption : unsigned {
  OptimizeCrop = 0x01,
  OptimizeMerge = 0x02,
  OptimizeCleanup = 0x04,
  OptimizeColorMap = 0x08,
  OptimizeReduceColors = 0x10
};
inline constexpr unsigned OptimizeAll = 0x1F;

// Runs the chosen steps in a fixed order: colour maps, cleanup of transparency and
// disposal, merge, crop, cleanup of blocks. Reduction, bits and dither only matter for
// the check of OptimizeReduceColors.
void OptimizeFrames(TGifDocument& document, unsigned options, ReductionMethod reduction, int bits,
                    DitherMode dither);

// Merges every colour map into one global map of at most 256 entries (255 plus
// the document's ReservedTransparentColor setting when a transparent pixel is shown).
// Colours that find no room take the nearest kept colour (squared red, green, blue
// distance): with more than 256 colours in use this step is lossy.
void BuildGlobalColorMap(TGifDocument& document);

// Crops the frame to the smallest rectangle holding a pixel that is not transparent;
// a frame with no such pixel is reset to blank.
void TrimTransparentBorder(TGifFrame& frame);

// Makes transparent every pixel of f that shows the same colour as the previous frame
// beneath it, when that frame stays on the screen.
void MaskUnchangedPixels(TGifFrame& f, TGifFrame* previous);

// One colour map being merged into the global map.
struct THistogramEntry {
  int UseCount = 0;
  int OldIndex = 0;
  int MergedIndex = 256;
  TRGB EntryColor;
  // For an entry whose colour another entry already holds: that entry.
  THistogramEntry* MergedWith = nullptr;
};

class THistogram {
public:
  explicit THistogram(TGifColorMap& map);

  // Counts the frame's pixels; true when it shows a transparent pixel.
  bool CountFramePixels(TGifFrame& frame);
  void DropUnusedEntries();
  void RemapFramePixels(bool useTransparency, int newTransparentIndex);

  TGifColorMap& Map;
  int EntryCount;
  std::vector<THistogramEntry> Entries;   // by old index
  std::vector<THistogramEntry*> List;     // sortable; unused entries leave it
  std::vector<TGifFrame*> Frames;
};

class TColorMapOptimizer {
public:
  explicit TColorMapOptimizer(TGifDocument& document) : Document(document) {}
  void Execute();
  // Execute without stopping painters or telling anyone: the document's frames are
  // remapped and their cached pictures dropped.
  void MergeMaps();

  TGifDocument& Document;
  std::vector<THistogram> Histograms;
  std::vector<THistogramEntry*> MasterList;
  bool UseTransparency = false;
  int NewTransparentIndex = 0;
  TRGB Table[256];
  int TableCount = 0;
};
