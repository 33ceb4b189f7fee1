// The choices for opening a clip: the part (start and end, each with its frame),
// the frame rate (kept, or lower), the size (kept, or a width with the height in
// proportion), and what that makes, frames and memory, before anything is decoded.
#pragma once

#include <QDialog>
#include <QTimer>

#include "video_clip.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

class TOpenVideoForm : public QDialog {
  Q_OBJECT
public:
  // Probes the clip (its errors pass on: a file that is no clip never shows the dialog).
  TOpenVideoForm(const QString& path, QWidget* parent);

  const TVideoClipInfo& Info() const { return info_; }
  TVideoImportOptions Value() const;
  void SetValue(const TVideoImportOptions& options);
  // "About 75 frames of 160 × 96, 1.2 MB"
  QString EstimateText() const;

private:
  void UpdateEstimate();
  void UpdatePreviews();

  std::string path_;
  TVideoClipInfo info_;
  QDoubleSpinBox* start_;
  QDoubleSpinBox* end_;
  QLabel* startPreview_;
  QLabel* endPreview_;
  QCheckBox* keepRate_;
  QDoubleSpinBox* rate_;
  QCheckBox* keepSize_;
  QSpinBox* width_;
  QLabel* height_;
  QLabel* estimate_;
  QTimer previewTimer_;
  double shownStart_ = -1, shownEnd_ = -1;
};
