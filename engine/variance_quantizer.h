// The best-quality palette: variance-based median cut over a colour histogram,
// refined by k-means. Both steps minimise the squared red, green and blue error,
// the error a picture's PSNR measures.
#pragma once

#include "bitmap.h"

// At most `colors` entries (1 to 256) for the picture, read as 24 bits. A picture of
// no more distinct colours than that gets exactly its own colours, in order of first
// appearance; otherwise the colours are binned at 6 bits per channel (each bin
// keeping the exact mean of its pixels), cut into boxes, always splitting the box of
// largest squared error at the point that lowers it most, and the box means refined
// by up to 16 rounds of k-means. The result depends on the picture only.
TPalette MakeBestQualityPalette(const TBitmap& picture, int colors);
