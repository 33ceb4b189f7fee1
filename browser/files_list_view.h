// The file list: one folder's entries (or one level of a ZIP archive) in list, icon
// or report view, read on a worker thread and shown as the rows arrive, with the
// keys, double click and marks of a file browser. Linked to a TTavrinDirComboBox.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "folder_listing.h"

class QAbstractItemView;
class QFileSystemWatcher;
class QListView;
class QMenu;
class QStackedLayout;
class QTreeView;
class TDirComboLink;
class TFilesListModel;
class TTavrinDirComboBox;
class TZipArchive;
class TUiChannel;

enum TDriveType { dtLocalDrive, dtZipFile };
enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// Where an entry's bytes come from, usable on any thread: a local file, or an entry
// of an open archive.
struct TFileSource {
  QString Name;           // the entry's display name
  QString Path;           // the full path as shown
  QByteArray NativePath;  // a local file's path as the file system spells it
  std::shared_ptr<TZipArchive> Archive;
  QString InnerPath;      // the entry's path inside the archive
  bool IsValid() const { return !NativePath.isEmpty() || Archive; }
  bool InArchive() const { return bool(Archive); }
  // True when Path alone leads back to the file (a local file with a name Qt can
  // spell); otherwise the bytes must travel instead of the path.
  bool PathIsExact() const;
  // The bytes, at most maxBytes; empty with the reason in error on failure.
  QByteArray Read(qint64 maxBytes, QString* error) const;
  // The first bytes, at most `count`; empty with the reason in error on failure.
  QByteArray ReadStart(qint64 count, QString* error) const;
};

class TTavrinCustomFilesListView : public QWidget {
  Q_OBJECT
public:
  explicit TTavrinCustomFilesListView(QWidget* parent = nullptr);
  ~TTavrinCustomFilesListView() override;

  TDriveType DriveType() const { return driveType_; }
  QString Mask() const { return mask_; }
  void SetMask(const QString& mask) { mask_ = mask; }
  TSearchFileTypes FileTypes() const { return fileTypes_; }
  void SetFileTypes(TSearchFileTypes types) { fileTypes_ = types; }
  // The current folder with a trailing slash; inside an archive, the archive's path
  // followed by the folder inside it.
  QString Directory() const;
  // Shows the folder when it exists (or, inside the open archive, when the archive
  // holds it), resetting the mask to "*.*" and leaving hidden entries out. A path
  // outside the open archive leaves it.
  void SetDirectory(const QString& path);
  void SetDirectoryNative(const QByteArray& nativePath);
  // True when SetDirectory would show the path.
  bool CanShowDirectory(const QString& path) const;

  bool ExecFile = false;
  // Error boxes ("Disk error", archive problems); every message is also signalled.
  bool ShowsMessages = true;

  void RefreshListing();
  void GoUp();
  QString FilePathAt(int index) const;
  TFileSource SourceAt(int index) const;
  void ToggleMark(int index);
  // Opens a ZIP file in place and lists its top level; false (with a message) when
  // it cannot be read.
  bool OpenArchive(const QByteArray& nativePath);

  int ItemCount() const;
  const TFileEntry& EntryAt(int index) const;
  // -1 when nothing is selected.
  int SelectedIndex() const;
  int FocusedIndex() const;
  void SelectIndex(int index);
  // True while a folder is still being read.
  bool IsListing() const;

  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle style);
  // Clicking a report column sorts by it; the same column again reverses the order.
  void SortByColumn(int column);
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
  QAbstractItemView* CurrentView() const;
  TFilesListModel& Model() const { return *model_; }

  // Kept by the combo box that drives this list.
  void SetDirComboBox(TTavrinDirComboBox* comboBox);
  TTavrinDirComboBox* DirComboBox() const;

  // The double click as the user gives it: the host's handler, then the list's own.
  void DoubleClickFocused();

signals:
  // After every reload of the listing, also when reading failed.
  void DirChange();
  void Change();
  void DblClick();
  void PopupOpening();
  void MessageShown(const QString& text);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ReadDirectory();
  void ReceiveBatch(std::vector<TFileEntry>&& batch);
  void FinishListing(bool ok);
  void StopListing();
  void ShowMessage(const QString& text, bool error);
  void OpenEntry(const TFileEntry& entry);
  void WatchDirectory();
  void DirectoryVanished();

  TDriveType driveType_ = dtLocalDrive;
  QString mask_;
  TSearchFileTypes fileTypes_ = AllSearchFileTypes;
  QByteArray directory_;  // native, with a trailing slash
  std::shared_ptr<TZipArchive> archive_;
  QString archivePath_;   // the archive file's path
  QString inner_;         // folder inside the archive, "" at its top
  TViewStyle viewStyle_ = vsIcon;

  TFilesListModel* model_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QListView* listView_ = nullptr;
  QTreeView* reportView_ = nullptr;
  QMenu* popupMenu_ = nullptr;
  QPointer<TTavrinDirComboBox> comboBox_;
  QFileSystemWatcher* watcher_ = nullptr;
  std::shared_ptr<TUiChannel> channel_;
  bool selectingItself_ = false;
  bool userSelected_ = false;
  friend class TUiChannel;
};

class TTavrinFilesListView : public TTavrinCustomFilesListView {
  Q_OBJECT
public:
  using TTavrinCustomFilesListView::TTavrinCustomFilesListView;
  bool ReadOnly = false;
};
