// "Record screen": what to record (whole screen, a window, a region), frame rate,
// pointer, countdown and the key that stops. On Wayland the desktop's own dialog
// chooses what is recorded, so the choice of source is not offered.
#pragma once

#include <QDialog>

#include "record_choice.h"

class QButtonGroup;
class QCheckBox;
class QKeySequenceEdit;
class QSpinBox;

class TRecordScreenForm : public QDialog {
  Q_OBJECT
public:
  explicit TRecordScreenForm(QWidget* parent = nullptr, bool desktopChoosesSource = false);
  void SetValue(const TRecordChoice& choice);
  TRecordChoice Value() const;

private:
  QButtonGroup* source_;
  QSpinBox* fps_;
  QCheckBox* cursor_;
  QSpinBox* countdown_;
  QKeySequenceEdit* stopKey_;
  TRecordChoice value_;
};
