// Playback: stepping through the frames, Play and Stop, the "Play options" tab and
// the painter's frame reports in the status bar.
#pragma once

#include <QCheckBox>
#include <QObject>
#include <QSpinBox>

#include "gif_types.h"

class TReelcraftForm;
class TGifPainter;

class TPlayCommands : public QObject {
  Q_OBJECT
public:
  explicit TPlayCommands(TReelcraftForm& form);

  QWidget* PlayOptionsTab() const { return tab_; }

  void FirstFrameActionExecute();
  void PreviousFrameActionExecute();
  void NextFrameActionExecute();
  void LastFrameActionExecute();
  void PlayAnimationActionExecute();
  void StopAnimationActionExecute();
  bool Playing() const;

  TPaintOptions PlayPaintOptions() const;
  void ApplyPlayOptions();
  void PainterFrameChanged(TGifPainter& painter, bool ended);

  QCheckBox* CBLoop = nullptr;
  QCheckBox* CBTransparent = nullptr;
  QCheckBox* CBDither = nullptr;
  QCheckBox* CBAutoDither = nullptr;
  QCheckBox* CBStretch = nullptr;
  QSpinBox* SpeedEdit = nullptr;

private:
  void Step(int selected);
  TReelcraftForm& form_;
  QWidget* tab_ = nullptr;
};
