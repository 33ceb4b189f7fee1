// "GIF Properties": the size of the GIF file the animation makes, its download time
// at common line speeds, the number of global colours, the compression, and the
// logical screen size, which the user may change.
//
// SetDocuments gives the copy that is saved (measured) and the document (whose screen
// size is shown); on OK the caller stores ScreenWidth() and ScreenHeight() in its
// document's logical screen.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QSpinBox>

#include "gif_document.h"

// Seconds to download a file of the given bytes at kilobytes (1000 bytes) per second.
double DownloadSeconds(int64_t bytes, double kilobytesPerSecond);

class TGifInfoForm : public QDialog {
  Q_OBJECT
public:
  explicit TGifInfoForm(QWidget* parent = nullptr);

  void SetDocuments(TGifDocument* document, TGifDocument* displayCopy);
  // Fills the dialog (what showing does); the size step's error is thrown.
  void FormShow();
  int exec() override;

  int ScreenWidth() const { return WidthEdit->value(); }
  int ScreenHeight() const { return HeightEdit->value(); }

  QLabel* SizeLabel = nullptr;
  QLabel* GlobalPal = nullptr;
  QLabel* CompressLabel = nullptr;
  QSpinBox* WidthEdit = nullptr;
  QSpinBox* HeightEdit = nullptr;
  QLabel* DownloadLabels[6] = {};

private:
  TGifDocument* document_ = nullptr;
  TGifDocument* displayCopy_ = nullptr;
};
