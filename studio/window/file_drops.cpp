#include "file_drops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

#include "message_boxes.h"
#include "studio_session.h"

QString FolderDropText(const QString& folder) {
  return QString("\"%1\" is a folder. Drop the files themselves.").arg(QFileInfo(folder).fileName());
}

TFileDrops* TFileDrops::Install(QWidget* window, TStudioSession& session, QListWidget* framesList) {
  return new TFileDrops(window, session, framesList);
}

TFileDrops::TFileDrops(QWidget* window, TStudioSession& session, QListWidget* framesList)
    : QObject(window), window_(window), session_(session), framesList_(framesList) {
  setObjectName("FileDrops");
  window->setAcceptDrops(true);
  window->installEventFilter(this);
  if (framesList) framesList->viewport()->installEventFilter(this);
}

QStringList TFileDrops::DroppedFiles(const QMimeData* data, bool tell) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (QFileInfo(path).isDir()) {
      if (tell) ShowError(window_, FolderDropText(path));
      return {};
    }
    files << path;
  }
  return files;
}

bool TFileDrops::eventFilter(QObject* watched, QEvent* event) {
  const bool onList = framesList_ && watched == framesList_->viewport();
  if (!onList && watched != window_) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      // The list's own entries move inside it as before.
      if (onList && drag->source() == framesList_) return false;
      if (!drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (onList && drop->source() == framesList_) return false;
      if (!drop->mimeData()->hasUrls()) return false;
      drop->acceptProposedAction();
      const QStringList files = DroppedFiles(drop->mimeData(), true);
      if (files.isEmpty()) return true;
      if (onList && session_.Document) {
        const QModelIndex at = framesList_->indexAt(drop->position().toPoint());
        InsertFiles(files, at.isValid() ? at.row() : -1);
      } else {
        OpenFiles(files);
      }
      return true;
    }
    default:
      return false;
  }
}

// The first file opens; any others follow it as frames at the end, in order.
void TFileDrops::OpenFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  RunShowingErrors(window_, [&] {
    session_.SetPlaying(false);
    if (!session_.OpenAnimationFile(paths.first())) return;
    session_.RememberRecentFile();
    for (qsizetype i = 1; i < paths.size(); ++i)
      session_.ImportPictureFile(paths[i], TStudioSession::TImportPlace::NewFrameAtEnd);
  });
}

// Before the frame at row (after the last when row is -1), in the order given.
void TFileDrops::InsertFiles(const QStringList& paths, int row) {
  RunShowingErrors(window_, [&] {
    session_.SetPlaying(false);
    int next = row;
    for (const QString& path : paths) {
      const int count = session_.Document ? session_.Document->FrameItems().ItemCount() : 0;
      if (next < 0 || next >= count) {
        session_.ImportPictureFile(path, TStudioSession::TImportPlace::NewFrameAtEnd);
        next = -1;
      } else {
        session_.SelectedFrame = next;
        session_.ImportPictureFile(path, TStudioSession::TImportPlace::NewFrameHere);
        next = session_.SelectedFrame + 1;
      }
    }
    session_.ShowCurrentFrame();
  });
}
