// Commands on the animation as a whole. For now: re-reducing every frame's colours
// and optimizing the colour maps, which opening a file and saving the frame options
// rely on.
#pragma once

#include <QObject>

#include "bitmap.h"

class TReelcraftForm;
class TGifFrame;

// A frame's picture reduced as RequantizeFrames reduces it: nearest colour to the
// optimized palette framed by the system colours. Gives exactly what
// ReduceBitmapColors gives, faster for palette pictures of few colours.
TBitmap RequantizedBitmap(const TBitmap& picture, int bits);

// Fills the frame from the picture. The palette the frame made when it was last
// drawn goes first: the frame drops its cached picture when its colour map is
// replaced while that palette is held, which it does half-way through filling.
void ReplaceFrameFromGraphic(TGifFrame& frame, const TBitmap& picture);

class TGifCommands : public QObject {
  Q_OBJECT
public:
  explicit TGifCommands(TReelcraftForm& form);

  void RequantizeFrames();

private:
  void OptimizeAndShow();
  TReelcraftForm& form_;
};
