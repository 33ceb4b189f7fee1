/*
 * Keeps the previous frame as an ARGB32 image and draws it at 0.3 opacity when the image widget's
 * paint code asks. Toggling the action and setting a frame both schedule a repaint.
 */
#include "onion_skin.h"

#include <QAction>
#include <QPainter>
#include <QToolBar>
#include <QWidget>

#include "image_conversion.h"

TOnionSkin::TOnionSkin(QWidget& image, QToolBar& bar) : QObject(&image), image_(image) {
  setObjectName("OnionSkin");
  ToggleAction = bar.addAction("Onion skin");
  ToggleAction->setObjectName("OnionSkinAction");
  ToggleAction->setCheckable(true);
  ToggleAction->setChecked(true);
  const char* hint = "Show the previous frame faintly while painting";
  ToggleAction->setToolTip(hint);
  ToggleAction->setStatusTip(hint);
  connect(ToggleAction, &QAction::toggled, &image_, [this] { image_.update(); });
}

void TOnionSkin::SetPreviousFrame(const TBitmap& picture) {
  previous_ = picture.Empty() ? QImage() : BitmapToImage(picture).convertToFormat(QImage::Format_ARGB32);
  image_.update();
}

bool TOnionSkin::IsShown() const { return ToggleAction->isChecked() && HasPreviousFrame(); }

void TOnionSkin::Paint(QPainter& painter, const QRect& area) const {
  if (!IsShown()) return;
  // The part is drawn at its own coordinates, so it lies over the picture pixel for pixel.
  const QRect part = area & previous_.rect();
  if (part.isEmpty()) return;
  // Saving and restoring keeps the opacity from reaching later painting.
  painter.save();
  painter.setOpacity(Opacity);
  painter.drawImage(part.topLeft(), previous_, part);
  painter.restore();
}
