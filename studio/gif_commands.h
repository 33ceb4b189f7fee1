// Commands on the animation as a whole. For now: re-reducing every frame's colours
// and optimizing the colour maps, which opening a file and saving the frame options
// rely on.
#pragma once

#include <vector>

#include <QObject>

#include "bitmap.h"

class TReelcraftForm;
class TGifFrame;

// A frame's picture reduced as RequantizeFrames reduces it: nearest colour to the
// optimized palette framed by the system colours. Gives exactly what
// ReduceBitmapColors gives, faster for palette pictures of few colours.
TBitmap RequantizedBitmap(const TBitmap& picture, int bits);

// Fills the frame from the picture, its cached picture and palette dropped first so
// the frame is drawn afresh from its new colours.
void ReplaceFrameFromGraphic(TGifFrame& frame, const TBitmap& picture);
// A 1-bit mask (1 = transparent) as one byte per pixel, as pictures carry it.
std::vector<uint8_t> MaskBytes(const TBitmap& mask);

class TGifCommands : public QObject {
  Q_OBJECT
public:
  explicit TGifCommands(TReelcraftForm& form);

  void RequantizeFrames();

private:
  void OptimizeAndShow();
  TReelcraftForm& form_;
};
