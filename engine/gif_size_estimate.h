// Sizes of the GIF file a document makes, and the lossless "magic" optimization with
// its estimate made on a test copy before anything is applied.
#pragma once

#include <cstdint>
#include <string>

#include "gif_document.h"
#include "gif_optimizer.h"

// Bytes of the complete GIF file the document writes (header and trailer included).
int64_t EncodedSize(TGifDocument& document);

// The fixed set: crop, cleanup and colour maps, nothing merged and no colour lost.
inline constexpr unsigned MagicOptimizeOptions = OptimizeCrop | OptimizeCleanup | OptimizeColorMap;
void MagicOptimize(TGifDocument& document);

struct TMagicEstimate {
  int64_t Before = -1;  // the current file
  int64_t After = -1;   // the optimized test copy
  // Why the test copy could not be read back or written; empty when it could.
  std::string Error;

  bool Complete() const { return Before >= 0 && After >= 0 && Error.empty(); }
  bool Smaller() const { return Complete() && After < Before; }
  // (Before - After) * 100 / Before, halves away from zero; negative when larger.
  int SavingPercent() const;
};

// Writes the document (an error there is thrown: there is nothing to estimate), reads
// the bytes back into a test copy made with the given settings, optimizes and writes
// that. The copy reports its progress through the given event. The document itself
// is not changed.
TMagicEstimate EstimateMagicOptimize(TGifDocument& document, const TEngineSettings& testSettings,
                                     const TProgressEvent& progress);
