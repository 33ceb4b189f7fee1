// The structural similarity (SSIM) of pictures and of animations, on luma, over 8 x 8
// windows every 4 pixels, with the usual constants for 8-bit samples. Transparent
// pixels count as black, as a viewer over a dark page would show them.
#pragma once

#include <cstdint>
#include <vector>

struct TClip;

// Two pictures of the same size, width * height * 4 bytes (red, green, blue, alpha).
double PictureSsim(const uint8_t* a, const uint8_t* b, int width, int height);

// A picture scaled to another size (bilinear), for comparing a smaller result with
// its source.
std::vector<uint8_t> ScaleRgba(const std::vector<uint8_t>& rgba, int width, int height, int newWidth, int newHeight);

// The mean SSIM over the source's frames, each against the result's frame shown at
// its start time (delays summed; a delay of 0 counts as 1), scaled to the source's size.
double ClipSsim(const TClip& source, const TClip& result);

// The source's side of ClipSsim, made once for comparing many results with it.
class TSsimReference {
public:
  explicit TSsimReference(const TClip& source);
  double Compare(const TClip& result) const;

private:
  int width_ = 0, height_ = 0;
  std::vector<int> delays_;
  std::vector<std::vector<float>> luma_;
};
