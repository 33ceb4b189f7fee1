// The "Play options" tab: loop, transparency, dithering, stretching and the speed
// box. Each choice goes to the session's play options at once; the next Play or Stop
// applies them.
#pragma once

#include <QCheckBox>
#include <QObject>
#include <QSpinBox>

class TStudioSession;

class TPlayOptionsPanel : public QObject {
  Q_OBJECT
public:
  explicit TPlayOptionsPanel(TStudioSession& session, QObject* parent = nullptr);

  QWidget* PlayOptionsTab() const { return tab_; }

  QCheckBox* CBLoop = nullptr;
  QCheckBox* CBTransparent = nullptr;
  QCheckBox* CBDither = nullptr;
  QCheckBox* CBAutoDither = nullptr;
  QCheckBox* CBStretch = nullptr;
  QSpinBox* SpeedEdit = nullptr;

private:
  void StoreChoices();
  TStudioSession& session_;
  QWidget* tab_ = nullptr;
};
