// Commands on the animation as a whole. For now: re-reducing every frame's colours
// and optimizing the colour maps, which opening a file and saving the frame options
// rely on.
#pragma once

#include <QObject>

class TReelcraftForm;

class TGifCommands : public QObject {
  Q_OBJECT
public:
  explicit TGifCommands(TReelcraftForm& form);

  void RequantizeFrames();

private:
  void OptimizeAndShow();
  TReelcraftForm& form_;
};
