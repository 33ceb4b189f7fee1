/*
 * Builds the "Optimize to size" dialog and drives its background search. StartSearch copies the
 * document, and a worker thread composes the copy into a clip and calls FitToSize with the target
 * in bytes. Each step is posted back to the window's thread as StepDone, which adds a table row
 * and moves the progress bar. The end is posted as SearchDone, which joins the thread and shows
 * the outcome. A shared atomic flag carries cancellation: CancelSearch only sets it, while
 * StopSearch sets it and waits. StartSearch does nothing until SetDocument has given a document.
 */
#include "optimize_size_form.h"

#include <QDoubleSpinBox>
#include <cstring>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "gif_clip.h"
#include "gif_document.h"
#include "gif_errors.h"
#include "message_boxes.h"

namespace {
constexpr int ViewWidth = 240, ViewHeight = 160;

// An empty clip or one with no width or height gives an empty pixmap. Rows are copied one at a
// time through scanLine, with the source stride taken as width × 4 bytes. For example, a 160×96
// frame is 96 copies of 640 bytes. The image is then scaled to fit 240×160, keeping its
// proportions.
QPixmap FirstFramePixmap(const TClip& clip) {
  if (clip.Frames.empty() || clip.Width <= 0 || clip.Height <= 0) return {};
  QImage image(clip.Width, clip.Height, QImage::Format_RGBA8888);
  for (int y = 0; y < clip.Height; ++y)
    std::memcpy(image.scanLine(y), clip.Frames[0].Rgba.data() + size_t(y) * clip.Width * 4, size_t(clip.Width) * 4);
  return QPixmap::fromImage(image.scaled(ViewWidth, ViewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QLabel* FrameView(QWidget* parent, const char* name) {
  auto* view = new QLabel(parent);
  view->setObjectName(name);
  view->setFixedSize(ViewWidth, ViewHeight);
  view->setAlignment(Qt::AlignCenter);
  view->setFrameShape(QFrame::StyledPanel);
  return view;
}
}  // namespace

TOptimizeSizeForm::TOptimizeSizeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("OptimizeSizeForm");
  setWindowTitle("Optimize to size");
  auto* layout = new QVBoxLayout(this);

  auto* targetRow = new QHBoxLayout;
  auto* targetLabel = new QLabel("Target size:", this);
  TargetEdit = new QDoubleSpinBox(this);
  TargetEdit->setObjectName("TargetEdit");
  // The box is in kilobytes, from 0.01 KB up to 1024 × 1024 KB. TargetBytes turns 0.01 KB into 10
  // bytes.
  TargetEdit->setRange(0.01, 1024 * 1024);
  TargetEdit->setDecimals(2);
  TargetEdit->setSuffix(" KB");
  targetLabel->setBuddy(TargetEdit);
  StartButton = new QPushButton("Start", this);
  StartButton->setObjectName("StartButton");
  targetRow->addWidget(targetLabel);
  targetRow->addWidget(TargetEdit);
  targetRow->addWidget(StartButton);
  targetRow->addStretch(1);
  layout->addLayout(targetRow);

  Progress = new QProgressBar(this);
  Progress->setObjectName("Progress");
  Progress->setRange(0, 100);
  Progress->setValue(0);
  layout->addWidget(Progress);

  Candidates = new QTableWidget(0, 4, this);
  Candidates->setObjectName("Candidates");
  Candidates->setHorizontalHeaderLabels({"Try", "Bytes", "SSIM", "Candidate"});
  Candidates->horizontalHeader()->setStretchLastSection(true);
  // The first three columns size to their contents, and the Candidate column takes the rest.
  for (int column = 0; column < 3; ++column)
    Candidates->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  Candidates->verticalHeader()->setVisible(false);
  Candidates->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Candidates->setSelectionMode(QAbstractItemView::NoSelection);
  Candidates->setMinimumHeight(160);
  layout->addWidget(Candidates, 1);

  auto* views = new QHBoxLayout;
  auto* beforeColumn = new QVBoxLayout;
  beforeColumn->addWidget(new QLabel("Before", this));
  BeforeView = FrameView(this, "BeforeView");
  beforeColumn->addWidget(BeforeView);
  auto* afterColumn = new QVBoxLayout;
  afterColumn->addWidget(new QLabel("After", this));
  AfterView = FrameView(this, "AfterView");
  afterColumn->addWidget(AfterView);
  views->addLayout(beforeColumn);
  views->addLayout(afterColumn);
  layout->addLayout(views);

  ResultLabel = new QLabel(this);
  ResultLabel->setObjectName("ResultLabel");
  ResultLabel->setWordWrap(true);
  // Room for two lines is kept from the start, so wrapped result text does not make the layout
  // jump.
  ResultLabel->setMinimumHeight(2 * ResultLabel->fontMetrics().lineSpacing() + 4);
  layout->addWidget(ResultLabel);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ApplyButton = new QPushButton("OK", this);
  ApplyButton->setObjectName("ApplyButton");
  ApplyButton->setEnabled(false);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  buttons->addWidget(ApplyButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  resize(640, 600);

  connect(StartButton, &QPushButton::clicked, this, &TOptimizeSizeForm::StartSearch);
  connect(ApplyButton, &QPushButton::clicked, this, &QDialog::accept);
  // Cancel stops a running search; with none running it closes the dialog.
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    if (SearchRunning())
      CancelSearch();
    else
      reject();
  });
}

// A std::thread destroyed while joinable calls std::terminate; StopSearch cancels the search and
// joins first.
TOptimizeSizeForm::~TOptimizeSizeForm() { StopSearch(); }

void TOptimizeSizeForm::SetDocument(TGifDocument* document) {
  // Any search on the previous document is stopped and waited for before the pointer and the views
  // change.
  StopSearch();
  document_ = document;
  result_ = TFitResult{};
  Candidates->setRowCount(0);
  Progress->setValue(0);
  ApplyButton->setEnabled(false);
  AfterView->clear();
  BeforeView->clear();
  ResultLabel->clear();
  currentBytes_ = 0;
  if (!document_) return;
  try {
    TMemoryStream saved;
    document_->SaveToStream(saved);
    // currentBytes_ is the size the document saves to now; it stays 0 if saving throws.
    currentBytes_ = saved.Size();
    TGifDocument first(document_->Settings());
    first.Assign(document_);
    while (first.FrameItems().ItemCount() > 1) first.FrameItems().DeleteItem(first.FrameItems().ItemCount() - 1);
    BeforeView->setPixmap(FirstFramePixmap(ComposeClip(first)));
  } catch (const std::exception& e) {
    ResultLabel->setText(QString::fromStdString(e.what()));
  }
  ResultLabel->setText(QString("Now %1 bytes.").arg(currentBytes_));
  // Target is half the current size, but never below 1024 bytes. For example, 300000 bytes gives
  // 150000; 1500 or a failed save (0) gives 1024.
  SetTargetBytes(std::max<uint64_t>(currentBytes_ / 2, 1024));
}

void TOptimizeSizeForm::SetTargetBytes(uint64_t bytes) { TargetEdit->setValue(double(bytes) / 1024.0); }

// Truncates toward zero. 150000 bytes is shown as 146.48 KB (two decimals), which reads back as
// 149995.52 and then 149995 bytes.
uint64_t TOptimizeSizeForm::TargetBytes() const { return uint64_t(TargetEdit->value() * 1024.0); }

void TOptimizeSizeForm::StartSearch() {
  // worker_ stays joinable until SearchDone joins it, so a finished search whose end has not yet
  // been delivered still counts as running.
  if (SearchRunning() || !document_) return;
  result_ = TFitResult{};
  Candidates->setRowCount(0);
  Progress->setValue(0);
  ApplyButton->setEnabled(false);
  AfterView->clear();
  ResultLabel->setText("Searching...");
  StartButton->setEnabled(false);
  TargetEdit->setEnabled(false);
  // Frames share their pixels with the copy until one of them is written: taking it
  // costs little, and the thread never touches what the window shows.
  auto copy = std::make_shared<TGifDocument>(document_->Settings());
  copy->Assign(document_);
  // Each search gets its own flag. Posted closures and the thread hold it by shared_ptr, so an old
  // search's flag outlives the reset of cancel_.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  cancel_ = cancel;
  // The target is read from the spin box here, on the window's thread, before the worker starts.
  const uint64_t target = TargetBytes();
  setCursor(Qt::BusyCursor);
  // copy and cancel are captured by value, so they live as long as the thread. this is used only
  // to post back, and the destructor and reject both join before the window goes.
  worker_ = std::thread([this, copy, cancel, target] {
    TFitResult result;
    std::exception_ptr error;
    try {
      const TClip clip = ComposeClip(*copy);
      result = FitToSize(
          clip, target,
          [this, cancel](const TFitStep& step) {
            // Shown on the window's thread; a stop waits for this thread first.
            QMetaObject::invokeMethod(this, [this, step, cancel] { if (!*cancel) StepDone(step); },
                                      Qt::QueuedConnection);
          },
          cancel.get());
    } catch (...) {
      // Any exception is kept and carried to SearchDone rather than escaping the thread.
      error = std::current_exception();
    }
    // This is posted on every path, whether the search succeeded, threw or was cancelled, and it
    // is the thread's last act.
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result), error]() mutable { SearchDone(std::move(result), error); },
        Qt::QueuedConnection);
  });
}

void TOptimizeSizeForm::StepDone(const TFitStep& step) {
  const int row = Candidates->rowCount();
  Candidates->insertRow(row);
  // Full marks a candidate measured on the whole clip ("whole") rather than on a sample.
  const QString cells[] = {step.Full ? "whole" : "sample", QString::number(step.Bytes),
                           QString::number(step.Ssim, 'f', 4), QString::fromStdString(DescribeCandidate(step.Candidate))};
  for (int column = 0; column < 4; ++column) Candidates->setItem(row, column, new QTableWidgetItem(cells[column]));
  Candidates->scrollToBottom();
  Progress->setValue(step.Percent);
}

void TOptimizeSizeForm::SearchDone(TFitResult result, std::exception_ptr error) {
  // The thread posted this call as its last step, so the join returns quickly and makes
  // SearchRunning false again.
  if (worker_.joinable()) worker_.join();
  // The flag is read before cancel_ is reset, so a user's Cancel is still seen here.
  const bool cancelled = cancel_ && *cancel_;
  cancel_.reset();
  unsetCursor();
  StartButton->setEnabled(true);
  TargetEdit->setEnabled(true);
  result_ = std::move(result);
  // Checked in order: error, then cancel, then no fit, then success. The first two clear result_,
  // so ResultBytes is empty after them.
  if (error) {
    result_ = TFitResult{};
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      ResultLabel->setText(QString::fromStdString(e.what()));
    }
  } else if (cancelled || result_.Cancelled) {
    result_ = TFitResult{};
    ResultLabel->setText(GifText::SearchCancelled);
  } else if (!result_.Fits) {
    // result_ is kept here for SmallestBytes, but Apply stays disabled.
    ResultLabel->setText(QString("%1: the smallest takes %2 bytes.").arg(GifText::TargetTooSmall).arg(result_.SmallestBytes));
  } else {
    Progress->setValue(100);
    // The byte count shown is the length of the file the search returned.
    ResultLabel->setText(QString("%1 bytes instead of %2, SSIM %3: %4")
                             .arg(result_.Bytes.size())
                             .arg(currentBytes_)
                             .arg(result_.Ssim, 0, 'f', 4)
                             .arg(QString::fromStdString(DescribeCandidate(result_.Best))));
    try {
      TGifDocument after;
      TMemoryStream stream(result_.Bytes);
      after.LoadFromStream(stream);
      while (after.FrameItems().ItemCount() > 1) after.FrameItems().DeleteItem(after.FrameItems().ItemCount() - 1);
      AfterView->setPixmap(FirstFramePixmap(ComposeClip(after)));
    } catch (const std::exception&) {
      // The view only; the file itself was read back by the search.
    }
    // This is the only place Apply is enabled, after a search that found a file.
    ApplyButton->setEnabled(true);
    ApplyButton->setDefault(true);
  }
  // Emitted on every path through this method, with or without a file.
  emit SearchEnded();
}

void TOptimizeSizeForm::CancelSearch() {
  // Only the flag is set; the thread winds down on its own and SearchDone restores the window.
  // Steps still queued see the flag and are not shown.
  if (cancel_) *cancel_ = true;
}

void TOptimizeSizeForm::StopSearch() {
  if (cancel_) *cancel_ = true;
  if (worker_.joinable()) worker_.join();
  cancel_.reset();
}

void TOptimizeSizeForm::reject() {
  // Escape, closing the window and Cancel with no search all come here; the search is stopped and
  // waited for, and the busy cursor cleared, before the dialog closes.
  StopSearch();
  unsetCursor();
  QDialog::reject();
}
