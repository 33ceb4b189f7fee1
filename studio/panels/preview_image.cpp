#include "preview_image.h"

#include <QPainter>

#include "image_conversion.h"
#include "painting_scope.h"

TPreviewImage::TPreviewImage(QWidget* parent) : QWidget(parent) {
  setObjectName("PreviewImage");
  // The painter reports each drawn frame through the surface's change notice, which
  // arrives on the user-interface thread.
  surface_.OnChange = [this](TPersistent*) { update(); };
}

void TPreviewImage::SetPicture(TGifDocument* picture) {
  picture_ = picture;
  FitToPicture();
  update();
}

void TPreviewImage::SetStretch(bool on) {
  stretch_ = on;
  update();
}

void TPreviewImage::FitToPicture() {
  if (!picture_ || stretch_) return;
  resize(std::max(1, picture_->Width()), std::max(1, picture_->Height()));
}

void TPreviewImage::paintEvent(QPaintEvent*) {
  if (!picture_ || picture_->Empty() || picture_->Width() <= 0 || picture_->Height() <= 0) return;
  if (surface_.Width() != picture_->Width() || surface_.Height() != picture_->Height()) {
    // A new surface starts transparent, so the scroll box shows through until painted.
    auto notify = surface_.OnChange;
    surface_ = TransparentBitmap(picture_->Width(), picture_->Height());
    surface_.OnChange = notify;
  }
  {
    TPaintingScope painting;
    picture_->Draw(canvas_, TRect{0, 0, surface_.Width(), surface_.Height()});
  }
  QPainter painter(this);
  QImage image = OverCheckerboard(BitmapToImage(surface_));
  if (stretch_)
    painter.drawImage(rect(), image);
  else
    painter.drawImage(0, 0, image);
}
