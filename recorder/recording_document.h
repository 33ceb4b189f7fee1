// A recording as an animation: the first frame is the whole picture, every later
// frame only the rectangle that changed, left in place for the next ("do not
// dispose"). Delays come from the capture times, rounded so that the animation's
// running time stays that of the recording (the rounding never adds up).
#pragma once

#include <memory>
#include <vector>

#include "gif_document.h"
#include "recorded_frames.h"

// Delays in hundredths of a second for frames lasting these many microseconds:
// each frame ends at its end time rounded to hundredths, and lasts at least one.
std::vector<int> RecordingDelays(const std::vector<int64_t>& durationsUs);

// Throws ERecordError when nothing was recorded.
std::unique_ptr<TGifDocument> MakeRecordingDocument(const TRecordedFrames& frames,
                                                    const TEngineSettings& settings = {});
