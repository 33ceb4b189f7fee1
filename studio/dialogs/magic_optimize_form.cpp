#include "magic_optimize_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QPointer>
#include <QVBoxLayout>

#include "studio_dialog_parts.h"
#include "gif_errors.h"
#include "message_boxes.h"

TMagicOptimizeForm::TMagicOptimizeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("MagicOptimizeForm");
  setWindowTitle("Magic optimize");
  auto* layout = new QVBoxLayout(this);
  QWidget* sheet = AddSinglePage(layout, "Information");

  auto* sheetLayout = new QHBoxLayout(sheet);
  auto* image = new QLabel(sheet);
  image->setObjectName("Image1");
  image->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(48, 48));
  image->setAlignment(Qt::AlignTop);
  sheetLayout->addWidget(image);
  auto* texts = new QVBoxLayout;
  texts->addWidget(DialogHeading("Magic optimize information", sheet, "Label3"));
  SizeLabel = new QLabel(sheet);
  SizeLabel->setObjectName("SizeLabel");
  OptimizedLabel = new QLabel(sheet);
  OptimizedLabel->setObjectName("OptimizedLabel");
  ReductionLabel = new QLabel(sheet);
  ReductionLabel->setObjectName("ReductionLabel");
  for (QLabel* label : {SizeLabel, OptimizedLabel, ReductionLabel}) {
    label->setMinimumWidth(280);
    texts->addWidget(label);
  }
  texts->addStretch(1);
  sheetLayout->addLayout(texts, 1);
  ResetLabels();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* optimize = new QPushButton("Optimize", this);
  optimize->setObjectName("BitBtn1");
  optimize->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("Button1");
  buttons->addWidget(optimize);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  FixDialogSize(*this);

  connect(optimize, &QPushButton::clicked, this, &TMagicOptimizeForm::BitBtn1Click);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TMagicOptimizeForm::ResetLabels() {
  SizeLabel->setText("Size");
  OptimizedLabel->setText("Optimized");
  ReductionLabel->setText("Reduction");
}

TMagicOptimizeForm::~TMagicOptimizeForm() { StopEstimate(); }

void TMagicOptimizeForm::StopEstimate() {
  if (cancel_) *cancel_ = true;
  if (worker_.joinable()) worker_.join();
  cancel_.reset();
}

void TMagicOptimizeForm::StartEstimate() {
  if (worker_.joinable()) return;
  estimate_ = TMagicEstimate{};
  estimated_ = false;
  if (!document_) {
    estimated_ = true;
    emit EstimateEnded();
    return;
  }
  // Frames share their pixels with the copy until one of them is written: taking it
  // costs little, and the thread never touches what the window shows.
  auto copy = std::make_shared<TGifDocument>(document_->Settings());
  copy->Assign(document_);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  cancel_ = cancel;
  // Every step of the estimate reports often; a cancelled one ends at the next report.
  // The window's progress shows on its own thread.
  QPointer<TMagicOptimizeForm> self(this);
  const TProgressEvent forward = Progress;
  auto lastPercent = std::make_shared<int>(-1);
  TProgressEvent progress = [cancel, self, forward, lastPercent](TPersistent* sender, TProgressStage stage,
                                                                 int percent, bool redraw, const TRect& rect,
                                                                 const std::string& message) {
    if (*cancel) throw EAbort();
    if (!forward || (stage == ProgressRunning && percent == *lastPercent)) return;
    *lastPercent = percent;
    QMetaObject::invokeMethod(
        self.data(),
        [self, cancel, forward, sender, stage, percent, redraw, rect, message] {
          if (self && !*cancel) forward(sender, stage, percent, redraw, rect, message);
        },
        Qt::QueuedConnection);
  };
  copy->OnProgress = progress;
  // Steps that report nothing for a while (sizes measured frame by frame) look at the
  // flag too: Cancel is answered within a frame's work.
  copy->SetStopFlag(cancel);
  const TEngineSettings settings = TestSettings;
  setCursor(Qt::BusyCursor);
  worker_ = std::thread([this, copy, settings, progress, cancel] {
    TMagicEstimate estimate;
    std::exception_ptr error;
    try {
      estimate = EstimateMagicOptimize(*copy, settings, progress);
    } catch (...) {
      error = std::current_exception();
    }
    if (*cancel) return;
    // Back on the window's thread; a stop waits for this thread first, so the form is
    // still there when the call is posted.
    QMetaObject::invokeMethod(
        this, [this, estimate, error, cancel] { if (!*cancel) EstimateDone(estimate, error); },
        Qt::QueuedConnection);
  });
}

void TMagicOptimizeForm::EstimateDone(const TMagicEstimate& estimate, std::exception_ptr error) {
  if (worker_.joinable()) worker_.join();
  cancel_.reset();
  unsetCursor();
  estimated_ = true;
  estimate_ = estimate;
  const bool acceptNow = acceptWhenDone_;
  acceptWhenDone_ = false;
  if (error) {
    // The current file itself cannot be written (an animation without frames).
    estimate_ = TMagicEstimate{};
    ShowException(this, error);
  } else {
    SizeLabel->setText(QString("Size: %1").arg(estimate_.Before));
    if (!estimate_.Error.empty()) {
      ShowErrorNotice(this, QString("The optimized copy could not be made, so nothing will be changed:\n%1")
                                .arg(QString::fromStdString(estimate_.Error)));
    } else {
      OptimizedLabel->setText(QString("Optimized: %1").arg(estimate_.After));
      ReductionLabel->setText(QString("%1%").arg(estimate_.SavingPercent()));
    }
  }
  emit EstimateEnded();
  if (acceptNow) accept();
}

int TMagicOptimizeForm::exec() {
  ResetLabels();
  StopEstimate();
  estimate_ = TMagicEstimate{};
  estimated_ = false;
  acceptWhenDone_ = false;
  CentreOnOwner(*this);
  // The estimate runs once the dialog is up, so its labels fill in where they are seen.
  QTimer::singleShot(0, this, [this] { StartEstimate(); });
  const int result = QDialog::exec();
  StopEstimate();
  unsetCursor();
  return result;
}

void TMagicOptimizeForm::reject() {
  // Answered at once: the estimate stops at its next step, its copy with it.
  acceptWhenDone_ = false;
  StopEstimate();
  unsetCursor();
  QDialog::reject();
}

void TMagicOptimizeForm::BitBtn1Click() {
  // The estimate in the labels is the one applied; one still running is waited for.
  if (estimated_) {
    accept();
    return;
  }
  acceptWhenDone_ = true;
  StartEstimate();
  if (estimated_) accept();
}
