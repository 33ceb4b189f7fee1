// The fixed palettes the colour reduction offers. Each call returns a new palette
// that the caller owns.
#pragma once

#include "bitmap.h"

// The 20 static colours of a palette display: the first 10 and the last 10 entries
// of the halftone palette below.
TPalette MakeSystemPalette();
// The 256-entry halftone palette of a true-colour screen: the 20 static colours
// around a 4 x 8 x 8 grid of blue x green x red levels.
TPalette MakeHalftonePalette();
// The four grays a 16-colour display shows: 0, 128, 192, 255.
TPalette MakeWindowsGrayPalette();
// Black, white.
TPalette MakeMonochromePalette();
// 256 grays, entry i = (i, i, i).
TPalette MakeGrayPalette256();
// The 216 web-safe colours: entry r * 36 + g * 6 + b = (r * 51, g * 51, b * 51).
TPalette MakeWebSafePalette();
