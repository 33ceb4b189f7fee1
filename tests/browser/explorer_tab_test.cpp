// The explorer panel on its own: the preview and its size readout, the popup menu's
// commands, the double click with and without a document, the query dialog, and what
// each command hands to its host.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "browser_test_util.h"
#include "browser_texts.h"
#include "dir_combo_box.h"
#include "explorer_tab.h"
#include "files_list_view.h"

// Registers the picture type with QVariant so that QSignalSpy rows can be read back with
// value<TExplorerPicture>().
Q_DECLARE_METATYPE(TExplorerPicture)

namespace {

// Fixture: a subfolder, a three-frame 32x20 GIF, a 7x9 PNG, a file with an .avi name holding only
// a RIFF header, and a file with a GIF signature but no valid content.
class Explorer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkdir("folder");
    WriteGif(Path("anim.gif"), 32, 20, 3);
    WritePng(Path("still.png"), 7, 9);
    WriteFile(QFile::encodeName(Path("movie.avi")), "RIFF");
    WriteFile(QFile::encodeName(Path("broken.gif")), "GIF89a not really");
    // The callback reads the member at call time, so each case can flip documentOpen_ without
    // rebuilding the tab.
    tab_.DocumentOpen = [this] { return documentOpen_; };
    tab_.FilesListView->ShowsMessages = false;
    // The temporary folder is given as a root of its own beside /.
    tab_.ShellComboBox1->SetRoots({"/", dir_.path()});
    tab_.FilesListView->SetDirectory(dir_.path());
    ASSERT_TRUE(WaitForListing(*tab_.FilesListView));
    tab_.resize(500, 400);
    tab_.show();
  }
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }
  // Selecting an entry starts its preview; waiting until it is done makes the size readout and the
  // preview's visibility ready to check.
  void Select(const QString& name) {
    TTavrinCustomFilesListView& list = *tab_.FilesListView;
    for (int i = 0; i < list.ItemCount(); ++i)
      if (list.EntryAt(i).Name == name) {
        list.SelectIndex(i);
        ASSERT_TRUE(WaitUntil([&] { return !tab_.PreviewPending(); }));
        return;
      }
    FAIL() << "no entry " << name.toStdString();
  }
  // The first status panel holds the preview's size readout in the form WIDTHxHEIGHT.
  QString SizeReadout() const { return tab_.StatusPanels[0]->text(); }

  QTemporaryDir dir_;
  TExplorerTab tab_;
  bool documentOpen_ = false;
};

TEST_F(Explorer, PreviewShowsPicturesAndItsSizeOnly) {
  struct Case {
    const char* name;
    bool shown;
    const char* readout;  // "" when cleared; "*" for any error text
  } cases[] = {
      {"anim.gif", true, "32x20"}, {"folder", false, ""},   {"still.png", true, "7x9"},
      {"movie.avi", false, ""},    {"broken.gif", false, "*"}, {"..", false, ""},
  };
  // The cases run in order on one tab, so each also checks that the previous preview is cleared or
  // replaced: only the two real pictures are shown, the broken GIF leaves an error text, and a
  // folder, .. or a non-picture empties the readout.
  for (const Case& c : cases) {
    Select(c.name);
    EXPECT_EQ(tab_.ExplorerPreviewImage->isVisibleTo(tab_.ExplorerPreviewScrollBox), c.shown) << c.name;
    if (QString(c.readout) == "*")
      EXPECT_FALSE(SizeReadout().isEmpty()) << c.name;
    else
      EXPECT_EQ(SizeReadout(), c.readout) << c.name;
    if (c.shown) {
      // The image widget takes the picture's own size: for anim.gif the readout 32x20 splits into
      // 32 and 20.
      EXPECT_EQ(tab_.ExplorerPreviewImage->size(), QSize(SizeReadout().section('x', 0, 0).toInt(),
                                                                      SizeReadout().section('x', 1).toInt()));
    }
  }
  // The call returns the heading for the options panel and shows the preview box only when the
  // Explorer page is active.
  EXPECT_EQ(tab_.ClientPageControlChange(true), BrowserText::ImagePreviewHeading);
  EXPECT_TRUE(tab_.ExplorerPreviewScrollBox->isVisible());
  EXPECT_EQ(tab_.ClientPageControlChange(false), BrowserText::CommentsHeading);
  EXPECT_FALSE(tab_.ExplorerPreviewScrollBox->isVisible());
}

TEST_F(Explorer, PopupOffersWhatTheSelectionAndDocumentAllow) {
  struct Case {
    const char* name;
    bool document;
    bool open, others;
  } cases[] = {{"anim.gif", false, true, false},
               {"anim.gif", true, true, true},
               {"movie.avi", true, false, false},
               {"folder", true, false, false}};
  // Open needs only a picture; import, insert and add also need a document; a non-picture or a
  // folder enables none of them.
  for (const Case& c : cases) {
    documentOpen_ = c.document;
    Select(c.name);
    // The popup handler is what updates the actions' enabled states, so it runs before each check.
    tab_.ExplorerPopupActionPopup();
    EXPECT_EQ(tab_.ExplorerOpenAction->isEnabled(), c.open) << c.name << c.document;
    for (QAction* action : {tab_.ExplorerImportAction, tab_.ExplorerInsertAction, tab_.ExplorerAddAction})
      EXPECT_EQ(action->isEnabled(), c.others) << c.name << c.document << action->text().toStdString();
  }
  QStringList captions;
  // The menu holds exactly these four actions, in this order.
  for (QAction* action : tab_.pabExplorer->actions()) captions << action->text();
  EXPECT_EQ(captions, (QStringList{"Open selected file", "Import from selected file", "Insert to current position",
                                   "Add to the end project"}));
}

TEST_F(Explorer, DoubleClickOpensAtOnceOrAsksAndKeepsTheChoice) {
  QSignalSpy opened(&tab_, &TExplorerTab::OpenRequested);
  QSignalSpy added(&tab_, &TExplorerTab::AddRequested);
  QSignalSpy inserted(&tab_, &TExplorerTab::InsertRequested);
  Select("anim.gif");
  tab_.FilesListView->DoubleClickFocused();  // no document: no question
  ASSERT_EQ(opened.count(), 1);
  // Each emitted signal carries one TExplorerPicture whose Path is the file's absolute path.
  EXPECT_EQ(opened[0][0].value<TExplorerPicture>().Path, Path("anim.gif"));

  documentOpen_ = true;
  // The answer is queued before the double click because the dialog's exec blocks until the timer
  // handler closes it.
  AnswerNextModal("TExplorerQueryForm", [](QWidget* modal) {
    auto* form = static_cast<TExplorerQueryForm*>(modal);
    EXPECT_EQ(form->windowTitle(), "What i'm must to do?");
    // Open is the preselected choice the first time the query appears.
    EXPECT_TRUE(form->OpenButton->isChecked());
    form->AddButton->setChecked(true);
    form->reject();  // Cancel does nothing
  });
  tab_.FilesListView->DoubleClickFocused();
  // The sum stays at 1 from the first open: rejecting after choosing Add emitted nothing.
  EXPECT_EQ(opened.count() + added.count(), 1);

  AnswerNextModal("TExplorerQueryForm", [](QWidget* modal) {
    auto* form = static_cast<TExplorerQueryForm*>(modal);
    EXPECT_TRUE(form->AddButton->isChecked());  // kept from last time
    form->accept();
  });
  tab_.FilesListView->DoubleClickFocused();
  ASSERT_EQ(added.count(), 1);
  EXPECT_EQ(added[0][0].value<TExplorerPicture>().Path, Path("anim.gif"));
  // Accepting with Add emits only AddRequested and no insert.
  EXPECT_EQ(inserted.count(), 0);

  // Folders are the list's own business: no question, no command.
  Select("folder");
  tab_.FilesListView->DoubleClickFocused();
  ASSERT_TRUE(WaitForListing(*tab_.FilesListView));
  // Directories are reported with a trailing slash.
  EXPECT_EQ(tab_.FilesListView->Directory(), Path("folder/"));
  // Still two commands in all: the double click on a folder emitted nothing.
  EXPECT_EQ(opened.count() + added.count(), 2);
}

TEST_F(Explorer, CommandsRefuseNonPicturesAndCarryArchiveBytes) {
  QSignalSpy imported(&tab_, &TExplorerTab::ImportRequested);
  Select("movie.avi");
  QString text;
  // The answer is queued first because the refusal shows a modal box inside the import call.
  AcceptNextMessage(&text);
  tab_.ExplorerImportActionExecute();
  EXPECT_EQ(text, BrowserText::NotImage);
  EXPECT_EQ(imported.count(), 0);

  const QString zip = Path("pack.zip");
  // The external zip tool packs still.png into pack.zip; a nonzero exit status fails the test.
  const QString command = QString("cd '%1' && '%2' -q pack.zip still.png").arg(dir_.path(), REELCRAFT_ZIP_TOOL);
  ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0);
  // Opening the archive lists its entries in place of the folder, so still.png is then selected
  // from inside the zip.
  ASSERT_TRUE(tab_.FilesListView->OpenArchive(QFile::encodeName(zip)));
  Select("still.png");
  EXPECT_EQ(SizeReadout(), "7x9");
  tab_.ExplorerImportActionExecute();
  ASSERT_EQ(imported.count(), 1);
  const TExplorerPicture picture = imported[0][0].value<TExplorerPicture>();
  // An archive entry has no file of its own, so the picture carries the entry's bytes, which must
  // equal the packed file's.
  EXPECT_TRUE(picture.InMemory());
  EXPECT_EQ(picture.Name, "still.png");
  QFile original(Path("still.png"));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(picture.Data, original.readAll());
}

}  // namespace
