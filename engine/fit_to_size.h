// Fitting an animation under a size: candidates of colours, lossy level, dithering,
// scale and frame rate are tried on a few sampled stretches of the animation, their
// sizes estimated from those, and the best (highest SSIM) that the estimate puts under
// the target is encoded in full to confirm it, a stronger one when it still is over.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gif_clip.h"

struct TSizeCandidate {
  int Colors = 256;         // 2 to 256, one of them transparent where needed
  int Lossy = 0;            // lossy LZW level
  bool Dither = false;      // ordered dithering: the same pattern on every frame
  int ScalePercent = 100;   // of width and height
  int FrameStep = 1;        // keep every n-th frame
  friend bool operator==(const TSizeCandidate&, const TSizeCandidate&) = default;
};

// "256 colours, lossy 40, 75 %, every 2nd frame" and the like.
std::string DescribeCandidate(const TSizeCandidate& candidate);

struct TEncodedClip {
  std::vector<uint8_t> Bytes;  // the GIF file
  TClip Shown;                 // what it shows, frame by frame
};

// The animation made anew as a GIF with the candidate's settings: one colour map for
// all frames, unchanged pixels transparent, frames cropped, then lossy coding.
TEncodedClip EncodeClip(const TClip& clip, const TSizeCandidate& candidate);

struct TFitStep {
  TSizeCandidate Candidate;
  uint64_t Bytes = 0;   // estimated from the samples, or the real size
  double Ssim = 0;      // on the samples, or on the whole animation
  bool Full = false;    // a whole encode
  int Percent = 0;      // of the search
};

struct TFitResult {
  bool Fits = false;
  bool Cancelled = false;
  TSizeCandidate Best;
  std::vector<uint8_t> Bytes;  // the file to write, when it fits
  double Ssim = 0;
  uint64_t SmallestBytes = 0;  // when nothing fits: the smallest file found
  int FullEncodes = 0;
  std::vector<TFitStep> Steps;
};

// Searches for the best file of at most targetBytes. onStep (optional) hears of each
// candidate tried; cancel (optional) ends the search early (Cancelled, nothing fits).
TFitResult FitToSize(const TClip& clip, uint64_t targetBytes, const std::function<void(const TFitStep&)>& onStep = {},
                     const std::atomic<bool>* cancel = nullptr);

// "2M", "500K", "1.5M", "123456": bytes (K and M are 1024 and 1024 * 1024); 0 when
// the text is not a size.
uint64_t ParseByteSize(const std::string& text);
