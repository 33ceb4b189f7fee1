#include "edit_form.h"

#include <QLabel>
#include <QPainter>
#include <chrono>

#include "gamma_panel.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "paint_tools.h"
#include "text_form.h"

// What the mouse does on the picture with each tool, and the status bar's pixel readout.

namespace {
// The rectangle a shape from one point to another covers (right and bottom exclusive),
// as a QRect that a one-pixel outline draws inside.
QRect ShapeRect(QPoint from, QPoint to) {
  const int left = std::min(from.x(), to.x()), right = std::max(from.x(), to.x());
  const int top = std::min(from.y(), to.y()), bottom = std::max(from.y(), to.y());
  return QRect(left, top, std::max(0, right - left - 1), std::max(0, bottom - top - 1));
}

// The colour panel's transparent colour paints transparency.
QColor CanvasColor(TColor color) { return color == clNone ? QColor(Qt::transparent) : QColor(ColorToRgb(color)); }
TColor PixelColor(QRgb pixel) { return qAlpha(pixel) < 128 ? clNone : RgbToColor(pixel); }

// Draws on the picture: what is drawn replaces the pixels beneath, alpha included, so
// the transparent colour makes pixels transparent and every other colour opaque.
class TPicturePainter : public QPainter {
public:
  explicit TPicturePainter(QImage& picture) : QPainter(&picture) { setCompositionMode(CompositionMode_Source); }
};
}  // namespace

void TEditForm::ApplyCanvasColors() {
  penColor_ = CanvasColor(GammaPanel1->ForegroundColor());
  brushColor_ = CanvasColor(GammaPanel1->BackgroundColor());
  // Fill styles: 1 filled with outline, 2 outline only, 3 filled without outline.
  penClear_ = fillStyle_ == 3;
  brushClear_ = fillStyle_ == 2;
}

void TEditForm::Changed(const QRect& rect) { EditingImage->update(rect.adjusted(-2, -2, 2, 2)); }

// Mouse

void TEditForm::EditingImageMouseDown(Qt::MouseButton button, QPoint at) {
  PutDownSelection();
  if (tool_ == TEditTool::Cursor) return;
  if (tool_ == TEditTool::GetColor) {
    if (!picture_.rect().contains(at)) return;
    const TColor color = PixelColor(picture_.pixel(at));
    if (button == Qt::LeftButton)
      GammaPanel1->SetForegroundColor(color);
    else if (button == Qt::RightButton)
      GammaPanel1->SetBackgroundColor(color);
    ApplyCanvasColors();
    return;
  }
  RememberForUndo();
  SaveAction->setEnabled(true);
  if (tool_ == TEditTool::Fill) {
    if (!brushClear_ && FloodFillSurface(picture_, at, brushColor_.rgba()) > 0) EditingImage->update();
    return;
  }
  if (tool_ == TEditTool::Text) {
    TextTool(at);
    return;
  }
  drawing_ = true;
  start_ = last_ = at;
  switch (tool_) {
    case TEditTool::Spray: Spray(at); break;
    case TEditTool::Clear: Erase(at); break;
    case TEditTool::Brush: BrushTip(at); break;
    case TEditTool::Pen:
      if (picture_.rect().contains(at)) {
        picture_.setPixel(at, penColor_.rgba());
        Changed(QRect(at, QSize(1, 1)));
      }
      break;
    default: break;  // rubber bands start on the first move
  }
}

void TEditForm::EditingImageMouseMove(Qt::MouseButtons, QPoint at) {
  ShowPixelStatus(at);
  if (!drawing_) return;
  switch (tool_) {
    case TEditTool::Rectangle:
    case TEditTool::Select:
    case TEditTool::Line:
    case TEditTool::Ellipse:
      ShowRubber(start_, at);
      break;
    case TEditTool::Pen: PenStroke(last_, at); break;
    case TEditTool::Spray: Spray(at); break;
    default: break;
  }
  if (tool_ == TEditTool::Clear)
    Erase(at);
  else if (tool_ == TEditTool::Brush)
    BrushTip(at);
  else
    last_ = at;
}

void TEditForm::EditingImageMouseUp(Qt::MouseButton, QPoint at) {
  if (!drawing_) return;
  drawing_ = false;
  switch (tool_) {
    case TEditTool::Line:
    case TEditTool::Rectangle:
    case TEditTool::Ellipse: {
      HideRubber();
      ApplyCanvasColors();
      TPicturePainter painter(picture_);
      DrawShape(painter, start_, at, false);
      Changed(QRect(start_, at).normalized().adjusted(-penWidth_, -penWidth_, penWidth_, penWidth_));
      break;
    }
    case TEditTool::Select: {
      HideRubber();
      ApplyCanvasColors();
      const TSelectionPlace place = SelectionFromDrag(start_, at, picture_.size());
      if (!place.Source.isEmpty()) {
        selection_ = place.Source;
        selectShape_->setGeometry(place.Frame);
        selectImage_->Piece = picture_.copy(place.Source);
        selectImage_->setGeometry(QRect(place.Frame.topLeft() + QPoint(1, 1), place.Source.size()));
        selectShape_->show();
        selectImage_->show();
        selectShape_->raise();
        selectImage_->raise();
      }
      // Choosing a piece changes no pixel: nothing to undo for it.
      ForgetLastUndoStep();
      break;
    }
    case TEditTool::Pen: PenStroke(last_, at); break;
    default: break;
  }
  ApplyCanvasColors();
  SaveAction->setEnabled(true);
}

void TEditForm::PenStroke(QPoint from, QPoint to) {
  TPicturePainter painter(picture_);
  painter.setPen(QPen(penColor_, penWidth_));
  painter.drawLine(from, to);
  Changed(QRect(from, to).normalized().adjusted(-penWidth_, -penWidth_, penWidth_, penWidth_));
}

void TEditForm::ShowRubber(QPoint from, QPoint to) {
  const int margin = penWidth_ + 1;
  if (rubber_) Changed(QRect(rubberFrom_, rubberTo_).normalized().adjusted(-margin, -margin, margin, margin));
  rubber_ = true;
  rubberFrom_ = from;
  rubberTo_ = to;
  Changed(QRect(from, to).normalized().adjusted(-margin, -margin, margin, margin));
}

void TEditForm::HideRubber() {
  if (!rubber_) return;
  rubber_ = false;
  const int margin = penWidth_ + 1;
  Changed(QRect(rubberFrom_, rubberTo_).normalized().adjusted(-margin, -margin, margin, margin));
}

void TEditForm::PaintRubber(QPainter& painter, const QRect& area) const {
  if (!rubber_) return;
  painter.save();
  painter.setClipRect(area);
  // Not-xor shows the band on any colour.
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  DrawShape(painter, rubberFrom_, rubberTo_, true);
  painter.restore();
}

void TEditForm::DrawShape(QPainter& painter, QPoint from, QPoint to, bool rubber) const {
  // A selection's rubber band is a plain one-pixel rectangle.
  // Lines always have a pen: the fill style's clear pen is for rectangles and ellipses.
  const bool select = tool_ == TEditTool::Select, line = tool_ == TEditTool::Line;
  const int width = select ? 1 : penWidth_;
  // A band in the transparent colour still shows.
  const QColor penColor = rubber ? QColor(penColor_.rgb()) : penColor_;
  painter.setPen(penClear_ && !select && !line ? QPen(Qt::NoPen)
                                                : QPen(penColor, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(rubber || brushClear_ ? QBrush(Qt::NoBrush) : QBrush(brushColor_));
  if (tool_ == TEditTool::Line) {
    painter.drawLine(from, to);
  } else {
    const QRect r = ShapeRect(from, to);
    if (tool_ == TEditTool::Ellipse)
      painter.drawEllipse(r);
    else
      painter.drawRect(r);
  }
}

void TEditForm::Spray(QPoint at) {
  random_.seed(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  const QRgb color = penColor_.rgba();
  for (QPoint p : SprayPoints(at, bigSpray_ ? TSpraySize::Big : TSpraySize::Small, random_))
    if (picture_.rect().contains(p)) picture_.setPixel(p, color);
  Changed(QRect(at - QPoint(8, 6), QSize(16, 16)));
}

void TEditForm::Erase(QPoint at) {
  const QRect square(at.x() - eraserHalf_, at.y() - eraserHalf_, 2 * eraserHalf_, 2 * eraserHalf_);
  TPicturePainter painter(picture_);
  painter.fillRect(square, brushColor_);
  Changed(square);
}

void TEditForm::BrushTip(QPoint at) {
  TPicturePainter painter(picture_);
  painter.setPen(QPen(penColor_, 3));
  painter.setBrush(penColor_);
  DrawBrushTip(painter, brushTip_, at);
  Changed(QRect(at - QPoint(7, 7), QSize(15, 15)));
}

void TEditForm::TextTool(QPoint at) {
  // The text is written in the foreground colour; the dialog previews it so.
  TextForm->SetFontColor(GammaPanel1->ForegroundColor());
  if (TextForm->exec() != QDialog::Accepted) return;
  const std::optional<int> displacement = TextForm->Displacement();
  if (!displacement) {
    ShowError(this, DisplacementError);
    return;
  }
  const int d = *displacement;
  const QString text = TextForm->Text();
  TPicturePainter painter(picture_);
  // Plain pixels, so a shadow under the text leaves no fringe of its colour.
  QFont font = TextForm->TextFont();
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);
  const QFontMetrics metrics(painter.font());
  // Text is written with its cell's top-left corner at the point.
  auto write = [&](QPoint p, QColor color) {
    painter.setPen(color);
    painter.drawText(p + QPoint(0, metrics.ascent()), text);
  };
  if (TextForm->Shadow()) {
    static const QPoint offsets[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const QPoint offset = offsets[int(TextForm->Position())] * d;
    write(at + offset, CanvasColor(TextForm->ShadowColor()));
    write(at, CanvasColor(TextForm->FontColor()));
  } else {
    if (!brushClear_)
      painter.fillRect(QRect(at, QSize(metrics.horizontalAdvance(text), metrics.height())), brushColor_);
    write(at, CanvasColor(TextForm->FontColor()));
  }
  EditingImage->update();
}

void TEditForm::ShowPixelStatus(QPoint at) {
  StatusPanels[0]->setText(QString("X:%1").arg(at.x()));
  StatusPanels[1]->setText(QString("Y:%1").arg(at.y()));
  if (!picture_.rect().contains(at)) return;
  const TColor color = PixelColor(picture_.pixel(at));
  if (color == clNone) {
    // A transparent pixel has no colour to tell.
    StatusPanels[2]->setText("Color:" + ColorText(color));
    const char* names[4] = {"Red:", "Green:", "Blue:", "Hex:"};
    for (int i = 0; i < 4; ++i) StatusPanels[3 + i]->setText(names[i]);
    return;
  }
  const TRGB c = ColorToRGB(color);
  StatusPanels[2]->setText("Color:" + ColorText(color));
  StatusPanels[3]->setText(QString("Red:%1").arg(c.r));
  StatusPanels[4]->setText(QString("Green:%1").arg(c.g));
  StatusPanels[5]->setText(QString("Blue:%1").arg(c.b));
  StatusPanels[6]->setText("Hex:" + HexText(color));
}
