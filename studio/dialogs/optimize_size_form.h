// "Optimize to size": the user names a size; a search over colours, lossy level,
// dithering, scale and frame rate finds the best-looking file not over it. The
// candidates show with their size and SSIM as they are tried, with progress and a
// Cancel that stops the search at once, and the first frame before and after.
//
// The search runs on a thread of its own, on a copy of the document taken when it
// starts; the document itself is changed only by the caller, after OK, from
// ResultBytes().
#pragma once

#include <QDialog>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "fit_to_size.h"

class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TGifDocument;

class TOptimizeSizeForm : public QDialog {
  Q_OBJECT
public:
  explicit TOptimizeSizeForm(QWidget* parent = nullptr);
  ~TOptimizeSizeForm() override;

  // The animation to fit; the target starts at half the size it is saved at now.
  void SetDocument(TGifDocument* document);
  void SetTargetBytes(uint64_t bytes);
  uint64_t TargetBytes() const;
  // The file that fits, after a search that found one.
  const std::vector<uint8_t>& ResultBytes() const { return result_.Bytes; }
  const TFitResult& Result() const { return result_; }

  void StartSearch();
  void CancelSearch();
  bool SearchRunning() const { return worker_.joinable(); }
  void reject() override;

  QDoubleSpinBox* TargetEdit = nullptr;  // kilobytes
  QProgressBar* Progress = nullptr;
  QTableWidget* Candidates = nullptr;
  QLabel* BeforeView = nullptr;
  QLabel* AfterView = nullptr;
  QLabel* ResultLabel = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* ApplyButton = nullptr;
  QPushButton* CancelButton = nullptr;

signals:
  // The search ended: with a file, without one, or cancelled.
  void SearchEnded();

private:
  void StepDone(const TFitStep& step);
  void SearchDone(TFitResult result, std::exception_ptr error);
  // Stops a running search and waits for its thread.
  void StopSearch();

  TGifDocument* document_ = nullptr;
  uint64_t currentBytes_ = 0;
  TFitResult result_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::thread worker_;
};
