// Engine bitmaps to QImage and back, a row at a time.
//
// Bitmap to image: 1 bit -> Format_Mono, 4 and 8 bits -> Format_Indexed8 (the
// palette as colour table), 24 bits -> Format_RGB888. A bitmap with a mask becomes
// Format_ARGB32 with alpha 0 on the masked pixels (colours beneath kept).
//
// Image to bitmap: Format_Mono / MonoLSB -> 1 bit, Format_Indexed8 -> 8 bits, both
// with the colour table as palette (entries with alpha below 128 mark their pixels
// in the mask); every other format -> 24 bits, with a mask where alpha is below 128.
#pragma once

#include <QImage>

#include "bitmap.h"

QImage BitmapToImage(const TBitmap& bitmap);
TBitmap ImageToBitmap(const QImage& image);
// The picture over a light checkerboard of `cell`-pixel squares, the way image
// editors show transparent pixels; opaque pixels are unchanged.
QImage OverCheckerboard(const QImage& image, int cell = 8);

inline QRgb ColorToRgb(TColor color) {
  return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
inline TColor RgbToColor(QRgb rgb) { return RGBToColor(qRed(rgb), qGreen(rgb), qBlue(rgb)); }
