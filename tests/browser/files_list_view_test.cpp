// The file list and the directory combo box as a user drives them: setting folders,
// keys, marks, report columns and sorting, folders that vanish, and the combo box's
// levels and its link with the list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "browser_test_util.h"
#include "browser_texts.h"
#include "dir_combo_box.h"
#include "files_list_model.h"
#include "files_list_view.h"

namespace {

// The names in display order, including .. when it is shown.
QStringList Names(const TTavrinCustomFilesListView& list) {
  QStringList names;
  for (int i = 0; i < list.ItemCount(); ++i) names << list.EntryAt(i).Name;
  return names;
}

// Fixture: nested folders a/b/c, an empty folder, a 4x4 GIF, a 3000-byte text file and a dot file;
// the sort state shared by every list is reset around each test so that an order set in one test
// does not carry into the next.
class FilesList : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SharedSortState() = {};
    QDir(dir_.path()).mkpath("a/b/c");
    QDir(dir_.path()).mkpath("empty");
    WriteGif(Path("one.gif"), 4, 4);
    // 3000 bytes is the size read back later as 2kb in the report view.
    WriteFile(QFile::encodeName(Path("two.txt")), QByteArray(3000, 't'));
    // The expected listings below leave .dot out.
    WriteFile(QFile::encodeName(Path(".dot")), "hidden");
    list_.ShowsMessages = false;
    list_.resize(400, 300);
    list_.show();
  }
  void TearDown() override {
    SharedSortState() = {};
    // The byte-based removal also reaches the Latin-1 named folder that one test makes.
    RemoveTree(dir_.path());
  }
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }
  void Show(const QString& folder) {
    list_.SetDirectory(folder);
    ASSERT_TRUE(WaitForListing(list_));
  }
  // Gives -1 when the name is not listed.
  int Row(const QString& name) const { return int(Names(list_).indexOf(name)); }
  // Keys go to the view currently shown, which depends on the view style.
  void Key(Qt::Key key) { QTest::keyClick(list_.CurrentView(), key); }

  QTemporaryDir dir_;
  TTavrinFilesListView list_;
};

TEST_F(FilesList, SettingAFolderResetsMaskAndFilterAndReportsTheReload) {
  QSignalSpy changes(&list_, &TTavrinCustomFilesListView::DirChange);
  list_.SetMask("*.gif");
  list_.SetFileTypes(AllSearchFileTypes);
  // SetDirectory resets the mask to *.* and the file types to the default, so the mask and types
  // set just before are dropped.
  Show(dir_.path());
  EXPECT_EQ(list_.Directory(), dir_.path() + "/");
  EXPECT_EQ(list_.Mask(), "*.*");
  EXPECT_EQ(list_.FileTypes(), DefaultSearchFileTypes);
  // The .. entry comes first and the hidden dot file is not listed.
  EXPECT_EQ(Names(list_), (QStringList{"..", "a", "empty", "one.gif", "two.txt"}));
  EXPECT_EQ(changes.count(), 1);
  // After a reload the first row, .., is selected.
  EXPECT_EQ(list_.SelectedIndex(), 0);

  // A folder that does not exist changes nothing.
  list_.SetDirectory(Path("nowhere"));
  // A missing folder is turned down at once: no listing starts and no DirChange is sent.
  EXPECT_FALSE(list_.IsListing());
  EXPECT_EQ(list_.Directory(), dir_.path() + "/");
  EXPECT_EQ(changes.count(), 1);

  // A mask set afterwards applies on the next reload.
  list_.SetMask("*.txt");
  // RefreshListing keeps the mask, unlike SetDirectory; .. stays while the folders a and empty are
  // filtered out with the other files.
  list_.RefreshListing();
  ASSERT_TRUE(WaitForListing(list_));
  EXPECT_EQ(Names(list_), (QStringList{"..", "two.txt"}));
}

TEST_F(FilesList, KeysGoUpEnterFoldersAndMark) {
  Show(Path("a"));
  list_.SelectIndex(Row("b"));
  // Return on a folder enters it; each Backspace goes up one level, so two of them take a/b/ back
  // to the root.
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitForListing(list_));
  EXPECT_EQ(list_.Directory(), Path("a/b/"));
  Key(Qt::Key_Backspace);
  ASSERT_TRUE(WaitForListing(list_));
  Key(Qt::Key_Backspace);
  ASSERT_TRUE(WaitForListing(list_));
  EXPECT_EQ(list_.Directory(), dir_.path() + "/");

  const int row = Row("one.gif");
  list_.SelectIndex(row);
  const QModelIndex index = list_.Model().index(row, 0);
  const QColor normal = index.data(Qt::ForegroundRole).value<QColor>();
  // Space toggles the mark on the selected entry and paints it red; a second Space brings back the
  // earlier colour.
  Key(Qt::Key_Space);
  EXPECT_TRUE(list_.EntryAt(row).Marked);
  EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  Key(Qt::Key_Space);
  EXPECT_FALSE(list_.EntryAt(row).Marked);
  EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), normal);

  // Backspace at "/" reloads "/".
  Show("/");
  // The filesystem root has no parent, so Backspace reloads the same folder and no .. entry is
  // listed.
  Key(Qt::Key_Backspace);
  ASSERT_TRUE(WaitForListing(list_));
  EXPECT_EQ(list_.Directory(), "/");
  EXPECT_FALSE(Names(list_).contains(".."));
}

TEST_F(FilesList, ReportColumnsAndSortingByClickedHeader) {
  Show(dir_.path());
  list_.SetViewStyle(vsReport);
  auto* report = qobject_cast<QTreeView*>(list_.CurrentView());
  ASSERT_NE(report, nullptr);
  QStringList captions;
  // The model's five columns are the name, size in kilobytes, type, modified time and attributes.
  for (int c = 0; c < TFilesListModel::ColumnCount; ++c)
    captions << list_.Model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  EXPECT_EQ(captions, (QStringList{"Name", "Size (kb)", "Type", "Modified", "Attr"}));
  EXPECT_EQ(report->header()->sectionSize(0), 140);
  const int gif = Row("one.gif");
  EXPECT_EQ(list_.Model().index(gif, 2).data().toString(), list_.Model().TypeName(list_.EntryAt(gif)));
  // 3000 bytes show as 2kb, and the plain file's attribute text is A.
  EXPECT_EQ(list_.Model().index(Row("two.txt"), 1).data().toString(), "2kb");
  EXPECT_EQ(list_.Model().index(Row("two.txt"), 4).data().toString(), "A");

  list_.SelectIndex(Row("two.txt"));
  // The click lands 5 pixels inside the size column's header, which sorts by size ascending on the
  // first click.
  QTest::mouseClick(report->header()->viewport(), Qt::LeftButton, {},
                    QPoint(report->header()->sectionViewportPosition(1) + 5, 5));
  EXPECT_EQ(SharedSortState().Column, 1);
  EXPECT_FALSE(SharedSortState().Descending);
  // Only the rows after .., a and empty are checked, where the files go by size: the small GIF
  // before the 3000-byte text.
  EXPECT_EQ(Names(list_).mid(3), (QStringList{"one.gif", "two.txt"}));
  // Sorting the same column again flips it to descending; .. stays first while the rest reverse.
  list_.SortByColumn(1);
  EXPECT_TRUE(SharedSortState().Descending);
  EXPECT_EQ(Names(list_), (QStringList{"..", "two.txt", "one.gif", "empty", "a"}));
  // The selection stays on its entry while rows move.
  EXPECT_EQ(list_.EntryAt(list_.SelectedIndex()).Name, "two.txt");
}

TEST_F(FilesList, VanishedFoldersGiveDiskErrorOrTheFolderAbove) {
  QSignalSpy messages(&list_, &TTavrinCustomFilesListView::MessageShown);
  QSignalSpy changes(&list_, &TTavrinCustomFilesListView::DirChange);
  Show(Path("empty"));
  // The folder is removed while shown, so the next refresh fails to read it.
  ASSERT_TRUE(QDir(Path("empty")).removeRecursively());
  list_.ShowsMessages = true;
  QString text;
  AcceptNextMessage(&text);
  // With messages on, the failed read shows a modal box, answered by the timer queued above.
  list_.RefreshListing();
  ASSERT_TRUE(WaitForListing(list_));
  // The text is set from the timer once the box is up, which can be after the listing has ended.
  ASSERT_TRUE(WaitUntil([&] { return !text.isEmpty(); }));
  EXPECT_EQ(text, BrowserText::DiskError);
  EXPECT_EQ(messages.count(), 1);
  EXPECT_EQ(changes.count(), 2);  // also after a failed read
  EXPECT_EQ(list_.ItemCount(), 0);

  // A shown folder removed behind the list's back: the nearest folder above.
  list_.ShowsMessages = false;
  Show(Path("a/b/c"));
  // Removing a/b takes c with it; the list notices without a refresh and falls back to a/, the
  // nearest folder that still exists, which lists only ..
  ASSERT_TRUE(QDir(Path("a/b")).removeRecursively());
  ASSERT_TRUE(WaitUntil([&] { return list_.Directory() == Path("a/") && !list_.IsListing(); }));
  EXPECT_EQ(Names(list_), QStringList{".."});
}

TEST_F(FilesList, FolderNamedInLatin1IsEnteredByItsBytes) {
  // A folder name whose bytes are Latin-1 and not valid UTF-8, made with mkdir on the raw bytes.
  const QByteArray folder = QFile::encodeName(dir_.path()) + "/d\xe9j\xe0";
  ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
  WriteFile(folder + "/inside.gif", GifBytes(2, 2));
  Show(dir_.path());
  int row = -1;
  // The entry is found by its native bytes, since its display name does not turn back into the
  // same bytes.
  for (int i = 0; i < list_.ItemCount(); ++i)
    if (list_.EntryAt(i).NativePath == folder) row = i;
  ASSERT_GE(row, 0);
  list_.SelectIndex(row);
  list_.DoubleClickFocused();
  ASSERT_TRUE(WaitForListing(list_));
  EXPECT_EQ(Names(list_), (QStringList{"..", "inside.gif"}));
  QString error;
  // SourceAt(1) is the entry after ..; reading up to 1 MiB must give exactly the written GIF
  // bytes.
  EXPECT_EQ(list_.SourceAt(1).Read(1 << 20, &error), GifBytes(2, 2)) << error.toStdString();
}

TEST_F(FilesList, ComboBoxLevelsFollowTheListAndDriveIt) {
  TTavrinDirComboBox combo;
  const QString root = dir_.path() + "/";
  // /zz-after/ does not exist; it is kept as a root to test a level whose folder is gone.
  combo.SetRoots({"/", root, "/zz-after/"});
  combo.SetFileList(&list_);
  Show(Path("a/b/c"));
  EXPECT_EQ(combo.CurrentDirectory(), Path("a/b/c/"));
  // Each item text is its indent level and path, with T marking the current item; the shown
  // folder's parents sit under its root at levels 2 and 3, while the other roots stay at level 1.
  EXPECT_EQ(combo.ItemTexts(), (QStringList{"1:/", "1:" + root, "2:" + root + "a/", "3:" + root + "a/b/",
                                            "T4:" + root + "a/b/c/", "1:/zz-after/"}));
  EXPECT_EQ(combo.currentIndex(), 4);
  // Drive is the root that holds the current folder.
  EXPECT_EQ(combo.Drive(), root);

  // Choosing a level shows it in the list.
  combo.ChooseItem(2);
  // Choosing level 2 lists a/ and drops the deeper levels that no longer lie on the path.
  ASSERT_TRUE(WaitForListing(list_));
  EXPECT_EQ(list_.Directory(), Path("a/"));
  EXPECT_EQ(combo.ItemTexts(), (QStringList{"1:/", "1:" + root, "T2:" + root + "a/", "1:/zz-after/"}));

  // At a root the root itself is the current item.
  Show(dir_.path());
  EXPECT_EQ(combo.ItemTexts(), (QStringList{"1:/", "T1:" + root, "1:/zz-after/"}));

  // A level whose folder is gone says so and keeps the current folder.
  QString text;
  AcceptNextMessage(&text);
  // Index 2 is now /zz-after/; choosing it shows a modal whose text is the path followed by the
  // inaccessible message, and the list stays where it was.
  combo.ChooseItem(2);
  EXPECT_EQ(text, "/zz-after/" + QString(BrowserText::Inaccessible));
  EXPECT_EQ(list_.Directory(), root);
  EXPECT_EQ(combo.ItemTexts(), (QStringList{"1:/", "T1:" + root, "1:/zz-after/"}));
}

}  // namespace
