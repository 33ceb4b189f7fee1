// "Magic optimize": shows how large the GIF file is now, how large it would be after
// the lossless optimization, and the saving, before the user commits.
//
// Give it the copy that is saved (SetDocument) and a progress event for the test
// copy, exec() it; on OK, Estimate() is the estimate the labels show, and the caller
// applies MagicOptimize to its document only when Estimate().Smaller(). A test copy
// that cannot be read back or written is reported in a box and leaves the estimate
// incomplete, so nothing is applied.
//
// The estimate of a long animation takes seconds: it runs on a thread of its own, on
// a copy of the document taken when it starts, and Cancel stops it at once.
#pragma once

#include <QDialog>
#include <QLabel>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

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

  ~TMagicOptimizeForm() override;

  // Starts the estimate (what showing the dialog does); the labels fill in when it
  // is done.
  void StartEstimate();
  bool EstimateRunning() const { return worker_.joinable(); }
  int exec() override;
  void reject() override;

  QLabel* SizeLabel = nullptr;
  QLabel* OptimizedLabel = nullptr;
  QLabel* ReductionLabel = nullptr;

signals:
  // The estimate ended: complete, failed or cancelled.
  void EstimateEnded();

private:
  void BitBtn1Click();
  void ResetLabels();
  // Stops a running estimate and waits for its thread.
  void StopEstimate();
  void EstimateDone(const TMagicEstimate& estimate, std::exception_ptr error);

  TGifDocument* document_ = nullptr;
  TMagicEstimate estimate_;
  bool estimated_ = false;
  // "Optimize" was pressed while the estimate ran: OK once it is done.
  bool acceptWhenDone_ = false;
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> cancel_;
};
