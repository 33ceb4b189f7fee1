// Fewer frames for the same time: dropping frames to a lower rate, and merging frames
// that show (nearly) the same picture. Each kept frame takes the delays of the frames
// it stands for, so the animation runs as long as before.
#pragma once

#include "gif_clip.h"

// Keeps the first of every `step` frames (step 1 keeps all).
TClip DecimateClip(const TClip& clip, int step);

// Keeps frames at about `fps` frames a second, judged by the delays: a frame is kept
// when the time since the last kept one has reached 1 / fps.
TClip DecimateToRate(const TClip& clip, double fps);

// Merges each frame into the kept frame before it when no channel of any pixel differs
// by more than `bound` and transparency is the same (bound 0: equal frames only).
TClip MergeSimilarFrames(const TClip& clip, int bound);
