// Re-reducing frames to the studio's working palette: the optimized palette framed by
// the system colours, nearest colour, no dithering.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"

class TGifDocument;
class TGifFrame;

// A frame's picture reduced as RequantizeFrameColors reduces it: nearest colour to
// the optimized palette framed by the system colours. Gives exactly what
// ReduceBitmapColors gives, faster for palette pictures of few colours.
TBitmap RequantizedBitmap(const TBitmap& picture, int bits);

// Fills the frame from the picture, its cached picture and palette dropped first so
// the frame is drawn afresh from its new colours.
void ReplaceFrameFromGraphic(TGifFrame& frame, const TBitmap& picture);

// A 1-bit mask (1 = transparent) as one byte per pixel, as pictures carry it.
std::vector<uint8_t> MaskBytes(const TBitmap& mask);

// Every frame whose picture holds true colour reduced with RequantizedBitmap at the
// document's conversion bits, transparent pixels kept transparent; a frame of
// palette colours keeps them exactly. A frame that cannot be reduced keeps its
// colours and the others go on. Returns the index of the last frame reduced (-1 for
// none) and its reduced picture in `lastReduced`, so a caller can fill it again.
int RequantizeFrameColors(TGifDocument& document, TBitmap& lastReduced);
