/*
 * Lets the user choose which part of a video clip to import, and at what frame rate and width,
 * with a still preview of the start and end. The clip is probed once in the constructor, and its
 * length, rate and size bound every control. Each change to a control recomputes the size estimate
 * from Value(). The previews are decoded again only after the start or end box has rested for 150
 * ms. Value() turns the controls into import options, where 0 means "keep" for rate and width and
 * "to the clip's end" for duration, and clamps them with ClampVideoImport; SetValue does the
 * reverse.
 */
#include "open_video_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>

#include "image_conversion.h"

namespace {
constexpr int PreviewWidth = 200;

// Minutes and seconds with two decimals: 125.5 gives whole 125, 2 minutes and 125.5 - 120 = 5.5,
// shown as "02:05.50".
QString Clock(double seconds) {
  const int whole = int(seconds);
  return QString("%1:%2").arg(whole / 60, 2, 10, QChar('0')).arg(seconds - whole / 60 * 60, 5, 'f', 2, QChar('0'));
}

QLabel* PreviewLabel(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(name);
  // 200 wide by 150 high, a 4:3 box.
  label->setFixedSize(PreviewWidth, PreviewWidth * 3 / 4);
  label->setAlignment(Qt::AlignCenter);
  label->setFrameShape(QFrame::StyledPanel);
  return label;
}
}  // namespace

TOpenVideoForm::TOpenVideoForm(const QString& path, QWidget* parent)
    : QDialog(parent), path_(QFile::encodeName(path).toStdString()), info_(ProbeVideoClip(path_)) {
  setObjectName("OpenVideoForm");
  setWindowTitle("Open video - " + QFileInfo(path).fileName());
  // A clip of unknown or negative length is treated as length 0.
  const double length = info_.Duration > 0 ? info_.Duration : 0;

  auto* about = new QLabel(QString("%1 × %2, %3 frames a second, %4, %5")
                               .arg(info_.Width)
                               .arg(info_.Height)
                               .arg(info_.FrameRate, 0, 'f', 2)
                               .arg(Clock(length), QString::fromStdString(info_.Codec)));
  about->setObjectName("ClipLabel");

  auto seconds = [length](const char* name, double value) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setDecimals(2);
    box->setSuffix(" s");
    // The upper bound is at least 0.01, so a clip of unknown length still gives each box a range.
    box->setRange(0, std::max(length, 0.01));
    box->setSingleStep(0.1);
    box->setValue(value);
    return box;
  };
  start_ = seconds("StartEdit", 0);
  // The end starts at the clip's end, which Value reads as "to the end".
  end_ = seconds("EndEdit", length);
  startPreview_ = PreviewLabel("StartPreview");
  endPreview_ = PreviewLabel("EndPreview");
  auto* part = new QGridLayout;
  part->addWidget(new QLabel("Start"), 0, 0);
  part->addWidget(start_, 0, 1);
  part->addWidget(new QLabel("End"), 0, 2);
  part->addWidget(end_, 0, 3);
  part->addWidget(startPreview_, 1, 0, 1, 2);
  part->addWidget(endPreview_, 1, 2, 1, 2);

  keepRate_ = new QCheckBox(QString("Keep every frame (%1 a second)").arg(info_.FrameRate, 0, 'f', 2));
  keepRate_->setObjectName("KeepRateCheck");
  keepRate_->setChecked(true);
  rate_ = new QDoubleSpinBox;
  rate_->setObjectName("FrameRateEdit");
  rate_->setDecimals(2);
  // The rate can only be lowered from the clip's own rate, never raised, with 0.5 as the floor.
  rate_->setRange(0.5, std::max(info_.FrameRate, 0.5));
  // The default is 15 or the clip's rate if lower: 30 gives 15, 10 gives 10.
  rate_->setValue(std::min(15.0, std::max(info_.FrameRate, 0.5)));
  rate_->setSuffix(" frames a second");
  rate_->setEnabled(false);
  keepSize_ = new QCheckBox(QString("Keep the size (%1 × %2)").arg(info_.Width).arg(info_.Height));
  keepSize_->setObjectName("KeepSizeCheck");
  keepSize_->setChecked(true);
  width_ = new QSpinBox;
  width_->setObjectName("WidthEdit");
  width_->setRange(1, std::max(1, info_.Width));
  // The width can only shrink; the default is 480 or the clip's width if smaller, so 1920 gives
  // 480.
  width_->setValue(std::min(480, std::max(1, info_.Width)));
  width_->setSuffix(" pixels wide");
  width_->setEnabled(false);
  height_ = new QLabel;
  height_->setObjectName("HeightLabel");
  estimate_ = new QLabel;
  estimate_->setObjectName("EstimateLabel");

  auto* choices = new QFormLayout;
  auto* rateRow = new QHBoxLayout;
  rateRow->addWidget(keepRate_);
  rateRow->addWidget(rate_);
  choices->addRow("Frame rate", rateRow);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(keepSize_);
  sizeRow->addWidget(width_);
  sizeRow->addWidget(height_);
  choices->addRow("Size", sizeRow);
  choices->addRow("Makes", estimate_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(about);
  layout->addLayout(part);
  layout->addLayout(choices);
  layout->addWidget(buttons);

  // The start stays before the end.
  connect(start_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    // Moving one box past the other drags the other along; that second change meets the condition
    // already satisfied, so it stops there.
    if (end_->value() < value) end_->setValue(value);
  });
  connect(end_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (start_->value() > value) start_->setValue(value);
  });
  connect(keepRate_, &QCheckBox::toggled, rate_, [this](bool keep) { rate_->setEnabled(!keep); });
  connect(keepSize_, &QCheckBox::toggled, width_, [this](bool keep) { width_->setEnabled(!keep); });
  for (QDoubleSpinBox* box : {start_, end_, rate_})
    connect(box, &QDoubleSpinBox::valueChanged, this, &TOpenVideoForm::UpdateEstimate);
  connect(width_, &QSpinBox::valueChanged, this, &TOpenVideoForm::UpdateEstimate);
  for (QCheckBox* box : {keepRate_, keepSize_}) connect(box, &QCheckBox::toggled, this, &TOpenVideoForm::UpdateEstimate);
  // Decoding a preview takes a moment: it waits until the spin boxes rest.
  previewTimer_.setSingleShot(true);
  // Each change restarts the timer, so the previews decode once, 150 ms after the last change.
  previewTimer_.setInterval(150);
  connect(&previewTimer_, &QTimer::timeout, this, &TOpenVideoForm::UpdatePreviews);
  for (QDoubleSpinBox* box : {start_, end_})
    connect(box, &QDoubleSpinBox::valueChanged, &previewTimer_, qOverload<>(&QTimer::start));
  // Fills the estimate and previews for the starting values.
  UpdateEstimate();
  UpdatePreviews();
}

TVideoImportOptions TOpenVideoForm::Value() const {
  TVideoImportOptions options;
  options.Start = start_->value();
  // Unknown length, or an end within 0.005 s of the maximum, means "to the end": with length 12.34
  // and end at 12.34, duration is 0.
  const bool toEnd = info_.Duration <= 0 || end_->value() >= end_->maximum() - 0.005;
  // Otherwise the span is at least 0.01 s: start 2 and end 5 give 3.
  options.Duration = toEnd ? 0 : std::max(0.01, end_->value() - start_->value());
  options.FrameRate = keepRate_->isChecked() ? 0 : rate_->value();
  options.Width = keepSize_->isChecked() ? 0 : width_->value();
  // The options are clamped against the clip before they are returned.
  return ClampVideoImport(info_, options);
}

void TOpenVideoForm::SetValue(const TVideoImportOptions& options) {
  start_->setValue(options.Start);
  // A duration of 0 puts the end at the maximum, which Value reads back as "to the end".
  end_->setValue(options.Duration > 0 ? options.Start + options.Duration : end_->maximum());
  keepRate_->setChecked(options.FrameRate <= 0);
  // While keeping the clip's rate, the spin box keeps its previous value.
  if (options.FrameRate > 0) rate_->setValue(options.FrameRate);
  keepSize_->setChecked(options.Width <= 0);
  if (options.Width > 0) width_->setValue(options.Width);
  // Previews are refreshed at once rather than after the timer; a time already shown is not
  // decoded again.
  UpdatePreviews();
}

QString TOpenVideoForm::EstimateText() const { return estimate_->text(); }

void TOpenVideoForm::UpdateEstimate() {
  // The estimate uses the clamped options, so it matches what Value() would return.
  const TVideoImportEstimate estimate = EstimateVideoImport(info_, Value());
  height_->setText(QString("× %1").arg(estimate.Height));
  estimate_->setText(QString("About %1 frames of %2 × %3, %4")
                         .arg(estimate.Frames)
                         .arg(estimate.Width)
                         .arg(estimate.Height)
                         .arg(QLocale::system().formattedDataSize(qint64(estimate.Bytes))));
}

void TOpenVideoForm::UpdatePreviews() {
  // One frame's length: 25 frames a second gives 0.04; an unknown rate also uses 0.04.
  const double frame = info_.FrameRate > 0 ? 1 / info_.FrameRate : 0.04;
  auto show = [this](QLabel* label, double at, double& shown) {
    // shownStart_ and shownEnd_ hold the last time decoded, so an unchanged time is skipped.
    if (at == shown) return;
    shown = at;
    try {
      // The shown time is recorded before decoding, so a time that fails is not tried again until
      // it changes.
      label->setPixmap(QPixmap::fromImage(BitmapToImage(VideoClipFrameAt(path_, at, PreviewWidth))));
    } catch (const std::exception&) {
      label->setText("No frame here");
    }
  };
  show(startPreview_, start_->value(), shownStart_);
  // The end preview is one frame's length before the end time, but never before the start: end 10
  // at 25 frames a second gives 9.96.
  show(endPreview_, std::max(start_->value(), end_->value() - frame), shownEnd_);
}
