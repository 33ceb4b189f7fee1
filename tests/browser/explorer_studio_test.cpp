// The Explorer tab inside the studio: opening, adding, inserting and importing
// pictures as a user does (double click, query dialog, popup commands), checked
// through the GIF the studio saves; and a picture opened from inside an archive.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

#include "browser_test_util.h"
#include "explorer_panel.h"
#include "explorer_tab.h"
#include "files_list_view.h"
#include "gif_document.h"
#include "gif_frame.h"
#include "option_panel.h"
#include "program_folder.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "studio_actions.h"
#include "studio_program.h"

namespace {

class ExplorerInStudio : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetProgramFolder(dir_.path());
    TSettingsStore::SetUserFolder(dir_.path() + "/config");
    WriteGif(Path("three.gif"), 8, 6, 3);
    WritePng(Path("small.png"), 5, 4);
    WritePng(Path("wide.png"), 6, 3);
    program_ = std::make_unique<TStudioProgram>();
    program_->Show();
    Tab().FilesListView->ShowsMessages = false;
    Tab().FilesListView->SetDirectory(dir_.path());
    ASSERT_TRUE(WaitForListing(*Tab().FilesListView));
  }
  void TearDown() override {
    Form().Session().SetModified(false);  // no question on the way out
    program_.reset();
  }
  TReelcraftForm& Form() { return program_->MainForm(); }
  TExplorerTab& Tab() { return *Form().ExplorerPanel().Tab(); }
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }
  void Select(const QString& name) {
    TTavrinCustomFilesListView& list = *Tab().FilesListView;
    for (int i = 0; i < list.ItemCount(); ++i)
      if (list.EntryAt(i).Name == name) return list.SelectIndex(i);
    FAIL() << "no entry " << name.toStdString();
  }
  // The frames of a saved file: size and the colour of the top-left pixel.
  struct TFrameLook {
    int Width, Height;
    TRGB Corner;
  };
  static std::vector<TFrameLook> Frames(const QString& path) {
    TGifDocument saved;
    saved.LoadFromFile(QFile::encodeName(path).toStdString());
    std::vector<TFrameLook> looks;
    for (int i = 0; i < saved.FrameItems().ItemCount(); ++i) {
      TGifFrame& frame = *saved.FrameItems().FrameAt(i);
      looks.push_back({frame.FrameWidth(), frame.FrameHeight(), frame.FrameBitmap()->ColorAt(0, 0)});
    }
    return looks;
  }

  QTemporaryDir dir_;
  std::unique_ptr<TStudioProgram> program_;
};

TEST_F(ExplorerInStudio, OpenAddInsertImportAndSave) {
  auto* pages = Form().findChild<QTabWidget*>("ClientPageControl");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->tabText(2), "Explorer");
  EXPECT_EQ(pages->widget(2), &Tab());
  pages->setCurrentIndex(2);
  EXPECT_EQ(Form().OptionPanel().CommentLabel->text(), "Image Preview");
  EXPECT_TRUE(Tab().ExplorerPreviewScrollBox->isVisible());

  // No document: a double click opens the picture at once.
  Select("three.gif");
  Tab().FilesListView->DoubleClickFocused();
  ASSERT_TRUE(Form().Document);
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 3);
  EXPECT_EQ(Form().CurrentFileName, Path("three.gif"));
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(Form().OptionPanel().CommentLabel->text(), "Comments");
  EXPECT_FALSE(Tab().ExplorerPreviewScrollBox->isVisible());

  // With a document the double click asks; "Add to the end project" appends the
  // file's three frames in their order.
  pages->setCurrentIndex(2);
  AnswerNextModal("TExplorerQueryForm", [](QWidget* modal) {
    static_cast<TExplorerQueryForm*>(modal)->AddButton->setChecked(true);
    static_cast<TExplorerQueryForm*>(modal)->accept();
  });
  Tab().FilesListView->DoubleClickFocused();
  ASSERT_EQ(Form().Document->FrameItems().ItemCount(), 6);
  EXPECT_EQ(Form().SelectedFrame, 3);

  // The popup's commands: insert before frame 2, import into frame 7.
  Form().Session().SelectFrame(1);
  Select("small.png");
  Tab().ExplorerPopupActionPopup();
  ASSERT_TRUE(Tab().ExplorerInsertAction->isEnabled());
  Tab().ExplorerInsertAction->trigger();
  ASSERT_EQ(Form().Document->FrameItems().ItemCount(), 7);
  Form().Session().SelectFrame(6);
  Select("wide.png");
  Tab().ExplorerImportAction->trigger();
  ASSERT_EQ(Form().Document->FrameItems().ItemCount(), 7);
  EXPECT_TRUE(Form().IsModified());

  const QString saved = Path("saved.gif");
  Form().CurrentFileName = saved;
  Form().Actions()["SaveAction"]->trigger();
  ASSERT_FALSE(Form().IsModified());
  const std::vector<TFrameLook> frames = Frames(saved);
  ASSERT_EQ(frames.size(), 7u);
  const int sizes[7][2] = {{8, 6}, {5, 4}, {8, 6}, {8, 6}, {8, 6}, {8, 6}, {6, 3}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(frames[size_t(i)].Width, sizes[i][0]) << "frame " << i + 1;
    EXPECT_EQ(frames[size_t(i)].Height, sizes[i][1]) << "frame " << i + 1;
  }
  // Frames 4 and 5 are the file's first two frames again, in their order.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(frames[size_t(4 + i)].Corner, frames[size_t(i == 0 ? 0 : 2)].Corner) << "frame " << 5 + i;
  }
  EXPECT_NE(frames[0].Corner, frames[2].Corner);
}

TEST_F(ExplorerInStudio, PicturesInsideAnArchiveOpenAndImport) {
  const QString command =
      QString("cd '%1' && '%2' -q pack.zip three.gif small.png").arg(dir_.path(), REELCRAFT_ZIP_TOOL);
  ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0);
  ASSERT_TRUE(Tab().FilesListView->OpenArchive(QFile::encodeName(Path("pack.zip"))));
  Select("three.gif");
  Tab().ExplorerOpenAction->trigger();
  ASSERT_TRUE(Form().Document);
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 3);
  EXPECT_TRUE(Form().CurrentFileName.isEmpty());
  EXPECT_TRUE(Form().IsModified());
  EXPECT_EQ(Form().windowTitle(), "Tavrin Reelcraft: three.gif");

  // An entry imported into frame 2 arrives by its bytes; nothing of it stays behind.
  const QStringList leftovers = QDir::temp().entryList({"reelcraft-*"});
  Form().Session().SelectFrame(1);
  Select("small.png");
  Tab().ExplorerImportAction->trigger();
  ASSERT_EQ(Form().Document->FrameItems().ItemCount(), 3);
  EXPECT_EQ(Form().Document->FrameItems().FrameAt(1)->FrameWidth(), 5);
  EXPECT_EQ(Form().Document->FrameItems().FrameAt(1)->FrameHeight(), 4);
  EXPECT_EQ(QDir::temp().entryList({"reelcraft-*"}), leftovers);
}

}  // namespace
