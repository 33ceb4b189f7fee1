// A frame's options as the user edits them: size and place, timing, transparency,
// disposal, the wait for input, the animation's looping and the frame's comments.
// Reading gives what the frame holds; applying writes them back into the frame's
// extension blocks (and the first frame's looping block), adding blocks where the
// frame has none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gif_types.h"

class TGifDocument;
class TGifFrame;

struct TFrameOptions {
  int Width = 0;
  int Height = 0;
  int Left = 0;
  int Top = 0;
  // Whether the frame has a graphic control block; without one the timing and
  // transparency values below are blank.
  bool HasControl = false;
  std::optional<int> DelayMilliseconds;  // blank: the delay stays
  std::optional<int> TransparentIndex;   // blank: no transparent colour
  std::optional<TColor> TransparentColor;  // the colour at that index, when there is one
  bool Transparent = false;
  int Disposal = -1;  // 0..3; -1 leaves the disposal as it is
  bool WaitForInput = false;
  // How many times the animation plays: 1 (no looping block), n >= 2, 0 with
  // LoopInfinity for ever. Blank leaves the looping block as it is.
  std::optional<int> LoopGif = 1;
  bool LoopInfinity = false;
  std::vector<std::string> Comments;  // empty: no comment block

  friend bool operator==(const TFrameOptions&, const TFrameOptions&) = default;
};

TFrameOptions ReadFrameOptions(const TGifDocument& document, int index);

// Writes the options into frame `index` (its left and top, its canvas size, its
// control and comment blocks, the first frame's looping block). The values must lie
// in their ranges (CheckFrameOptions).
void ApplyFrameOptions(TGifDocument& document, int index, const TFrameOptions& options);

// The frame keeps its top-left pixels and gains blank area or loses its right and
// bottom part. Its picture is made afresh, so its transparency is set again by the
// caller.
void ResizeFrameCanvas(TGifFrame& frame, int width, int height);

// The logical screen grown, where needed, to hold every frame's right and bottom
// edges; it never shrinks. True when the screen size changed.
bool FitScreenToFrames(TGifDocument& document);
