/*
 * Builds the "Optimize global color map" dialog and computes its preview: a depth slider, an
 * animation preview, and the encoded sizes before and after. Releasing or keying the slider fires
 * valueChanged, which calls RunPreview, and exec queues one more run so a preview shows as soon as
 * the dialog opens. RunPreview first makes sure the saved copy has global colours, offering to
 * create them. It then merges a copy of the document at the slider's depth, compacts a fresh copy
 * of that result, and shows it. That compacted copy lives in previewCopy_ rather than in a local,
 * and the preview is given its pointer.
 */
#include "optimize_global_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "color_map_tools.h"
#include "studio_dialog_parts.h"
#include "gif_size_estimate.h"
#include "message_boxes.h"

TOptimizeGlobalForm::TOptimizeGlobalForm(QWidget* parent) : QDialog(parent) {
  setObjectName("OptimizeGlobalForm");
  setWindowTitle("Optimize global color map");
  auto* layout = new QVBoxLayout(this);
  QWidget* sheet = AddSinglePage(layout, "Information");

  auto* sheetLayout = new QVBoxLayout(sheet);
  auto* depthRow = new QHBoxLayout;
  auto* depthLabel = new QLabel("Depth of colour", sheet);
  depthLabel->setObjectName("Label3");
  depthRow->addWidget(depthLabel);
  OptimizeTrackBar = new QSlider(Qt::Horizontal, sheet);
  OptimizeTrackBar->setObjectName("OptimizeTrackBar");
  // Depth() is the slider value as it stands: 0 to 50, starting at 5, with a tick every 5 (11
  // ticks).
  OptimizeTrackBar->setRange(0, 50);
  OptimizeTrackBar->setValue(5);
  OptimizeTrackBar->setTickPosition(QSlider::TicksBelow);
  OptimizeTrackBar->setTickInterval(5);
  // Each preview writes the animation twice: only a released or keyed position runs one.
  OptimizeTrackBar->setTracking(false);
  depthRow->addWidget(OptimizeTrackBar, 1);
  auto* depthValue = new QLabel("5", sheet);
  depthValue->setMinimumWidth(24);
  depthRow->addWidget(depthValue);
  sheetLayout->addLayout(depthRow);

  Preview = new TAnimationPreview(sheet, "PreviewImage");
  Preview->setFixedSize(320, 180);
  sheetLayout->addWidget(Preview);
  auto* sizes = new QHBoxLayout;
  auto* before = new QLabel("Before optimize:", sheet);
  before->setObjectName("Label5");
  sizes->addWidget(before);
  BeforeLabel = new QLabel("0", sheet);
  BeforeLabel->setObjectName("BeforeLabel");
  sizes->addWidget(BeforeLabel);
  sizes->addSpacing(16);
  auto* after = new QLabel("After optimize:", sheet);
  after->setObjectName("Label4");
  sizes->addWidget(after);
  AfterLabel = new QLabel("0", sheet);
  AfterLabel->setObjectName("AfterLabel");
  sizes->addWidget(AfterLabel);
  sizes->addStretch(1);
  sheetLayout->addLayout(sizes);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* optimize = new QPushButton("Optimize", this);
  optimize->setObjectName("OptimizeBtn");
  optimize->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CancelButton");
  buttons->addWidget(optimize);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  FixDialogSize(*this);

  // With tracking off, valueChanged fires only on release. sliderMoved keeps the number beside the
  // slider following the drag without running a preview.
  connect(OptimizeTrackBar, &QSlider::sliderMoved, depthValue, [depthValue](int v) { depthValue->setNum(v); });
  connect(OptimizeTrackBar, &QSlider::valueChanged, this, [this, depthValue](int v) {
    depthValue->setNum(v);
    RunPreview();
  });
  connect(optimize, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TOptimizeGlobalForm::EnsureGlobalColors() {
  TGifDocument* display = DisplayCopySource ? DisplayCopySource() : nullptr;
  // Three outcomes in one test: with no display copy it returns false; with global colours present
  // it returns true; only a copy with zero colours goes on to ask.
  if (!display || display->ScreenColorMap().ColorCount() > 0) return display != nullptr;
  if (!AskAttention(this, "Global colors not found. Create global colormap?")) return false;
  // A yes returns true even when CreateGlobalPalette is unset and nothing was created.
  if (CreateGlobalPalette) CreateGlobalPalette();
  return true;
}

void TOptimizeGlobalForm::RunPreview() {
  // A hidden dialog does no work, so a value set on the slider before exec shows it runs no
  // preview.
  if (!isVisible() || !EnsureGlobalColors()) return;
  TGifDocument* document = DocumentSource ? DocumentSource() : nullptr;
  // The display copy is fetched after EnsureGlobalColors, because creating a palette can replace
  // the saved copy.
  TGifDocument* display = DisplayCopySource ? DisplayCopySource() : nullptr;
  if (!document || !display) return;
  try {
    {
      // The block limits the wait cursor to the merge and the compaction; the size labels are
      // filled after it is gone.
      TWaitCursor wait;
      TGifDocument merged;
      merged.Assign(document);
      merged.OnProgress = Progress;
      // The merge runs on one copy and the compaction on a second copy of its result, the same two
      // steps the caller applies on OK.
      MergeGlobalColors(merged, Depth());
      previewCopy_ = std::make_unique<TGifDocument>();
      previewCopy_->Assign(&merged);
      previewCopy_->OnProgress = Progress;
      CompactGlobalColorMap(*previewCopy_);
      Preview->ShowDocument(previewCopy_.get());
    }
    // Before is the encoded size of the saved copy; After is the encoded size of the compacted
    // preview.
    BeforeLabel->setText(QString::number(EncodedSize(*display)));
    AfterLabel->setText(QString::number(EncodedSize(*previewCopy_)));
  } catch (const std::exception& error) {
    ShowException(this, error);
  }
}

int TOptimizeGlobalForm::exec() {
  CentreOnOwner(*this);
  // A zero-delay single shot runs once exec's event loop has shown the dialog, so the isVisible
  // check in RunPreview passes.
  QTimer::singleShot(0, this, [this] { RunPreview(); });
  return QDialog::exec();
}
