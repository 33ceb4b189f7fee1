#include "image_conversion.h"

QImage BitmapToImage(const TBitmap&) { return {}; }
TBitmap ImageToBitmap(const QImage&) { return {}; }
