// The small floating control of a running recording: the countdown before it
// starts, the time recorded, Pause / Resume and Stop. It stays above other windows
// and out of the recorded region where the screen leaves room. It ends (accepted)
// when the recording stops for any reason; cancelled only during the countdown.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QPoint>
#include <QTimer>

class QLabel;
class QPushButton;
class TScreenRecorder;

class TRecordingControl : public QDialog {
  Q_OBJECT
public:
  TRecordingControl(TScreenRecorder& recorder, int countdownSeconds, const QString& stopKeyText,
                    QWidget* parent = nullptr);
  // Puts the control beside the region (logical coordinates of the screen area).
  void PlaceBeside(const QRect& region, const QRect& screen);
  // The recorder ended by itself (thread-safe: queued to the control's thread).
  void RecorderEnded();

  void StopRecording();
  void TogglePause();
  // Seconds of countdown left (0 once recording).
  int CountdownLeft() const { return countdown_; }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void reject() override;

private:
  void Tick();
  void ShowState();

  TScreenRecorder& recorder_;
  int countdown_;
  QString stopKeyText_;
  QLabel* state_;
  QPushButton* pause_;
  QPushButton* stop_;
  QTimer timer_;
  QPoint dragOffset_;
};
