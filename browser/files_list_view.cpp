/*
 * Shows a folder, or one level of a ZIP archive, in a list view and a report view that share one
 * model and one selection model, switched in a stacked layout by view style. Local folders are
 * read on the thread pool: ReadFolder hands batches through a TUiChannel to ReceiveBatch on the
 * user-interface thread, and a final post calls FinishListing; StopListing cuts that channel
 * before each new read and on destruction. Archive levels are listed at once. A file system
 * watcher, settled by a timer, moves the list to the nearest existing parent when the shown folder
 * disappears. TFileSource reads an entry's bytes from disk or from the archive.
 */
#include "files_list_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>

#include "browser_texts.h"
#include "dir_combo_box.h"
#include "files_list_model.h"
#include "message_boxes.h"
#include "shell.h"
#include "ui_channel.h"
#include "zip_archive.h"

namespace {
// Up to size bytes from the start of an open file, which it closes; a file that
// shrank meanwhile gives what is there.
QByteArray ReadAndClose(int fd, qsizetype size) {
  // The buffer is sized to the expected length and cut back to what was actually read.
  QByteArray bytes(size, Qt::Uninitialized);
  qint64 total = 0;
  while (total < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
    // A read interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    // Zero means end of file, as when the file shrank; an error also stops, keeping the bytes
    // already read.
    if (got <= 0) break;
    total += got;
  }
  ::close(fd);
  bytes.truncate(total);
  return bytes;
}
}  // namespace

bool TFileSource::PathIsExact() const {
  // Encoding the shown path back to native bytes and finding the same bytes proves the shown path
  // names the same file; archive entries never qualify.
  return !Archive && !NativePath.isEmpty() && QFile::encodeName(Path) == NativePath;
}

QByteArray TFileSource::Read(qint64 maxBytes, QString* error) const {
  if (Archive) return Archive->ReadEntry(InnerPath, maxBytes, error);
  auto fail = [&](const char* text) {
    if (error) *error = QString::fromUtf8(text);
    return QByteArray();
  };
  // O_CLOEXEC keeps the descriptor out of programs this process starts.
  const int fd = ::open(NativePath.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(BrowserText::FileCannotRead);
  struct stat st {};
  // Only regular files are read; folders, devices and pipes fail here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(BrowserText::FileCannotRead);
  }
  // The size is checked before reading, so a large file fails whole instead of coming back cut
  // short.
  if (st.st_size > maxBytes) {
    ::close(fd);
    return fail(BrowserText::FileTooLarge);
  }
  return ReadAndClose(fd, qsizetype(st.st_size));
}

QByteArray TFileSource::ReadStart(qint64 count, QString* error) const {
  if (Archive) return Archive->ReadEntryStart(InnerPath, count, error);
  const int fd = ::open(NativePath.constData(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    if (error) *error = QString::fromUtf8(BrowserText::FileCannotRead);
    return {};
  }
  // Example: asking for 4096 bytes of a 100-byte file reads 100; unlike Read, there is no size
  // limit that fails.
  return ReadAndClose(fd, qsizetype(std::min<qint64>(count, st.st_size)));
}

namespace {
// Every item of the icon and list styles takes one cell of a fixed size: the list can
// then lay out tens of thousands of rows without measuring each name.
class TCellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize Cell;
  // Cell stays invalid until SetViewStyle sets it; until then the standard measurement is used.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return Cell.isValid() ? Cell : QStyledItemDelegate::sizeHint(option, index);
  }
};
}  // namespace

TTavrinCustomFilesListView::TTavrinCustomFilesListView(QWidget* parent) : QWidget(parent) {
  model_ = new TFilesListModel(this);
  listView_ = new QListView;
  listView_->setObjectName("FilesList");
  listView_->setModel(model_);
  listView_->setUniformItemSizes(true);
  // Batched layout lays out items 500 at a time, which keeps large folders responsive.
  listView_->setLayoutMode(QListView::Batched);
  listView_->setBatchSize(500);
  listView_->setWordWrap(false);
  listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView_->setSelectionMode(QAbstractItemView::SingleSelection);
  listView_->setItemDelegate(new TCellDelegate(listView_));
  reportView_ = new QTreeView;
  reportView_->setObjectName("FilesReport");
  reportView_->setModel(model_);
  // Both views share one selection model, so the selection and current row survive a change of
  // view style, and the rest of this code reads only listView_'s.
  reportView_->setSelectionModel(listView_->selectionModel());
  reportView_->setRootIsDecorated(false);
  reportView_->setItemsExpandable(false);
  reportView_->setUniformRowHeights(true);
  reportView_->setAllColumnsShowFocus(true);
  reportView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  reportView_->setSelectionMode(QAbstractItemView::SingleSelection);
  reportView_->header()->setSectionsClickable(true);
  reportView_->header()->setSortIndicatorShown(true);
  reportView_->header()->setResizeContentsPrecision(200);
  reportView_->header()->setStretchLastSection(false);
  // Header clicks go to SortByColumn, which keeps the shared sort state and reorders the model
  // itself.
  connect(reportView_->header(), &QHeaderView::sectionClicked, this, &TTavrinCustomFilesListView::SortByColumn);

  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(listView_);
  stack_->addWidget(reportView_);
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(listView_), static_cast<QAbstractItemView*>(reportView_)}) {
    view->installEventFilter(this);
    // Key presses reach the view while context menu events reach its viewport, so both are
    // filtered.
    view->viewport()->installEventFilter(this);
    // The clicked index is ignored; the focused row is opened.
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { DoubleClickFocused(); });
  }
  connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // Selections the code makes itself are flagged by selectingItself_; any other marks
    // userSelected_, which stops FinishListing from moving the selection back to row 0.
    if (!selectingItself_) userSelected_ = true;
    emit Change();
  });
  watcher_ = new QFileSystemWatcher(this);
  // A busy folder changes often: one look after a burst of changes settles.
  auto* settle = new QTimer(this);
  settle->setSingleShot(true);
  settle->setInterval(100);
  // Each change restarts the timer, so the check runs 100 ms after the last change of a burst.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, settle, qOverload<>(&QTimer::start));
  connect(settle, &QTimer::timeout, this, [this] {
    struct stat st {};
    // Only whether the local folder still exists is checked; files added or removed do not reload
    // the list.
    if (driveType_ == dtLocalDrive && (stat(directory_.constData(), &st) != 0 || !S_ISDIR(st.st_mode)))
      DirectoryVanished();
  });
  SetViewStyle(vsIcon);
}

TTavrinCustomFilesListView::~TTavrinCustomFilesListView() {
  StopListing();
  // The QPointer is null if the combo box was destroyed first.
  if (comboBox_) comboBox_->ListDestroyed(this);
}

QString TTavrinCustomFilesListView::Directory() const {
  // Inside an archive the result is the archive file's path, a slash, then the inner folder with
  // its trailing slash.
  if (driveType_ == dtZipFile) return archivePath_ + '/' + WithTrailingSlash(inner_);
  return QFile::decodeName(directory_);
}

bool TTavrinCustomFilesListView::CanShowDirectory(const QString& path) const {
  if (archive_) {
    const QString prefix = archivePath_ + '/';
    if (WithTrailingSlash(path).startsWith(prefix)) {
      const QString inner = NormalizedEntryPath(path.mid(prefix.size()));
      // The archive's top counts only when the path is exactly the prefix; a non-empty inner path
      // must name a folder the archive holds. Paths outside the archive fall through to the disk
      // check.
      return (inner.isEmpty() && WithTrailingSlash(path) == prefix) || (!inner.isEmpty() && archive_->HasFolder(inner));
    }
  }
  return !path.isEmpty() && QFileInfo(path).isDir();
}

void TTavrinCustomFilesListView::SetDirectory(const QString& path) {
  if (archive_) {
    const QString prefix = archivePath_ + '/';
    if (WithTrailingSlash(path).startsWith(prefix)) {
      // A path under the archive that it does not hold changes nothing and is not tried on disk.
      if (!CanShowDirectory(path)) return;
      driveType_ = dtZipFile;
      inner_ = NormalizedEntryPath(path.mid(prefix.size()));
      mask_ = "*.*";
      fileTypes_ = DefaultSearchFileTypes;
      RefreshListing();
      return;
    }
  }
  if (path.isEmpty()) return;
  // Paths shown and handed on are absolute, whatever the caller's working folder.
  SetDirectoryNative(QFile::encodeName(QDir::isAbsolutePath(path) ? path : QDir(path).absolutePath()));
}

void TTavrinCustomFilesListView::SetDirectoryNative(const QByteArray& nativePath) {
  const QByteArray folder = WithTrailingSlash(nativePath);
  struct stat st {};
  // A path that is not an existing folder is ignored and the current listing stays.
  if (folder.isEmpty() || stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  driveType_ = dtLocalDrive;
  // Leaving an archive for a local folder drops it.
  archive_.reset();
  archivePath_.clear();
  inner_.clear();
  directory_ = folder;
  mask_ = "*.*";
  fileTypes_ = DefaultSearchFileTypes;
  RefreshListing();
}

void TTavrinCustomFilesListView::RefreshListing() {
  WatchDirectory();
  if (driveType_ == dtZipFile) {
    // A local read still in flight is stopped before its rows could mix with the archive's.
    StopListing();
    selectingItself_ = true;
    model_->ReplaceEntries(archive_->ListLevel(inner_, archivePath_ + '/', mask_));
    selectingItself_ = false;
    userSelected_ = false;
    FinishListing(true);
    return;
  }
  ReadDirectory();
}

void TTavrinCustomFilesListView::StopListing() {
  // After this IsListing is false; the worker keeps its own reference to the channel it was given.
  if (channel_) channel_->Cut();
  channel_.reset();
}

void TTavrinCustomFilesListView::ReadDirectory() {
  StopListing();
  selectingItself_ = true;
  // The selection is cleared before the rows, under selectingItself_, so neither counts as a user
  // choice.
  listView_->selectionModel()->clear();
  model_->Clear();
  selectingItself_ = false;
  userSelected_ = false;
  if (mask_.isEmpty()) mask_ = "*.*";
  directory_ = WithTrailingSlash(directory_);

  channel_ = std::make_shared<TUiChannel>(this);
  TFolderQuery query{directory_, mask_, fileTypes_};
  // The worker gets the channel and query by value; `this` is used only inside closures posted
  // back through the channel.
  QThreadPool::globalInstance()->start([this, channel = channel_, query] {
    const bool ok = ReadFolder(
        query,
        [&](std::vector<TFileEntry>&& batch) {
          // The batch is moved into a shared vector that the posted closure holds, so its entries
          // are not copied.
          auto shared = std::make_shared<std::vector<TFileEntry>>(std::move(batch));
          channel->Post([this, shared] { ReceiveBatch(std::move(*shared)); });
        },
        channel->CancelFlag());
    // Posted after the last batch, with ReadFolder's result.
    channel->Post([this, ok] { FinishListing(ok); });
  });
}

void TTavrinCustomFilesListView::ReceiveBatch(std::vector<TFileEntry>&& batch) {
  const bool first = model_->rowCount() == 0;
  model_->AddEntries(std::move(batch));
  // The first rows of a listing get row 0 selected, so something is selected while the rest
  // arrive.
  if (first && model_->rowCount() > 0) SelectIndex(0);
}

void TTavrinCustomFilesListView::FinishListing(bool ok) {
  // The channel is dropped, so IsListing turns false before the signals below.
  StopListing();
  if (!ok) {
    ShowMessage(BrowserText::DiskError, true);
  } else {
    // Until the user picks another, the first row of the finished order is the one
    // selected.
    if (model_->rowCount() > 0 && !userSelected_) SelectIndex(0);
    // The type column is refitted once every type name of the listing is known.
    if (viewStyle_ == vsReport) reportView_->resizeColumnToContents(TFilesListModel::TypeColumn);
    // The combo box is told only when it shows a different folder.
    if (comboBox_ && comboBox_->CurrentDirectory() != Directory()) comboBox_->ShowDirectory(Directory());
  }
  emit DirChange();
}

bool TTavrinCustomFilesListView::IsListing() const { return channel_ != nullptr; }

void TTavrinCustomFilesListView::ShowMessage(const QString& text, bool error) {
  emit MessageShown(text);
  // The signal is sent for every message; boxes appear only when ShowsMessages is set.
  if (!ShowsMessages) return;
  if (error)
    ShowError(this, text);
  else
    ShowWarning(this, text);
}

void TTavrinCustomFilesListView::GoUp() {
  if (driveType_ == dtZipFile) {
    if (inner_.isEmpty()) {
      // Up from an archive's top goes back to the folder that holds it.
      const QByteArray archiveFile = archive_->NativePath();
      // Example: an archive at "/home/u/a.zip" leads back to "/home/u/".
      SetDirectoryNative(archiveFile.left(archiveFile.lastIndexOf('/') + 1));
    } else {
      const int slash = inner_.lastIndexOf('/');
      // Example: inner "docs/img" goes to "docs"; inner "docs" goes to the archive's top.
      SetDirectory(archivePath_ + '/' + (slash < 0 ? QString() : inner_.left(slash)));
    }
    return;
  }
  QByteArray rest = directory_;
  // directory_ ends in a slash: "/home/u/" becomes "/home/u" and then "/home/". For "/" the rest
  // is empty, no slash is found, and "/" is kept.
  rest.chop(1);
  const int slash = rest.lastIndexOf('/');
  SetDirectoryNative(slash < 0 ? QByteArray("/") : rest.left(slash + 1));
}

QString TTavrinCustomFilesListView::FilePathAt(int index) const { return EntryAt(index).FullPath; }

TFileSource TTavrinCustomFilesListView::SourceAt(int index) const {
  TFileSource source;
  // Rows out of range and folders give a source whose IsValid is false.
  if (index < 0 || index >= ItemCount()) return source;
  const TFileEntry& entry = EntryAt(index);
  if (entry.IsFolder) return source;
  source.Name = entry.DisplayName;
  source.Path = entry.FullPath;
  if (driveType_ == dtZipFile) {
    source.Archive = archive_;
    // Example: folder "docs" and entry "a.txt" give "docs/a.txt"; at the top the name alone.
    source.InnerPath = inner_.isEmpty() ? entry.Name : inner_ + '/' + entry.Name;
  } else {
    source.NativePath = entry.NativePath;
  }
  return source;
}

void TTavrinCustomFilesListView::ToggleMark(int index) { model_->ToggleMark(index); }

int TTavrinCustomFilesListView::ItemCount() const { return model_->rowCount(); }
const TFileEntry& TTavrinCustomFilesListView::EntryAt(int index) const { return model_->EntryAt(index); }

int TTavrinCustomFilesListView::SelectedIndex() const {
  const QModelIndexList rows = listView_->selectionModel()->selectedIndexes();
  int best = -1;
  // A row selection holds one index per column, so several indexes share a row; the lowest row is
  // returned.
  for (const QModelIndex& index : rows)
    if (best < 0 || index.row() < best) best = index.row();
  return best;
}

int TTavrinCustomFilesListView::FocusedIndex() const {
  // The current index is the focused row, which need not be selected.
  const QModelIndex current = listView_->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TTavrinCustomFilesListView::SelectIndex(int index) {
  selectingItself_ = true;
  if (index >= 0 && index < ItemCount()) {
    const QModelIndex target = model_->index(index, 0);
    listView_->selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    listView_->selectionModel()->clear();
  }
  selectingItself_ = false;
}

QAbstractItemView* TTavrinCustomFilesListView::CurrentView() const {
  return viewStyle_ == vsReport ? static_cast<QAbstractItemView*>(reportView_) : listView_;
}

void TTavrinCustomFilesListView::SetViewStyle(TViewStyle style) {
  viewStyle_ = style;
  if (style == vsReport) {
    QHeaderView* header = reportView_->header();
    header->resizeSection(TFilesListModel::NameColumn, 140);
    header->resizeSection(TFilesListModel::SizeColumn, 70);
    header->resizeSection(TFilesListModel::ModifiedColumn, 150);
    // Wide enough for the letters (or an archive entry's packed size).
    header->resizeSection(TFilesListModel::AttrColumn, 50);
    // Fixed widths for the other columns; the type column fits its contents.
    reportView_->resizeColumnToContents(TFilesListModel::TypeColumn);
    const TSortState state = SharedSortState();
    // The header's indicator is set from the shared sort state each time the report view is shown.
    header->setSortIndicator(state.Column, state.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    stack_->setCurrentWidget(reportView_);
    return;
  }
  const bool icons = style == vsIcon;
  listView_->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
  listView_->setIconSize(icons ? QSize(32, 32) : QSize(16, 16));
  listView_->setFlow(style == vsList ? QListView::TopToBottom : QListView::LeftToRight);
  listView_->setWrapping(true);
  listView_->setResizeMode(QListView::Adjust);
  listView_->setMovement(QListView::Static);
  // Cells are 96 by 64 for icons, 150 by 20 for small icons and 200 by 20 for the list; the
  // delegate and the grid use the same size so every item fills exactly one cell.
  const QSize cell = icons ? QSize(96, 64) : QSize(style == vsSmallIcon ? 150 : 200, 20);
  static_cast<TCellDelegate*>(listView_->itemDelegate())->Cell = cell;
  listView_->setGridSize(cell);
  listView_->setSpacing(0);
  // The reset makes the view lay out again with the new cell size.
  listView_->reset();
  stack_->setCurrentWidget(listView_);
}

void TTavrinCustomFilesListView::SortByColumn(int column) {
  TSortState& state = SharedSortState();
  // The same column reverses the order; a new column starts ascending.
  if (state.Column == column) {
    state.Descending = !state.Descending;
  } else {
    state.Column = column;
    state.Descending = false;
  }
  // Resort remaps persistent indexes, so the selection stays on its entries.
  model_->Resort();
  reportView_->header()->setSortIndicator(column, state.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TTavrinCustomFilesListView::SetDirComboBox(TTavrinDirComboBox* comboBox) { comboBox_ = comboBox; }
TTavrinDirComboBox* TTavrinCustomFilesListView::DirComboBox() const { return comboBox_; }

void TTavrinCustomFilesListView::DoubleClickFocused() {
  emit DblClick();
  const int index = FocusedIndex();
  if (index < 0 || index >= ItemCount()) return;
  OpenEntry(EntryAt(index));
}

void TTavrinCustomFilesListView::OpenEntry(const TFileEntry& entry) {
  // Inside an archive folders are opened by their shown path, locally by native path; ZIP files
  // open in place only from a local folder, and other files are handed to the shell only when
  // ExecFile is set and the folder is local.
  if (entry.IsParent) {
    GoUp();
  } else if (entry.IsFolder) {
    if (driveType_ == dtZipFile)
      SetDirectory(entry.FullPath);
    else
      SetDirectoryNative(entry.NativePath);
  } else if (entry.TypeKey == ".ZIP" && driveType_ == dtLocalDrive) {
    OpenArchive(entry.NativePath);
  } else if (ExecFile && driveType_ == dtLocalDrive) {
    ShellOpen(entry.FullPath);
  }
}

bool TTavrinCustomFilesListView::OpenArchive(const QByteArray& nativePath) {
  QString error;
  std::shared_ptr<TZipArchive> archive = TZipArchive::Open(nativePath, &error);
  if (!archive) {
    ShowMessage(error, true);
    return false;
  }
  // The archive is opened before the current listing is stopped, so a failure leaves the list as
  // it was.
  StopListing();
  archive_ = archive;
  archivePath_ = QFile::decodeName(nativePath);
  inner_.clear();
  driveType_ = dtZipFile;
  mask_ = "*.*";
  RefreshListing();
  // The warning comes after the archive's top level is listed.
  if (archive->UnsafeEntryCount() > 0) ShowMessage(BrowserText::ArchiveUnsafeNames, false);
  return true;
}

void TTavrinCustomFilesListView::WatchDirectory() {
  // At most one folder is watched at a time.
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  if (driveType_ == dtLocalDrive && !directory_.isEmpty()) watcher_->addPath(QFile::decodeName(directory_));
}

void TTavrinCustomFilesListView::DirectoryVanished() {
  // The shown folder was removed: the nearest folder above that still exists is
  // shown instead.
  QByteArray folder = directory_;
  struct stat st {};
  // Example: "/a/b/c/" becomes "/a/b/", which is checked, then "/a/", and so on; the loop ends at
  // "/" since its size is 1.
  while (folder.size() > 1) {
    folder.chop(1);
    folder = folder.left(folder.lastIndexOf('/') + 1);
    if (stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode)) break;
  }
  if (folder.isEmpty()) folder = "/";
  SetDirectoryNative(folder);
}

bool TTavrinCustomFilesListView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      // Backspace goes up, Return opens only with a row selected, and Space toggles the focused
      // row's mark; all three are consumed even when they do nothing.
      case Qt::Key_Backspace: GoUp(); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (SelectedIndex() >= 0) DoubleClickFocused();
        return true;
      case Qt::Key_Space:
        if (FocusedIndex() >= 0) ToggleMark(FocusedIndex());
        return true;
      default: break;
    }
  } else if (event->type() == QEvent::ContextMenu && popupMenu_) {
    // PopupOpening is signalled before the menu appears at the event's position.
    emit PopupOpening();
    popupMenu_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
