// Pictures for the recording tests: what an animation shows frame by frame.
#pragma once

#include <cstdint>
#include <vector>

#include "gif_document.h"

// A picture as 0x00RRGGBB pixels, rows top first.
struct TPicture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  friend bool operator==(const TPicture&, const TPicture&) = default;
};

// The logical screen after each frame, every frame left in place (the recordings'
// only disposal) and no transparency.
std::vector<TPicture> ComposeFrames(TGifDocument& document);
// Each frame's delay in hundredths of a second.
std::vector<int> FrameDelays(const TGifDocument& document);
