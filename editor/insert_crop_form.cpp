/*
 * Shows a frame's picture in a scroll area with a rectangle outline over it, which a
 * TStretchHandle moves and sizes. The handle is attached to the outline afresh each time the
 * dialog is shown. Closing scrolls back to the origin before the dialog finishes. PieceRect takes
 * the outline's geometry cut to the picture, and Piece copies those pixels out: through CopyRect
 * for pictures that are not 8-bit, and index by index with the palette and mask for 8-bit ones.
 */
#include "insert_crop_form.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "canvas.h"
#include "dialog_parts.h"
#include "image_conversion.h"
#include "stretch_handle.h"

namespace {
// The selection rectangle: an outline with a clear inside.
class TShape : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Qt::black);
    // The rectangle is shrunk by one on the right and bottom so that those edges fall inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};
}  // namespace

TInsertCropForm::TInsertCropForm(QWidget* parent) : QDialog(parent) {
  setObjectName("InsertCropForm");
  setWindowTitle("Insert piece of selected frame");
  auto* layout = new QVBoxLayout(this);
  ScrollBox = NewPictureBox();
  PictureHolder = new QWidget;
  PictureHolder->setObjectName("PictureHolder");
  Image1 = new QLabel(PictureHolder);
  Image1->setObjectName("Image1");
  SelectShape = new TShape(PictureHolder);
  SelectShape->setObjectName("SelectShape");
  SelectShape->setGeometry(16, 8, 25, 25);
  // Presses go through the outline to the widgets beneath it.
  SelectShape->setAttribute(Qt::WA_TransparentForMouseEvents);
  ScrollBox->setWidget(PictureHolder);
  layout->addWidget(ScrollBox);
  StchHandle = new TStretchHandle;
  StchHandle->GridX = StchHandle->GridY = 1;

  AddOkCancelRow(*this, layout);
  // Gives PieceRect and Piece a picture before any other SetPicture call.
  SetPicture(TBitmap(1, 1, 24));
}

void TInsertCropForm::SetPicture(const TBitmap& picture) {
  picture_ = picture;
  TBitmap shown = picture;
  // Only the displayed copy loses its mask; picture_ keeps it for Piece.
  shown.ClearMask();
  Image1->setPixmap(QPixmap::fromImage(BitmapToImage(shown)));
  Image1->setGeometry(0, 0, picture.Width(), picture.Height());
  // The holder is kept at least 1 x 1 even for an empty picture.
  PictureHolder->resize(std::max(1, picture.Width()), std::max(1, picture.Height()));
}

void TInsertCropForm::showEvent(QShowEvent* event) {
  // Detaching first leaves the handle holding the outline alone on each show.
  StchHandle->DetachAll();
  StchHandle->AttachControl(SelectShape);
  QDialog::showEvent(event);
}

void TInsertCropForm::done(int result) {
  // Back at the origin, so positions read afterwards are picture positions.
  ScrollBox->horizontalScrollBar()->setValue(0);
  ScrollBox->verticalScrollBar()->setValue(0);
  QDialog::done(result);
}

QRect TInsertCropForm::PieceRect() const {
  // For example, a 25 x 25 outline at (16, 8) over a 30 x 20 picture gives (16, 8) with size 14 x
  // 12.
  return SelectShape->geometry().intersected(QRect(0, 0, picture_.Width(), picture_.Height()));
}

TBitmap TInsertCropForm::Piece() const {
  const QRect r = PieceRect();
  if (r.isEmpty()) return TBitmap();
  if (picture_.BitsPerPixel() != 8)
    return CopyRect(picture_, TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  // A frame's own 8-bit picture keeps its palette and indexes.
  TBitmap piece(r.width(), r.height(), 8);
  piece.SetPalette(picture_.Palette());
  std::vector<uint8_t> mask;
  // A mask is made only for a transparent picture and is filled row by row, with width as the
  // stride.
  if (picture_.Transparent()) mask.resize(size_t(r.width()) * r.height());
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      piece.SetIndexAt(x, y, picture_.IndexAt(r.left() + x, r.top() + y));
      if (!mask.empty()) mask[size_t(y) * r.width() + x] = picture_.MaskAt(r.left() + x, r.top() + y);
    }
  if (!mask.empty()) piece.SetMask(std::move(mask));
  return piece;
}
