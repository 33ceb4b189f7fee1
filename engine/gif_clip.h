// An animation as the viewer sees it: every frame composed onto the logical screen
// (offsets, transparency and disposal applied) as red, green, blue and alpha, with
// its delay. Lossy coding, frame decimation and the size search work on this form,
// because it is what a change must stay close to.
#pragma once

#include <cstdint>
#include <vector>

#include "gif_types.h"
#include "screen_composer.h"

class TGifDocument;
class TGifFrame;

struct TClipFrame {
  std::vector<uint8_t> Rgba;  // width * height * 4; alpha is 0 or 255
  int Delay = 0;              // hundredths of a second
};

struct TClip {
  int Width = 0, Height = 0;
  bool HasLoop = false;
  uint16_t LoopCount = 0;
  std::vector<TClipFrame> Frames;
  uint64_t Bytes() const { return uint64_t(Width) * uint64_t(Height) * 4 * Frames.size(); }
};

// Every frame of the document composed. Refuses (EGifError) when the clip would
// take more than maxBytes of memory.
TClip ComposeClip(TGifDocument& document, uint64_t maxBytes = uint64_t(1) << 31);

// The largest difference of one channel between two colours.
inline int ChannelDistance(int r1, int g1, int b1, int r2, int g2, int b2) {
  const int dr = r1 > r2 ? r1 - r2 : r2 - r1, dg = g1 > g2 ? g1 - g2 : g2 - g1, db = b1 > b2 ? b1 - b2 : b2 - b1;
  return dr > dg ? (dr > db ? dr : db) : (dg > db ? dg : db);
}
