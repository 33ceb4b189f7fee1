/*
 * Sorts clipboard data into a kind and turns it into a preview image, shown in a label inside a
 * scroll box; showing the dialog reads the system clipboard. ShowContent first resets the scroll
 * position, the preview, the kept picture and the label, then fills them by kind. Bitmaps and GIF
 * pictures become a TBitmap kept with its mask and previewed over a checkerboard, while text is
 * drawn black on white in the label's font. PreviewBitmap hands back the kept picture when there
 * is one, else the drawn text.
 */
#include "clipboard_form.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "clipboard.h"
#include "dialog_parts.h"
#include "image_conversion.h"

// Checked in order: null or formatless data is Empty, and data offering both text and an image
// counts as Text.
TClipboardKind ClassifyClipboard(const QMimeData* data) {
  if (!data || data->formats().isEmpty()) return TClipboardKind::Empty;
  if (data->hasText()) return TClipboardKind::Text;
  if (data->hasImage()) return TClipboardKind::Bitmap;
  if (data->hasFormat(GifClipboardMimeType)) return TClipboardKind::Picture;
  return TClipboardKind::Other;
}

TClipboardForm::TClipboardForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ClipboardForm");
  setWindowTitle("Clipboard");
  auto* layout = new QVBoxLayout(this);
  ScrollBox = NewPictureBox();
  ClipboardImage = new QLabel;
  ClipboardImage->setObjectName("ClipboardImage");
  ClipboardImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ScrollBox->setWidget(ClipboardImage);
  layout->addWidget(ScrollBox);
  AddOkCancelRow(*this, layout);
}

void TClipboardForm::showEvent(QShowEvent* event) {
  ShowContent(QApplication::clipboard()->mimeData());
  QDialog::showEvent(event);
}

void TClipboardForm::ShowContent(const QMimeData* data) {
  ScrollBox->horizontalScrollBar()->setValue(0);
  ScrollBox->verticalScrollBar()->setValue(0);
  // Clearing everything first means a kind that yields nothing, such as empty text or a damaged
  // GIF, never leaves the previous content on show.
  preview_ = QImage();
  picture_ = TBitmap();
  ClipboardImage->clear();
  ClipboardImage->resize(1, 1);
  kind_ = ClassifyClipboard(data);
  switch (kind_) {
    case TClipboardKind::Empty: return;
    case TClipboardKind::Bitmap:
      // The frame keeps the picture's transparent pixels; the preview shows them as
      // a checkerboard.
      picture_ = BitmapFromClipboardImage(qvariant_cast<QImage>(data->imageData()));
      preview_ = OverCheckerboard(BitmapToImage(picture_));
      break;
    case TClipboardKind::Picture:
      try {
        TGifDocument document;
        LoadFromMimeData(document, *data, TClipboardFormat::GifImage);
        // A document with no screen bitmap leaves the preview null, so the label stays cleared.
        if (TBitmap* screen = document.ScreenBitmap()) {
          picture_ = *screen;
          preview_ = OverCheckerboard(BitmapToImage(picture_));
        }
      } catch (const std::exception&) {
        // A damaged GIF on the clipboard shows nothing.
      }
      break;
    case TClipboardKind::Text:
    case TClipboardKind::Other: {
      // The text drawn in the preview's font on a cleared picture of its size.
      const QString text = data->text();
      const QFontMetrics metrics(ClipboardImage->font());
      const QSize size = metrics.size(0, text);
      // Text with no width gives an empty size and no preview; Other data offers no text, so its
      // empty string normally ends here.
      if (size.isEmpty()) break;
      preview_ = QImage(size, QImage::Format_RGB32);
      preview_.fill(Qt::white);
      QPainter painter(&preview_);
      painter.setFont(ClipboardImage->font());
      painter.setPen(Qt::black);
      painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop, text);
      break;
    }
  }
  if (preview_.isNull()) return;
  ClipboardImage->setPixmap(QPixmap::fromImage(preview_));
  // Sizing the label to the image lets the scroll box scroll over the whole preview.
  ClipboardImage->setGeometry(0, 0, preview_.width(), preview_.height());
}

TBitmap TClipboardForm::PreviewBitmap() const {
  if (preview_.isNull()) return TBitmap();
  if (!picture_.Empty()) return picture_;
  return ImageToBitmap(preview_.convertToFormat(QImage::Format_RGB888));
}
