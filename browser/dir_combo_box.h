// The directory combo box: the roots ("/", the home folder, the mounted volumes) and
// the current folder's path as an indented tree; choosing an item shows that folder
// in the linked file list.
//
// Items carry texts of the form level ":" path, with "T" in front of the current
// folder's item: "1:/", "1:/home/ann/", "2:/home/ann/pictures/" and so on. A path
// below a root continues that root's levels.
#pragma once

#include <QComboBox>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStringList>

class TTavrinCustomFilesListView;

class TTavrinDirComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TTavrinDirComboBox(QWidget* parent = nullptr);
  ~TTavrinDirComboBox() override;

  // The root that holds the current folder; setting it shows that root.
  QString Drive() const;
  void SetDrive(const QString& root);
  TTavrinCustomFilesListView* FileList() const { return fileList_; }
  void SetFileList(TTavrinCustomFilesListView* list);
  QString SelectedDir() const { return selectedDir_; }
  void SetSelectedDir(const QString& folder);
  QString CurrentDirectory() const { return currentDir_; }
  // Shows the folder as the current one (when it differs and is not empty).
  void ShowDirectory(const QString& folder);
  void RebuildItems();
  // The items' level texts, in order.
  QStringList ItemTexts() const;

  // "/", the home folder and the mounted volumes that are folders, in path order.
  static QStringList SystemRoots();
  // Replaces the roots (an empty list brings back the system's).
  void SetRoots(const QStringList& roots);
  QStringList Roots() const;

  // Runs the change handling for an item as if the user chose it.
  void ChooseItem(int index);
  void ListDestroyed(TTavrinCustomFilesListView* list);

  // How an item is drawn: its display name and icon, indented by level in the list.
  QString DisplayName(const QString& path) const;
  QIcon PathIcon(const QString& path, bool current) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool FolderExists(const QString& folder) const;
  QString RootOf(const QString& folder) const;

  QPointer<TTavrinCustomFilesListView> fileList_;
  QString selectedDir_;
  QString currentDir_;
  QStringList roots_;
  bool fixedRoots_ = false;
  mutable QHash<QString, QIcon> icons_;
};
