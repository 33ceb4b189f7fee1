// Colour reduction: any picture to an 8-bit bitmap of at most 256 colours, with a
// fixed palette or one made from the picture, and optional error diffusion.
#pragma once

#include "bitmap.h"
#include "gif_types.h"

// A new bitmap of the picture's size:
// - ReductionNone: a 24-bit copy of the picture (whatever the dither mode);
// - otherwise 8 bits with the method's palette, each pixel mapped through the
//   method's lookup by the dither mode's ditherer.
// `palette` is used by ReductionPalette only (its first 256 entries); `bits` by
// ReductionOptimized only (2^bits colours, bits taken within 1 to 8).
// An unknown method or dither mode, or a palette without entries, gives an empty
// bitmap. The picture is read as 24 bits and is not changed.
TBitmap ReduceBitmapColors(const TBitmap& picture, ReductionMethod reduction, DitherMode dither,
                           const TPalette& palette, int bits);
