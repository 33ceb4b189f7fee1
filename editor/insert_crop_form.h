// "Insert piece of selected frame": the frame's picture with a rectangle held by
// sizing handles; the caller takes the piece under the rectangle as a new frame.
#pragma once

#include <QDialog>
#include <QImage>

#include "bitmap.h"

class QLabel;
class QScrollArea;
class TStretchHandle;

class TInsertCropForm : public QDialog {
  Q_OBJECT
public:
  explicit TInsertCropForm(QWidget* parent = nullptr);

  void SetPicture(const TBitmap& picture);
  // The rectangle under the selection, in picture pixels, cut to the picture.
  QRect PieceRect() const;
  // That piece of the picture (empty when the rectangle lies outside it).
  TBitmap Piece() const;

  QScrollArea* ScrollBox = nullptr;
  QWidget* PictureHolder = nullptr;
  QLabel* Image1 = nullptr;
  QWidget* SelectShape = nullptr;
  TStretchHandle* StchHandle = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  TBitmap picture_;
};
