/*
 * Builds the dialog that edits a TRecordChoice: radio buttons for the source, spin boxes for frame
 * rate and countdown, a key editor and a pointer check box. SetValue loads a choice into the
 * widgets and keeps a copy of it. Value reads the widgets back over that kept copy, so fields the
 * form does not show, such as DeviceRegion, pass through unchanged. The constructor ends by
 * calling SetValue with a default choice, so the widgets start at its values.
 */
#include "record_screen_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TRecordScreenForm::TRecordScreenForm(QWidget* parent, bool desktopChoosesSource) : QDialog(parent) {
  setObjectName("RecordScreenForm");
  setWindowTitle("Record screen");
  auto* layout = new QVBoxLayout(this);
  auto* what = new QGroupBox("Record", this);
  auto* whatLayout = new QVBoxLayout(what);
  source_ = new QButtonGroup(this);
  const char* captions[] = {"Whole screen", "A window (click it)", "A region (drag it)"};
  const char* names[] = {"RBWholeScreen", "RBWindow", "RBRegion"};
  // The button ids 0, 1 and 2 follow the order of the TSource enum, and SetValue and Value rely on
  // this to convert between ids and sources.
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(captions[i], what);
    button->setObjectName(names[i]);
    source_->addButton(button, i);
    whatLayout->addWidget(button);
  }
  // The source buttons stay visible but disabled, still showing the kept choice.
  if (desktopChoosesSource) {
    what->setEnabled(false);
    whatLayout->addWidget(new QLabel("The desktop asks what to share when recording starts.", what));
  }
  layout->addWidget(what);

  auto* form = new QFormLayout;
  fps_ = new QSpinBox(this);
  fps_->setObjectName("SEFramesPerSecond");
  // This range matches what RecordScreen accepts; it throws FrameRateRange for any value outside 1
  // to 60.
  fps_->setRange(1, 60);
  fps_->setSuffix(" frames a second");
  form->addRow("Frame rate:", fps_);
  countdown_ = new QSpinBox(this);
  countdown_->setObjectName("SECountdown");
  countdown_->setRange(0, 10);
  countdown_->setSuffix(" s");
  form->addRow("Countdown:", countdown_);
  stopKey_ = new QKeySequenceEdit(this);
  stopKey_->setObjectName("KEStopKey");
  form->addRow("Stop key:", stopKey_);
  layout->addLayout(form);
  cursor_ = new QCheckBox("Show the mouse pointer", this);
  cursor_->setObjectName("CBCursor");
  layout->addWidget(cursor_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText("Record");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Here value_ still holds the TRecordChoice defaults: Region, 10 frames a second, pointer shown,
  // a 3 s countdown and F10.
  SetValue(value_);
}

void TRecordScreenForm::SetValue(const TRecordChoice& choice) {
  value_ = choice;
  source_->button(int(choice.Source))->setChecked(true);
  fps_->setValue(choice.FramesPerSecond);
  cursor_->setChecked(choice.ShowsCursor);
  countdown_->setValue(choice.CountdownSeconds);
  stopKey_->setKeySequence(choice.StopKey);
}

TRecordChoice TRecordScreenForm::Value() const {
  TRecordChoice choice = value_;
  // checkedId gives -1 when no button is checked, and max turns that into 0, which is WholeScreen.
  choice.Source = TRecordChoice::TSource(std::max(0, source_->checkedId()));
  choice.FramesPerSecond = fps_->value();
  choice.ShowsCursor = cursor_->isChecked();
  choice.CountdownSeconds = countdown_->value();
  // One key (with its modifiers) is what a desktop-wide key can be.
  const QKeySequence keys = stopKey_->keySequence();
  // A sequence of several chords, such as Ctrl+K then Ctrl+S, keeps only its first chord.
  choice.StopKey = keys.isEmpty() ? QKeySequence() : QKeySequence(keys[0]);
  return choice;
}
