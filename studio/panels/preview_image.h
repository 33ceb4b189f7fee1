// The preview image: shows the session's display copy and is the surface its
// painter draws on while playing.
#pragma once

#include <QWidget>

#include "bitmap.h"
#include "canvas.h"
#include "gif_document.h"

class TPreviewImage : public QWidget {
  Q_OBJECT
public:
  explicit TPreviewImage(QWidget* parent = nullptr);

  TGifDocument* Picture() const { return picture_; }
  // The document to show (the session owns it; null when there is none).
  void SetPicture(TGifDocument* picture);
  void SetStretch(bool on);
  bool Stretch() const { return stretch_; }
  // The surface the painter draws on, as last painted.
  const TBitmap& Surface() const { return surface_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void FitToPicture();

  TGifDocument* picture_ = nullptr;
  TBitmap surface_;
  TBitmapCanvas canvas_{surface_};
  bool stretch_ = false;
};
