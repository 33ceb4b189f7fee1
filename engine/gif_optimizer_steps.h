// What the optimizer's frame steps (gif_optimizer.cpp) and its colour-map steps
// (gif_color_map_optimizer.cpp) share. Only those two include it.
#pragma once

#include <algorithm>
#include <cstddef>

#include "gif_optimizer.h"

namespace optimizer_steps {

// The frame's transparent index when it names an entry of its colour map, else -1.
// Sorting a map drops unused entries, so an index no pixel shows may point past it.
int UsableTransparentIndex(TGifFrame& frame);

// The bytes the frame takes in a file: its blocks, descriptor, local table and pixels.
size_t CodedSize(TGifFrame& frame);

class TOptimizeProgress {
public:
  TOptimizeProgress(TGifDocument& document, int frameCount)
      : document_(document), total_(6 * std::max(frameCount, 1)) {}
  // Steps count per frame and per step; percent = done * 100 / (6 * frame count).
  void Done(int steps = 1) { done_ += steps; }
  void FrameChanged() {
    changed_ = true;
    document_.ReportProgress(&document_, ProgressRunning, std::min(100, done_ * 100 / total_), false,
                             GifText::Optimizing);
  }
  void StepEnds(int step, int frameCount) { done_ = std::max(done_, step * frameCount); }
  bool AnythingChanged() const { return changed_; }

private:
  TGifDocument& document_;
  int total_;
  int done_ = 0;
  bool changed_ = false;
};

// Sorts every colour map by use, and moves frames to the global map where that codes
// shorter; with `shareMaps`, every map may also merge into one global map.
void OptimizeColorMaps(TGifDocument& document, TOptimizeProgress& progress, bool shareMaps);

// Orders the global map and each frame's transparent index so the frames' codes get
// narrower, when that makes them shorter.
void OrderGlobalColorsForCodeSizes(TGifDocument& document, TOptimizeProgress& progress);

}  // namespace optimizer_steps
