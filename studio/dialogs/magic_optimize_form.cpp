#include "magic_optimize_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "dialog_parts.h"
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

void TMagicOptimizeForm::RunEstimate() {
  estimate_ = TMagicEstimate{};
  if (!document_) return;
  {
    TWaitCursor wait;
    try {
      estimate_ = EstimateMagicOptimize(*document_, TestSettings, Progress);
    } catch (const std::exception& error) {
      // The current file itself cannot be written (an animation without frames).
      ShowException(this, error);
      return;
    }
  }
  SizeLabel->setText(QString("Size: %1").arg(estimate_.Before));
  if (!estimate_.Error.empty()) {
    ShowErrorNotice(this, QString("The optimized copy could not be made, so nothing will be changed:\n%1")
                              .arg(QString::fromStdString(estimate_.Error)));
    return;
  }
  OptimizedLabel->setText(QString("Optimized: %1").arg(estimate_.After));
  ReductionLabel->setText(QString("%1%").arg(estimate_.SavingPercent()));
}

int TMagicOptimizeForm::exec() {
  ResetLabels();
  estimate_ = TMagicEstimate{};
  CentreOnOwner(*this);
  // The estimate runs once the dialog is up, so its labels fill in where they are seen.
  QTimer::singleShot(0, this, [this] { RunEstimate(); });
  return QDialog::exec();
}

void TMagicOptimizeForm::BitBtn1Click() {
  RunEstimate();
  accept();
}
