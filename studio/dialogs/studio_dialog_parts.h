// Small pieces the optimization and information dialogs share: bold headings, the
// hourglass while a step runs, centring on the main window, and the picture box that
// shows the first screen of an animation.
#pragma once

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QScrollArea>

#include "dialog_layout.h"
#include "gif_document.h"

QLabel* DialogHeading(const QString& text, QWidget* parent, const char* name = nullptr);
// The page control (PageControl1) added to layout with one page (TabSheet1) of the
// given caption; gives the page.
QWidget* AddSinglePage(QBoxLayout* layout, const QString& caption);
// A fixed-size dialog's last step: its size is what its layout asks for.
void FixDialogSize(QDialog& dialog);

// The hourglass for as long as it lives.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// A scroll box holding a picture that sizes itself to its content: the animation's
// first frame on its logical screen.
class TAnimationPreview : public QScrollArea {
  Q_OBJECT
public:
  TAnimationPreview(QWidget* parent, const char* imageName);
  // Shows the document's first screen (nothing for none or an empty one).
  void ShowDocument(TGifDocument* document);
  QLabel* PreviewImage() const { return image_; }

private:
  QLabel* image_;
};
