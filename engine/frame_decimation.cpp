/*
 * Thins a clip's frames by keeping every n-th, keeping them at a rate judged by the delays, or
 * merging look-alikes. Each result keeps the clip's size and loop settings, and dropped frames'
 * delays go to the last kept frame.
 */
#include "frame_decimation.h"

#include <algorithm>

namespace {
TClip EmptyLike(const TClip& clip) {
  TClip out;
  out.Width = clip.Width;
  out.Height = clip.Height;
  out.HasLoop = clip.HasLoop;
  out.LoopCount = clip.LoopCount;
  return out;
}

bool Similar(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int bound) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i += 4) {
    if ((a[i + 3] == 0) != (b[i + 3] == 0)) return false;
    if (a[i + 3] && ChannelDistance(a[i], a[i + 1], a[i + 2], b[i], b[i + 1], b[i + 2]) > bound) return false;
  }
  return true;
}

// Delays are 16-bit in the file.
int AddDelays(int a, int b) { return std::min(a + b, 65535); }
}  // namespace

TClip DecimateClip(const TClip& clip, int step) {
  step = std::max(step, 1);
  TClip out = EmptyLike(clip);
  for (size_t i = 0; i < clip.Frames.size(); ++i) {
    // Frame 0 always passes this test, so the else branch always has a kept frame to add its delay
    // to.
    if (i % size_t(step) == 0)
      out.Frames.push_back(clip.Frames[i]);
    else
      out.Frames.back().Delay = AddDelays(out.Frames.back().Delay, clip.Frames[i].Delay);
  }
  return out;
}

TClip DecimateToRate(const TClip& clip, double fps) {
  TClip out = EmptyLike(clip);
  if (fps <= 0) return clip;
  // At 25 fps the interval is 4 hundredths. With every delay 2, frames 0, 2 and 4 are kept,
  // because a kept frame's own delay counts toward the time since it.
  const double interval = 100.0 / fps;  // hundredths
  double sinceKept = 0;
  for (size_t i = 0; i < clip.Frames.size(); ++i) {
    if (i == 0 || sinceKept + 1e-9 >= interval) {
      out.Frames.push_back(clip.Frames[i]);
      sinceKept = 0;
    } else {
      out.Frames.back().Delay = AddDelays(out.Frames.back().Delay, clip.Frames[i].Delay);
    }
    sinceKept += clip.Frames[i].Delay;
  }
  return out;
}

TClip MergeSimilarFrames(const TClip& clip, int bound) {
  TClip out = EmptyLike(clip);
  for (const TClipFrame& frame : clip.Frames) {
    // Each frame is compared with the kept frame, not the one just before it, so a slow drift that
    // grows past bound still starts a new frame.
    if (!out.Frames.empty() && Similar(out.Frames.back().Rgba, frame.Rgba, bound))
      out.Frames.back().Delay = AddDelays(out.Frames.back().Delay, frame.Delay);
    else
      out.Frames.push_back(frame);
  }
  return out;
}
