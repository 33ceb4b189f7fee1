// Lossy LZW: a frame's indexes are changed, each to an entry whose colour lies within
// an error bound of the wanted one, wherever that lets the LZW coder go on with a
// longer string it already holds. The frame is then written by the ordinary coder,
// which finds those strings again: any GIF decoder reads the result. Where the
// picture is flat, a pixel may move less far (a quarter of the bound at least): a
// change shows there as noise, while busy parts hide it.
//
// Still areas stay still: a pixel the picture does not change keeps what the screen
// already shows (the transparent index, or the entry of exactly that colour), so
// lossy coding never makes unchanged parts crawl from frame to frame.
#pragma once

#include <cstdint>
#include <vector>

#include "gif_types.h"

class TGifDocument;

inline constexpr int MaxLossyLevel = 200;

// The largest difference of red, green or blue from the wanted colour that a lossy
// level allows (0 for level 0; level 200 allows 50).
int LossyErrorBound(int level);

struct TLossyFrame {
  int Width = 0, Height = 0;
  bool Interlaced = false;
  std::vector<TRGB> Palette;   // the frame's colour map
  int TransparentIndex = -1;   // -1: the frame has none
  uint8_t* Pixels = nullptr;   // in: the wanted indexes; out: the chosen ones
  // Optional, width * height * 4 (red, green, blue, alpha): what the screen shows
  // beneath the frame. Where it is opaque and close enough, the transparent index
  // may stand in for a pixel.
  const uint8_t* Beneath = nullptr;
  // Optional, width * height: non-zero where the picture does not change, so the
  // pixel must go on showing exactly what is beneath it.
  const uint8_t* Still = nullptr;
};

// Rewrites the frame's indexes for a lossy level (0 changes nothing). Returns the
// number of pixels changed.
int LossyRecodeFrame(TLossyFrame& frame, int level);

// Lossy coding of every frame of the document, in order, each against the screen
// the frames before it leave (their lossy pixels included). Where the document's
// own picture stays the same from one frame to the next, so does the result.
void ApplyLossyCoding(TGifDocument& document, int level);
