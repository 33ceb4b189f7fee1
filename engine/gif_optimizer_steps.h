// What the optimizer's steps share: the frame steps (gif_optimizer.cpp, and
// gif_frame_fallback.cpp for keeping the smaller of each frame) and the colour-map
// steps (gif_color_map_optimizer.cpp, gif_code_size_order.cpp); cropping frames to
// their changes (frame_list_edits.cpp) shrinks and weighs frames the same way. Only
// those include it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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
  // Every step counts each frame it looks at: a stop asked for ends it there.
  void Done(int steps = 1) {
    document_.CheckStop();
    done_ += steps;
  }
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

// The frame's disposal; unspecified for a frame without a control extension.
int DisposalOf(const TGifFrame& frame);
// After a frame with disposal "background" or "previous" the screen no longer shows it.
bool LeavesScreenChanged(int disposal);
// Whether any pixel of the frame has this index.
bool ShowsIndex(const TGifFrame& frame, int index);
// New bounds for a frame that only shrinks; the logical screen keeps its size.
void ShrinkFrameBounds(TGifFrame& frame, int left, int top, int width, int height);

// A frame as it was before merge and crop. Both only turn pixels transparent that
// show what is beneath them anyway, and cut off transparent borders, so the frame as
// it was shows the same picture; when it also codes shorter, it comes back.
struct TFrameBefore {
  TGifFrame* frame;
  int left, top, width, height;
  std::vector<uint8_t> pixels;
  int localCount;
  bool hadControl, transparent;
  int transparentIndex;
  int disposal;
};

// Every frame as it is now, before merge and crop.
std::vector<TFrameBefore> FramesBefore(TGifDocument& document);
// Puts back each frame that coded shorter as it was (or with its transparent runs
// filled again).
void RestoreSmallerFrames(TGifDocument& document, std::vector<TFrameBefore>& before, TOptimizeProgress& progress);
// Drops the transparent entries the merge appended to the global map (beyond
// `oldCount`) that nothing uses any more.
void DropUnusedAppendedEntries(TGifDocument& document, int oldCount);

// Everything the colour-map step changes, to try one way and go back.
struct TColorMapState {
  std::vector<TRGB> global;
  bool globalSorted;
  int background;
  struct Frame {
    std::vector<uint8_t> pixels;
    std::vector<TRGB> local;
    bool localSorted;
    int transparentIndex;
    bool transparencyOn;
  };
  std::vector<Frame> frames;

  explicit TColorMapState(TGifDocument& document);
  void Restore(TGifDocument& document) const;
};

// Sorts every colour map by use, and moves frames to the global map where that codes
// shorter; with `shareMaps`, every map may also merge into one global map.
void OptimizeColorMaps(TGifDocument& document, TOptimizeProgress& progress, bool shareMaps);

// Drops the entries of local maps that no pixel shows any more (after the merge made
// them transparent), when the smaller table codes the frame shorter.
void DropLocalEntriesNoPixelShows(TGifDocument& document, TOptimizeProgress& progress);

// Orders the global map and each frame's transparent index so the frames' codes get
// narrower, when that makes them shorter.
void OrderGlobalColorsForCodeSizes(TGifDocument& document, TOptimizeProgress& progress);

}  // namespace optimizer_steps
