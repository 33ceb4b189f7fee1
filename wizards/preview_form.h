// "GIF Preview": one picture or animation, centred and unscaled, with Play, Stop
// and Close.
#pragma once

#include <QDialog>
#include <memory>

#include "bitmap.h"
#include "canvas.h"
#include "gif_document.h"

class QPushButton;
class QScrollArea;
class TQtSynchronizer;

// Shows a GIF document (animating with its own paint options) or a plain picture.
//
// The document is drawn onto the widget's own surface outside of painting, when it is
// set, when the widget is shown and on Play: starting a painter may run the event
// loop, which must never happen while a paint event holds the widget's painter. A
// paint event only copies the surface to the screen.
class TPreviewPicture : public QWidget {
  Q_OBJECT
public:
  explicit TPreviewPicture(QWidget* parent = nullptr);
  ~TPreviewPicture() override;

  void SetDocument(std::unique_ptr<TGifDocument> document);
  void SetBitmap(const TBitmap& bitmap);
  void Clear();
  TGifDocument* Document() const { return document_.get(); }
  const TBitmap& Bitmap() const { return bitmap_; }
  bool HasPicture() const { return document_ || !bitmap_.Empty(); }
  QSize PictureSize() const;
  // Draws the document onto the surface now (starting its animation when it has
  // none running); the widget repaints from the surface. Nothing while hidden.
  void DrawDocument();

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  // DrawDocument from the event loop, once however often it is asked for.
  void ScheduleDraw();

  bool drawScheduled_ = false;
  std::unique_ptr<TGifDocument> document_;
  TBitmap bitmap_;
  TBitmap surface_;
  TBitmapCanvas canvas_{surface_};
  std::unique_ptr<TQtSynchronizer> synchronizer_;
};

class TPreviewForm : public QDialog {
  Q_OBJECT
public:
  explicit TPreviewForm(QWidget* parent = nullptr);

  TPreviewPicture* Image1 = nullptr;
  QScrollArea* ScrollBox = nullptr;
  QPushButton* PlayBtn = nullptr;
  QPushButton* StopBtn = nullptr;
  QPushButton* CloseBtn = nullptr;

  void PlayBtnClick();
  void StopBtnClick();

  // The paint options Play gives an animation.
  static constexpr TPaintOptions PlayOptions = 0x065F;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void done(int result) override;
};
