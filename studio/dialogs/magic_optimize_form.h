// "Magic optimize": shows how large the GIF file is now, how large it would be after
// the lossless optimization, and the saving, before the user commits.
//
// Give it the copy that is saved (SetDocument) and a progress event for the test
// copy, exec() it; on OK, Estimate() is the estimate made when "Optimize" was
// pressed, and the caller applies MagicOptimize to its document only when
// Estimate().Smaller(). A test copy that cannot be read back or written is reported
// in a box and leaves the estimate incomplete, so nothing is applied.
#pragma once

#include <QDialog>
#include <QLabel>

#include "gif_size_estimate.h"

class TMagicOptimizeForm : public QDialog {
  Q_OBJECT
public:
  explicit TMagicOptimizeForm(QWidget* parent = nullptr);

  void SetDocument(TGifDocument* displayCopy) { document_ = displayCopy; }
  // What the test copy is made with, as any new document.
  TEngineSettings TestSettings;
  TProgressEvent Progress;
  const TMagicEstimate& Estimate() const { return estimate_; }

  // Runs the estimate into the labels (what showing the dialog does).
  void RunEstimate();
  int exec() override;

  QLabel* SizeLabel = nullptr;
  QLabel* OptimizedLabel = nullptr;
  QLabel* ReductionLabel = nullptr;

private:
  void BitBtn1Click();
  void ResetLabels();

  TGifDocument* document_ = nullptr;
  TMagicEstimate estimate_;
};
