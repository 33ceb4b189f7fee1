// Files dropped on the window open; files dropped on the frames list go in at the
// drop point, several in the order given. Drops come as text/uri-list, from a file
// manager or from the explorer tab alike; a folder is refused with a message.
#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>

class QListWidget;
class QWidget;
class TStudioSession;

class TFileDrops : public QObject {
  Q_OBJECT
public:
  // Installs itself on the window and on the frames list's viewport (owned by window).
  static TFileDrops* Install(QWidget* window, TStudioSession& session, QListWidget* framesList);

  // What a drop does, for whoever drops without a mouse.
  void OpenFiles(const QStringList& paths);
  void InsertFiles(const QStringList& paths, int row);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TFileDrops(QWidget* window, TStudioSession& session, QListWidget* framesList);
  // The local files of a drop; empty when it holds none (or a folder, which is said).
  QStringList DroppedFiles(const class QMimeData* data, bool tell);

  // The explorer tab's file views start drags of the files they show.
  void AddDragSources();
  bool StartDrag(class QAbstractItemView* view);

  QWidget* window_;
  TStudioSession& session_;
  QListWidget* framesList_;
  QPoint pressedAt_;
  QAbstractItemView* pressedIn_ = nullptr;
};

// The files a drag from the explorer's view carries (local files only), as
// text/uri-list; null when none of the selected entries is a local file.
class QMimeData* ExplorerDragData(class QAbstractItemView* view);

// The text shown when a folder is dropped.
QString FolderDropText(const QString& folder);
