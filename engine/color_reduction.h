// Colour reduction: any picture to an 8-bit bitmap of at most 256 colours, with a
// fixed palette or one made from the picture, and optional error diffusion.
#pragma once

#include <vector>

#include "bitmap.h"
#include "gif_types.h"

// What a chooser of reduction methods lists, one row per method in number order.
struct TReductionMethodName {
  ReductionMethod Method;
  const char* Key;      // as typed on a command line: "bestquality"
  const char* Caption;  // as a chooser shows it: "Best quality"
  // Works only with a palette the caller supplies (ReductionPalette).
  bool NeedsPalette;
};
const std::vector<TReductionMethodName>& ReductionMethodNames();

// A new bitmap of the picture's size:
// - ReductionNone: a 24-bit copy of the picture (whatever the dither mode);
// - otherwise 8 bits with the method's palette, each pixel mapped through the
//   method's lookup by the dither mode's ditherer.
// `palette` is used by ReductionPalette only (its first 256 entries); `bits` by
// ReductionOptimized and ReductionBestQuality only (2^bits colours, bits taken
// within 1 to 8). ReductionBestQuality maps every pixel to the exactly nearest
// entry of its palette (TExactColorLookup); with Floyd-Steinberg and 64 colours or
// more, its errors spread damped (TDampedFloydSteinbergDitherer).
// An unknown method or dither mode, or a palette without entries, gives an empty
// bitmap. The picture is read as 24 bits and is not changed.
TBitmap ReduceBitmapColors(const TBitmap& picture, ReductionMethod reduction, DitherMode dither,
                           const TPalette& palette, int bits);
