/*
 * Shows a picture or animation in the preview dialog. A GIF document is drawn onto the widget's
 * surface bitmap through canvas_, either from a queued call or on Play, and each change the
 * painter makes to the surface asks for a repaint. paintEvent only centres the surface, or the
 * plain bitmap, in the widget. Painters are stopped before a document is dropped or replaced, and
 * when the dialog closes.
 */
#include "preview_form.h"

#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

#include "gif_painter.h"
#include "image_conversion.h"
#include "qt_synchronizer.h"

TPreviewPicture::TPreviewPicture(QWidget* parent) : QWidget(parent) {
  setObjectName("Image1");
  synchronizer_ = std::make_unique<TQtSynchronizer>();
  // The painter reports each drawn frame through the surface's change notice.
  surface_.OnChange = [this](TPersistent*) { update(); };
}

TPreviewPicture::~TPreviewPicture() {
  // Stopped before document_ is destroyed, so no painter keeps drawing on surface_.
  if (document_) document_->StopAllPainters();
}

void TPreviewPicture::Clear() {
  if (document_) document_->StopAllPainters();
  document_.reset();
  bitmap_ = TBitmap();
  update();
}

void TPreviewPicture::SetDocument(std::unique_ptr<TGifDocument> document) {
  // Clearing first stops the old document's painters and drops any plain bitmap; a null document
  // leaves the widget empty.
  Clear();
  document_ = std::move(document);
  if (document_) {
    document_->SetSynchronizer(synchronizer_.get());
    // Its own options, but played straight onto the surface, which tells the widget
    // of every frame; composing off screen would look the same and tell nobody.
    document_->SetPaintOptions(document_->PaintOptions() | PaintDirect);
  }
  ScheduleDraw();
  update();
}

void TPreviewPicture::SetBitmap(const TBitmap& bitmap) {
  Clear();
  bitmap_ = bitmap;
  update();
}

QSize TPreviewPicture::PictureSize() const {
  // A document's size takes precedence over bitmap_.
  if (document_) return QSize(document_->Width(), document_->Height());
  return QSize(bitmap_.Width(), bitmap_.Height());
}

void TPreviewPicture::ScheduleDraw() {
  // The flag collapses repeated requests into one queued call; without a document nothing is
  // queued.
  if (drawScheduled_ || !document_) return;
  drawScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before drawing so that a later request can queue again.
        drawScheduled_ = false;
        DrawDocument();
      },
      Qt::QueuedConnection);
}

void TPreviewPicture::DrawDocument() {
  // Hidden widgets are skipped; showEvent schedules the draw again once shown.
  if (!document_ || document_->Empty() || !isVisible()) return;
  const QSize size = PictureSize();
  if (size.isEmpty()) return;
  if (surface_.Width() != size.width() || surface_.Height() != size.height()) {
    // A running painter draws on the surface: it goes before the surface changes.
    document_->StopDrawPainter();
    // The handler is kept across the assignment so the widget still repaints on every frame drawn
    // to the new surface.
    auto notify = surface_.OnChange;
    surface_ = TransparentBitmap(size.width(), size.height());
    surface_.OnChange = notify;
  }
  // canvas_ is bound to surface_, so the document draws into the surface at its full size.
  document_->Draw(canvas_, TRect{0, 0, size.width(), size.height()});
  update();
}

void TPreviewPicture::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ScheduleDraw();
}

void TPreviewPicture::paintEvent(QPaintEvent*) {
  const QSize size = PictureSize();
  if (size.isEmpty()) return;
  // Centres the picture: a 100-pixel-wide picture in a 300-pixel-wide widget starts at x = 100; a
  // picture larger than the widget gets a negative origin.
  const QPoint origin((width() - size.width()) / 2, (height() - size.height()) / 2);
  QPainter painter(this);
  if (!document_) {
    painter.drawImage(origin, BitmapToImage(bitmap_));
    return;
  }
  // Until the first draw has sized the surface, nothing is shown for a document.
  if (surface_.Width() == size.width() && surface_.Height() == size.height())
    painter.drawImage(origin, BitmapToImage(surface_));
}

TPreviewForm::TPreviewForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PreviewForm");
  setWindowTitle("GIF Preview");
  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName("ScrollBox1");
  ScrollBox->setWidgetResizable(true);
  ScrollBox->setFrameShape(QFrame::NoFrame);
  QPalette white = ScrollBox->palette();
  white.setColor(QPalette::Window, Qt::white);
  ScrollBox->setPalette(white);
  ScrollBox->setAutoFillBackground(true);
  Image1 = new TPreviewPicture;
  Image1->setAutoFillBackground(true);
  Image1->setPalette(white);
  ScrollBox->setWidget(Image1);
  PlayBtn = new QPushButton("Play", this);
  PlayBtn->setObjectName("PlayBtn");
  StopBtn = new QPushButton("Stop", this);
  StopBtn->setObjectName("StopBtn");
  CloseBtn = new QPushButton("Close", this);
  CloseBtn->setObjectName("CloseBtn");
  for (QPushButton* b : {PlayBtn, StopBtn, CloseBtn}) b->resize(75, 25);
  connect(PlayBtn, &QPushButton::clicked, this, &TPreviewForm::PlayBtnClick);
  connect(StopBtn, &QPushButton::clicked, this, &TPreviewForm::StopBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
  resize(347, 265);
}

void TPreviewForm::PlayBtnClick() {
  TGifDocument* document = Image1->Document();
  if (!document) return;
  // The running painter stops before the options change, so the next draw starts an animation with
  // PlayOptions.
  document->StopDrawPainter();
  document->SetPaintOptions(PlayOptions);
  Image1->DrawDocument();
}

void TPreviewForm::StopBtnClick() {
  if (TGifDocument* document = Image1->Document()) document->StopDrawPainter();
}

void TPreviewForm::resizeEvent(QResizeEvent* event) {
  const int w = event->size().width(), h = event->size().height();
  // The bottom 65 pixels hold the buttons: at the default height of 265 the scroll area is 200
  // tall and the buttons sit at y = 210.
  ScrollBox->setGeometry(0, 0, w, std::max(0, h - 65));
  PlayBtn->move(8, h - 55);
  // Stop sits 8 pixels right of Play, at x = 8 + 75 + 8 = 91 with the default width.
  StopBtn->move(8 + PlayBtn->width() + 8, h - 55);
  CloseBtn->move(w - CloseBtn->width() - 20, h - 55);
  QDialog::resizeEvent(event);
}

void TPreviewForm::done(int result) {
  // The animation stops with the window; the picture stays for the next showing.
  if (TGifDocument* document = Image1->Document()) document->StopAllPainters();
  QDialog::done(result);
}
