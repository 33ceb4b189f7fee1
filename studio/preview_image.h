// The preview image: holds the display copy of the animation and is the surface
// its painter draws on while playing.
#pragma once

#include <QWidget>
#include <memory>

#include "bitmap.h"
#include "canvas.h"
#include "gif_document.h"

class TSynchronizer;

class TPreviewImage : public QWidget {
  Q_OBJECT
public:
  explicit TPreviewImage(QWidget* parent = nullptr);
  ~TPreviewImage() override;

  TGifDocument* Picture() const { return picture_.get(); }
  // Takes the document over; the previous one is stopped and destroyed.
  void SetPicture(std::unique_ptr<TGifDocument> picture);
  void SetStretch(bool on);
  bool Stretch() const { return stretch_; }
  // Where the painters of every picture given to this image run their steps.
  void SetSynchronizer(TSynchronizer* synchronizer) { synchronizer_ = synchronizer; }
  // The surface the painter draws on, as last painted.
  const TBitmap& Surface() const { return surface_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void FitToPicture();

  std::unique_ptr<TGifDocument> picture_;
  TBitmap surface_;
  TBitmapCanvas canvas_{surface_};
  TSynchronizer* synchronizer_ = nullptr;
  bool stretch_ = false;
};
