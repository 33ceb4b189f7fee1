// Re-reducing the colours of a document's frames with a chosen method, bit count and
// dithering, as the Reduce colors dialog asks.
#pragma once

#include "gif_document.h"

struct TReduceChoices {
  ReductionMethod Method = ReductionNone;
  int Bits = 8;  // 3 to 8; the colour count of ReductionOptimized
  DitherMode Dither = DitherNearest;
  CompressionMethod Compression = CompressLZW;
  bool OnePalette = false;  // merge into one global map (on the copy that is saved)
  bool AllFrames = true;    // else only the selected frame
};

// Sets the document's conversion reduction, compression and bits (bits outside 3..8
// raise the engine's error before anything else changes).
void SetReduceChoices(TGifDocument& document, const TReduceChoices& choices);

// SetReduceChoices, then every frame (or the selected one) re-reduced from its
// picture, transparent pixels kept transparent, then the colour maps optimized. An
// error stops the run with the frames done so far reduced; progress goes through
// the document's progress event ("Optimizing...").
void ReduceDocumentColors(TGifDocument& document, const TReduceChoices& choices, int selectedFrame);
