// "Clipboard": shows what the clipboard holds before a frame is made of it. Text
// wins over a picture; the preview is what the frame will be made from.
#pragma once

#include <QDialog>
#include <QImage>

#include "bitmap.h"

class QLabel;
class QMimeData;
class QScrollArea;

enum class TClipboardKind { Empty, Text, Bitmap, Picture, Other };

// The first kind that the data offers, text before pictures.
TClipboardKind ClassifyClipboard(const QMimeData* data);

class TClipboardForm : public QDialog {
  Q_OBJECT
public:
  explicit TClipboardForm(QWidget* parent = nullptr);

  // Fills the preview from the data (the system clipboard when showing).
  void ShowContent(const QMimeData* data);
  TClipboardKind Kind() const { return kind_; }
  // The preview as a picture: empty when the clipboard gave nothing to show.
  const QImage& Preview() const { return preview_; }
  TBitmap PreviewBitmap() const;

  QScrollArea* ScrollBox = nullptr;
  QLabel* ClipboardImage = nullptr;

protected:
  void showEvent(QShowEvent* event) override;

private:
  QImage preview_;
  TBitmap picture_;  // a picture from the clipboard as the frame gets it, mask included
  TClipboardKind kind_ = TClipboardKind::Empty;
};
