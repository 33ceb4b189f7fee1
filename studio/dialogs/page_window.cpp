/*
 * Decides whether the desktop or the program shows a file, and in the latter case keeps one page
 * window per owner. ShowPage checks the path, tries the desktop, then finds or makes the owner's
 * TPageWindow and calls ShowFile. ShowFile picks the text browser or the animated picture by the
 * file's content and hides the other.
 */
#include "page_window.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QScrollArea>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

#include "shell.h"
#include "studio_texts.h"

TPageWindow::TPageWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  // The name is how ShowPage finds this window again among the owner's direct children, so one
  // window serves each owner.
  setObjectName("PageWindow");
  resize(720, 540);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Browser = new QTextBrowser(this);
  Browser->setObjectName("PageBrowser");
  Browser->setOpenExternalLinks(true);
  layout->addWidget(Browser);
  auto* scroll = new QScrollArea(this);
  pictureBox_ = scroll;
  scroll->setObjectName("PagePictureBox");
  scroll->setAlignment(Qt::AlignCenter);
  Picture = new QLabel;
  Picture->setObjectName("PagePicture");
  scroll->setWidget(Picture);
  scroll->setWidgetResizable(true);
  Picture->setAlignment(Qt::AlignCenter);
  layout->addWidget(scroll);
}

void TPageWindow::ShowFile(const QString& path) {
  const QFileInfo info(path);
  shown_ = info.absoluteFilePath();
  setWindowTitle(QString(StudioText::TitlePrefix) + info.fileName());
  if (movie_) {
    movie_->stop();
    delete movie_;
    movie_ = nullptr;
  }
  // Decided by reading the file's content, not its suffix.
  const bool picture = !QImageReader::imageFormat(shown_).isEmpty();
  Browser->setVisible(!picture);
  pictureBox_->setVisible(picture);
  if (picture) {
    // A file read afresh each time: the preview is written again before it shows.
    movie_ = new QMovie(shown_, QByteArray(), this);
    movie_->setCacheMode(QMovie::CacheNone);
    Picture->setMovie(movie_);
    movie_->start();
  } else {
    Browser->clearHistory();
    // Emptying the source first means the path is set anew even when it is the one already shown.
    Browser->setSource(QUrl());
    Browser->setSource(QUrl::fromLocalFile(shown_));
  }
  show();
  raise();
  activateWindow();
}

void ShowPage(QWidget* owner, const QString& path) {
  if (!QFileInfo::exists(path))
    throw std::runtime_error(QString("%1: %2").arg(path, StudioText::FileNotExists).toStdString());
  if (ShellOpen(path)) return;
  auto* window = owner->findChild<TPageWindow*>("PageWindow", Qt::FindDirectChildrenOnly);
  if (!window) window = new TPageWindow(owner);
  window->ShowFile(path);
}
