/*
 * Installs one event filter on the main window, the frames list's viewport and every files-list
 * view's viewport. Local files dropped on the window open as the document, and those dropped on
 * the frames list are inserted as frames. Presses followed by a drag in a files-list view export
 * the selected real files as URLs. Press state is shared between mouse events through pressedIn_
 * and pressedAt_.
 */
#include "file_drops.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

#include "files_list_view.h"
#include "message_boxes.h"
#include "studio_session.h"
#include "video_clip.h"

namespace {
// Imports a dropped file at the place; a clip becomes the GIF beside it first (with
// the user's choices), whose frames then go in like any GIF's. False when the user
// cancelled the clip.
bool ImportDropped(TStudioSession& session, const QString& path, TStudioSession::TImportPlace place) {
  QString source = path;
  // Conversion happens only when the session supplies a ConvertVideoClip function.
  if (session.ConvertVideoClip && IsVideoClipName(QFile::encodeName(path).toStdString())) {
    // Converting names the GIF as the open file; an insert keeps the document's name.
    const QString name = session.CurrentFileName;
    source = session.ConvertVideoClip(path);
    session.CurrentFileName = name;
    if (source.isEmpty()) return false;
  }
  session.ImportPictureFile(source, place);
  return true;
}
}  // namespace

// Only the folder's last name element is quoted in the message.
QString FolderDropText(const QString& folder) {
  return QString("\"%1\" is a folder. Drop the files themselves.").arg(QFileInfo(folder).fileName());
}

TFileDrops* TFileDrops::Install(QWidget* window, TStudioSession& session, QListWidget* framesList) {
  // The filter is a child of the window and is deleted with it.
  return new TFileDrops(window, session, framesList);
}

TFileDrops::TFileDrops(QWidget* window, TStudioSession& session, QListWidget* framesList)
    : QObject(window), window_(window), session_(session), framesList_(framesList) {
  setObjectName("FileDrops");
  window->setAcceptDrops(true);
  window->installEventFilter(this);
  // Item views receive mouse and drop events on their viewport, not on the view itself.
  if (framesList) framesList->viewport()->installEventFilter(this);
  AddDragSources();
}

void TFileDrops::AddDragSources() {
  // Only views existing when the filter is installed become drag sources.
  for (auto* files : window_->findChildren<TTavrinCustomFilesListView*>())
    for (auto* view : files->findChildren<QAbstractItemView*>()) view->viewport()->installEventFilter(this);
}

QMimeData* ExplorerDragData(QAbstractItemView* view) {
  auto* files = qobject_cast<TTavrinCustomFilesListView*>(view->parentWidget());
  // The files view may sit several levels above the item view, so the search climbs the parents.
  for (QWidget* up = view->parentWidget(); !files && up; up = up->parentWidget())
    files = qobject_cast<TTavrinCustomFilesListView*>(up);
  if (!files || !view->selectionModel()) return nullptr;
  QList<QUrl> urls;
  QModelIndexList rows = view->selectionModel()->selectedRows();
  // Sorting by row puts the URLs in list order rather than the order in which they were selected.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& row : rows) {
    const TFileSource source = files->SourceAt(row.row());
    // Archive entries have no path another program could open.
    if (source.IsValid() && !source.InArchive() && source.PathIsExact()) urls << QUrl::fromLocalFile(source.Path);
  }
  if (urls.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

bool TFileDrops::StartDrag(QAbstractItemView* view) {
  QMimeData* data = ExplorerDragData(view);
  if (!data) return false;
  auto* drag = new QDrag(view);
  drag->setMimeData(data);
  // The drag offers copying only and exec returns when the drop is over.
  drag->exec(Qt::CopyAction);
  return true;
}

QStringList TFileDrops::DroppedFiles(const QMimeData* data, bool tell) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // Non-local URLs are skipped without a word.
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    // One folder rejects the whole drop; the message shows only when tell is set, as it is for the
    // drop itself.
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
  if (!onList && watched != window_) {
    // An explorer view: a press on an entry and a move of a few pixels start a drag.
    auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
    if (!view) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool onEntry = mouse->button() == Qt::LeftButton && view->indexAt(mouse->position().toPoint()).isValid();
      pressedIn_ = onEntry ? view : nullptr;
      pressedAt_ = mouse->position().toPoint();
    } else if (event->type() == QEvent::MouseMove && pressedIn_ == view) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if ((mouse->buttons() & Qt::LeftButton) &&
          (mouse->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressedIn_ = nullptr;
        // The move that starts the drag is consumed when a drag actually began.
        return StartDrag(view);
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      pressedIn_ = nullptr;
    }
    return false;
  }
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
      // The drop is already accepted, so a rejected folder drop ends here as handled.
      if (files.isEmpty()) return true;
      if (onList && session_.Document) {
        const QModelIndex at = framesList_->indexAt(drop->position().toPoint());
        // A drop below the last entry has no index and appends with -1.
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
    // When the first file fails to open, none of the others are imported.
    if (!session_.OpenAnimationFile(paths.first())) return;
    session_.RememberRecentFile();
    for (qsizetype i = 1; i < paths.size(); ++i)
      if (!ImportDropped(session_, paths[i], TStudioSession::TImportPlace::NewFrameAtEnd)) break;
  });
}

// Before the frame at row (after the last when row is -1), in the order given.
void TFileDrops::InsertFiles(const QStringList& paths, int row) {
  RunShowingErrors(window_, [&] {
    session_.SetPlaying(false);
    int next = row;
    for (const QString& path : paths) {
      const int count = session_.Document ? session_.Document->FrameItems().ItemCount() : 0;
      // A row past the end appends; next becomes -1 so later files append too.
      if (next < 0 || next >= count) {
        if (!ImportDropped(session_, path, TStudioSession::TImportPlace::NewFrameAtEnd)) break;
        next = -1;
      } else {
        session_.SelectFrame(next);
        if (!ImportDropped(session_, path, TStudioSession::TImportPlace::NewFrameHere)) break;
        // The following file goes after whichever frame the previous import left selected.
        next = session_.SelectedFrame + 1;
      }
    }
    // The current frame is shown once, after all files are in.
    session_.ShowCurrentFrame();
  });
}
