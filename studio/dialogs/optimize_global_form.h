// "Optimize global color map": merges near-identical colours of the global colour
// map within the chosen depth and shows the file size before and after.
//
// The dialog reads the document and the saved copy through the sources given (the
// copy changes when a global palette is created on the way). On OK the caller
// applies Depth() with MergeGlobalColors on its document and CompactGlobalColorMap on
// the fresh copy.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QSlider>
#include <functional>
#include <memory>

#include "gif_document.h"

class TAnimationPreview;

class TOptimizeGlobalForm : public QDialog {
  Q_OBJECT
public:
  explicit TOptimizeGlobalForm(QWidget* parent = nullptr);

  std::function<TGifDocument*()> DocumentSource;
  std::function<TGifDocument*()> DisplayCopySource;
  // Makes one global palette for the animation (asked for when it has none).
  std::function<void()> CreateGlobalPalette;
  TProgressEvent Progress;

  int Depth() const { return OptimizeTrackBar->value(); }
  // "Global colors not found. Create global colormap?" when the saved copy has no
  // global colours; false when the user cancelled.
  bool EnsureGlobalColors();
  // The merged animation shown with both sizes (what moving the track bar does).
  void RunPreview();
  int exec() override;

  QSlider* OptimizeTrackBar = nullptr;
  QLabel* BeforeLabel = nullptr;
  QLabel* AfterLabel = nullptr;
  TAnimationPreview* Preview = nullptr;

private:
  std::unique_ptr<TGifDocument> previewCopy_;
};
