/*
 * Builds the dialog pieces shared across the studio: a bold heading label, a one-page tab control
 * added to a layout, a fixed-size constraint on a dialog's layout, and the scroll box whose label
 * shows a document's screen bitmap converted to a pixmap.
 */
#include "studio_dialog_parts.h"

#include <QBoxLayout>
#include <QTabWidget>

#include "image_conversion.h"

QLabel* DialogHeading(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  if (name) label->setObjectName(QString::fromLatin1(name));
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QWidget* AddSinglePage(QBoxLayout* layout, const QString& caption) {
  auto* pages = new QTabWidget;
  pages->setObjectName("PageControl1");
  auto* sheet = new QWidget(pages);
  sheet->setObjectName("TabSheet1");
  pages->addTab(sheet, caption);
  layout->addWidget(pages);
  return sheet;
}

void FixDialogSize(QDialog& dialog) {
  if (dialog.layout()) dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TAnimationPreview::TAnimationPreview(QWidget* parent, const char* imageName) : QScrollArea(parent) {
  setObjectName("ScrollBox");
  image_ = new QLabel;
  image_->setObjectName(QString::fromLatin1(imageName));
  image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWidget(image_);
  setWidgetResizable(false);
  setBackgroundRole(QPalette::Dark);
}

void TAnimationPreview::ShowDocument(TGifDocument* document) {
  TBitmap* screen = document && !document->Empty() ? document->ScreenBitmap() : nullptr;
  // No document, an empty document or an empty screen bitmap clears the picture and shrinks the
  // label to 0 x 0, so the scroll box has nothing to scroll; otherwise adjustSize fits the label
  // to the pixmap, since the scroll area does not resize it.
  if (!screen || screen->Empty()) {
    image_->setPixmap(QPixmap());
    image_->resize(0, 0);
    return;
  }
  image_->setPixmap(QPixmap::fromImage(BitmapToImage(*screen)));
  image_->adjustSize();
}
