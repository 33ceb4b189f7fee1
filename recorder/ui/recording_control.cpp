/*
 * Drives a TScreenRecorder that it does not own. The constructor starts a timer that ticks once a
 * second during the countdown and four times a second while recording. Tick starts the recorder
 * when the countdown reaches zero. ShowState redraws the label and the pause button from
 * countdown_ and the recorder's state after every tick or toggle. The Stop button, Escape, window
 * close, the stop key and the recorder ending by itself all lead to StopRecording, which rejects
 * during the countdown and otherwise stops the recorder and accepts.
 */
#include "recording_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

#include "screen_recorder.h"

TRecordingControl::TRecordingControl(TScreenRecorder& recorder, int countdownSeconds, const QString& stopKeyText,
                                     QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      recorder_(recorder),
      countdown_(countdownSeconds),
      stopKeyText_(stopKeyText) {
  setObjectName("RecordingControl");
  setWindowTitle("Recording");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 4, 4);
  state_ = new QLabel(this);
  state_->setObjectName("LRecordingState");
  // The label is sized for the widest countdown text (10 s is the form's maximum), so the window
  // does not resize as the text changes.
  state_->setMinimumWidth(fontMetrics().horizontalAdvance("Starting in 10 s") + 8);
  layout->addWidget(state_);
  pause_ = new QPushButton(style()->standardIcon(QStyle::SP_MediaPause), "Pause", this);
  pause_->setObjectName("BPause");
  stop_ = new QPushButton(style()->standardIcon(QStyle::SP_MediaStop), "Stop", this);
  stop_->setObjectName("BStop");
  if (!stopKeyText_.isEmpty()) stop_->setToolTip("Stop recording (" + stopKeyText_ + ")");
  layout->addWidget(pause_);
  layout->addWidget(stop_);
  connect(pause_, &QPushButton::clicked, this, &TRecordingControl::TogglePause);
  connect(stop_, &QPushButton::clicked, this, &TRecordingControl::StopRecording);
  connect(&timer_, &QTimer::timeout, this, &TRecordingControl::Tick);
  // One-second ticks count the countdown down. With no countdown the recorder starts at once, and
  // the 250 ms ticks only refresh the elapsed time.
  timer_.start(countdown_ > 0 ? 1000 : 250);
  if (countdown_ == 0) recorder_.Start();
  ShowState();
}

void TRecordingControl::PlaceBeside(const QRect& region, const QRect& screen) {
  adjustSize();
  const QSize size = frameGeometry().size();
  // These are tried in order: below, above, right of and left of the region, each 8 pixels away,
  // and the first that fits wholly on the screen wins. Example: a region at (100,100) of size
  // 300x200 has bottom 299, so a 200x40 control goes to (100,307) if the screen reaches y 346.
  const QPoint candidates[] = {
      {region.left(), region.bottom() + 8}, {region.left(), region.top() - size.height() - 8},
      {region.right() + 8, region.top()}, {region.left() - size.width() - 8, region.top()}};
  for (const QPoint& at : candidates)
    if (screen.contains(QRect(at, size))) {
      move(at);
      return;
    }
  // The region fills the screen: a corner, where it covers the least.
  move(screen.right() - size.width() - 8, screen.top() + 8);
}

void TRecordingControl::Tick() {
  if (countdown_ > 0) {
    // At countdown 1 this tick drops it to 0, starts the recorder and restarts the timer at 250 ms
    // so the clock updates often.
    if (--countdown_ == 0) {
      recorder_.Start();
      timer_.start(250);
    }
  }
  ShowState();
}

void TRecordingControl::ShowState() {
  if (countdown_ > 0) {
    state_->setText(QString("Starting in %1 s").arg(countdown_));
    pause_->setEnabled(false);
    return;
  }
  pause_->setEnabled(true);
  // Before the recorder runs, the time shows 0:00. Example: 125 seconds since TimeZero shows
  // "Recording 2:05".
  const int64_t seconds = recorder_.Running() ? (std::chrono::duration_cast<std::chrono::seconds>(
                                                     TScreenRecorder::TClock::now() - recorder_.TimeZero())
                                                     .count())
                                              : 0;
  const bool paused = recorder_.Paused();
  state_->setText(QString("%1 %2:%3").arg(paused ? "Paused" : "Recording").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0')));
  pause_->setText(paused ? "Resume" : "Pause");
  pause_->setIcon(style()->standardIcon(paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
}

void TRecordingControl::TogglePause() {
  // Pause is ignored during the countdown, where ShowState also disables the button.
  if (countdown_ > 0) return;
  if (recorder_.Paused())
    recorder_.Resume();
  else
    recorder_.Pause();
  ShowState();
}

void TRecordingControl::StopRecording() {
  // The timer is stopped first so no later Tick can start the recorder after the dialog ends.
  timer_.stop();
  // During the countdown the recorder was never started, so nothing is kept. QDialog::reject is
  // named explicitly because the overridden reject calls StopRecording, which would loop.
  if (countdown_ > 0) {
    QDialog::reject();
    return;
  }
  recorder_.Stop();
  accept();
}

void TRecordingControl::RecorderEnded() {
  // Queued, so StopRecording runs in the control's thread even when the recorder reports from
  // another thread.
  QMetaObject::invokeMethod(this, [this] { StopRecording(); }, Qt::QueuedConnection);
}

void TRecordingControl::reject() {
  // Escape (or the window closing) stops like the Stop button: what was recorded is
  // kept. Only a countdown is cancelled.
  StopRecording();
}

void TRecordingControl::mousePressEvent(QMouseEvent* event) {
  // This keeps the offset from the window's corner to the grab point, so dragging moves the
  // frameless window without a jump.
  dragOffset_ = event->globalPosition().toPoint() - pos();
}

void TRecordingControl::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragOffset_);
}
