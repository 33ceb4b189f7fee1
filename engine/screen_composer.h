// The logical screen as a viewer composes it, frame after frame, and frames made
// anew from such a screen. Tools that reorder, merge or scale frames work on what the
// viewer sees, because a frame that only paints over its predecessor shows something
// else once its predecessor changes.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

class TGifDocument;
class TGifFrame;

// One screen pixel: 0xFFBBGGRR where a frame painted it, 0 where nothing has (or a
// disposal cleared it). Equal values show the same.
using TScreenPixel = uint32_t;
inline constexpr TScreenPixel ClearScreenPixel = 0;
// Laid out in memory as red, green, blue, alpha bytes on the machines we build for.
static_assert(std::endian::native == std::endian::little);
inline bool IsPainted(TScreenPixel p) { return (p >> 24) != 0; }

class TScreenComposer {
public:
  TScreenComposer(int width, int height);

  // Disposes of the frame shown before (if any), then paints this one: afterwards
  // Screen() is what the viewer shows while the frame is up. Disposal values 4 to 7
  // count as keep; an index past the colour map shows black.
  void Show(TGifFrame& frame) {
    BeginFrame();
    PaintFrame(frame);
  }
  // Show in two steps, for callers that look at what lies beneath the frame between
  // them: the disposal of the frame shown before, then this frame's pixels.
  void BeginFrame();
  void PaintFrame(TGifFrame& frame);
  const std::vector<TScreenPixel>& Screen() const { return screen_; }
  // The screen as red, green, blue and alpha bytes (alpha 0 or 255), four a pixel.
  const uint8_t* Rgba() const { return reinterpret_cast<const uint8_t*>(screen_.data()); }
  int Width() const { return width_; }
  int Height() const { return height_; }

private:
  int width_, height_;
  std::vector<TScreenPixel> screen_, saved_;
  // The disposal still to come for the frame on show, and its rectangle on the screen.
  int pendingDisposal_ = 0;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

// Whether the frame shows the same wherever it stands in the animation: it covers
// the whole screen and none of its pixels is transparent.
bool FrameStandsAlone(const TGifFrame& frame, int screenWidth, int screenHeight);

// Fills the frame with a screen-sized picture (width x height pixels) at 0,0, its
// extension blocks kept. Colours come from the frame's own colour map (or the global
// one) when they are all in it; else from a local map of the picture's colours when
// there are at most 256 with the transparent one; else the nearest entries of the
// frame's map when `nearestWhenMany`, else the document's colour reduction. Cleared
// pixels become transparent.
void FillFrameFromScreen(TGifFrame& frame, const std::vector<TScreenPixel>& picture, int width, int height,
                         bool nearestWhenMany);

// Every frame made the screen a viewer shows with it, unless every frame stands alone
// already (then nothing changes). Frames keep their blocks and timing; where any
// screen has cleared pixels every frame disposes to the background, so each shows
// alone wherever it moves. Colours stay exact when a screen shows at most 256.
// Returns whether the frames were made anew.
bool MakeFramesStandAlone(TGifDocument& document);

// For every frame, whether the viewer's screen with it shows exactly what it showed
// with the frame before (false for the first frame).
std::vector<bool> ScreensRepeatingPrevious(TGifDocument& document);
// For every frame, whether its screen is exactly the first frame's screen, and
// whether it is exactly the last frame's.
struct TStillScreens {
  std::vector<bool> SameAsFirst, SameAsLast;
};
TStillScreens ScreensLikeFirstAndLast(TGifDocument& document);
