// What the window promises a user: a choice made in a dialog reaches the saved file
// whatever comes after, saving keeps the file's screen, an open or an import that
// fails changes nothing, and the window never shows a document that is not there.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextBrowser>

#include "dialogs_test_util.h"
#include "explorer_panel.h"
#include "frame_view.h"
#include "gif_color_map.h"
#include "gif_frame.h"
#include "magic_optimize_form.h"
#include "modal_answer.h"
#include "new_gif_form.h"
#include "option_panel.h"
#include "optimize_global_form.h"
#include "page_window.h"
#include "play_options_panel.h"
#include "recent_files.h"
#include "reduce_colors_form.h"
#include "shell.h"
#include "studio_dialogs.h"
#include "small_forms.h"

using namespace dialogs_test;

namespace {

class DocumentSafety : public DialogsWindow {
protected:
  QString Make(const QString& name, const QStringList& arguments) {
    const QString path = Path(name);
    EXPECT_TRUE(RunTool("/usr/bin/convert", arguments + QStringList{path}));
    return path;
  }
  // Three 60 x 40 frames of different gradients: each has a colour map of its own.
  QString MakeGradients(const QString& name) {
    return Make(name, {"-size", "60x40", "gradient:red-blue", "gradient:green-yellow", "gradient:black-orange",
                       "-set", "delay", "10", "-loop", "0"});
  }
  QString WriteBytes(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  // Runs a command whose message boxes are answered: "No" to a question that has
  // it (the save question), OK to the others; another modal window is given to
  // `dialog`. The first box's text with an OK button, empty when none came.
  QString ErrorOf(const std::function<void()>& command, const std::function<void(QWidget*)>& dialog = {}) {
    QStringList boxes;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&boxes, &dialog] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) {
        if (dialog) dialog(modal);
        return;
      }
      if (QAbstractButton* no = box->button(QMessageBox::No)) {
        no->click();
      } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        boxes << box->text();
        ok->click();
      }
    });
    poll.start(10);
    command();
    return boxes.isEmpty() ? QString() : boxes.first();
  }
  // The file typed into a file dialog's name box, and the dialog closed with OK as it
  // stands (its own check of the name may still wait for the folder's listing).
  static void ChooseInDialog(QWidget* modal, const QString& path) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QFileInfo(path).absolutePath());
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QFileInfo(path).fileName());
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
  }
  // The recent-file entries that name a file.
  QStringList Remembered() {
    QStringList paths = Form().RecentFiles().Paths();
    paths.removeAll(QString());
    return paths;
  }
  QString StatusPanel(int i) const { return const_cast<DocumentSafety*>(this)->Form().StatusText(i); }
};

// "One palette" and the compaction of the global map shape only the saved file; a
// later edit (which makes the shown copy again from the document) keeps them.
TEST_F(DocumentSafety, OutputChoicesReachTheSavedFileAfterLaterEdits) {
  struct Case {
    const char* name;
    std::function<QString()> make;
    std::function<void()> choose;
    // What the saved file shows of the choice.
    std::function<int(TGifDocument&)> measure;
  };
  auto localMaps = [](TGifDocument& saved) {
    int maps = 0;
    for (const auto& frame : saved.FrameItems()) maps += frame->OwnColorMap().ColorCount() > 0;
    return maps;
  };
  const Case cases[] = {
      {"One palette", [this] { return MakeGradients("gradients.gif"); },
       [this] {
         AnswerDialog<TReduceColorsForm>([](TReduceColorsForm* dialog) {
           dialog->findChild<QRadioButton*>("OnePallButton")->click();
           dialog->findChild<QAbstractButton*>("OptimizeBtn")->click();
         });
         Trigger("ReduceColorsAction");
       },
       localMaps},
      {"Compacted global map",
       [this] {
         // Near greys that the merge makes one, leaving unused entries behind.
         QStringList arguments;
         for (int f = 0; f < 3; ++f)
           arguments << "(" << "-size" << "20x24" << "xc:rgb(200,0,0)" << "-size" << "20x24"
                     << (f % 2 ? "xc:rgb(112,106,100)" : "xc:rgb(92,100,110)") << "-size" << "20x24"
                     << "xc:rgb(100,100,100)" << "+append" << ")";
         return Make("greys.gif", arguments << "-set" << "delay" << "10");
       },
       [this] {
         Trigger("OnePaletteAction");
         AnswerDialog<TOptimizeGlobalForm>(
             [](TOptimizeGlobalForm* dialog) {
               dialog->OptimizeTrackBar->setValue(15);
               dialog->findChild<QAbstractButton*>("OptimizeBtn")->click();
             },
             nullptr, [](TOptimizeGlobalForm* dialog) { return dialog->AfterLabel->text() != "0"; });
         Trigger("OptimizeGlobalColorsAction");
       },
       [](TGifDocument& saved) { return saved.ScreenColorMap().ColorCount(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.make());
    c.choose();
    Save();
    TGifDocument chosen;
    chosen.LoadFromFile(Form().CurrentFileName.toStdString());
    const int expected = c.measure(chosen);

    Trigger("NextFrameAction");
    Trigger("MoveDownAction");
    Trigger("MoveUpAction");
    Save();
    TGifDocument saved;
    saved.LoadFromFile(Form().CurrentFileName.toStdString());
    EXPECT_EQ(c.measure(saved), expected) << "the choice was lost by the moves";
    Form().Session().SetModified(false);
  }
}

// Saving keeps the logical screen the file (or GIF properties) set; it grows only to
// hold a frame that reaches past it.
TEST_F(DocumentSafety, SaveKeepsTheScreenAndGrowsItOnlyForAFrameBeyondIt) {
  const QString path = Make("screen.gif", {"-size", "100x80", "xc:red", "-repage", "200x150+20+20", "(", "-size",
                                           "100x80", "xc:blue", "-repage", "200x150+20+20", ")", "-set", "dispose",
                                           "none"});
  Open(path);
  Save();
  TGifDocument saved;
  saved.LoadFromFile(path.toStdString());
  EXPECT_EQ(saved.Width(), 200);
  EXPECT_EQ(saved.Height(), 150);
  EXPECT_EQ(saved.FrameItems().FrameAt(0)->FrameLeft(), 20);

  // Frame 1 moved to x 150: its right edge is at 250.
  TOptionPanel& grid = Form().OptionPanel();
  grid.OptionGrid->item(RowLeft - 1, 1)->setText("150");
  grid.ApplyButton->click();
  Save();
  saved.LoadFromFile(path.toStdString());
  EXPECT_EQ(saved.Width(), 250);
  EXPECT_EQ(saved.Height(), 150);
}

// Every way of replacing the open animation that fails leaves it as it was: its
// frames, its title and file name, the selected frame, the commands.
TEST_F(DocumentSafety, AFailedOpenLeavesTheOpenAnimationAsItWas) {
  const QString good = MakeGradients("good.gif");
  const QString damagedGif = WriteBytes("damaged.gif", QByteArray("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13));
  const QString damagedAvi = WriteBytes("video.avi", QByteArray("RIFF\x10\x00\x00\x00" "AVI LIST", 16));
  const QString damagedBmp = WriteBytes("damaged.bmp", QByteArray("BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"
                                                                  "\x28\x00\x00\x00\xff\xff\xff\x7f",
                                                                  22));
  struct Case {
    const char* name;
    std::function<void()> replace;
    std::function<void(QWidget*)> dialog;  // answers the command's dialog
    const char* errorStart;                // the error box begins so; none expected when null
  };
  auto open = [this](const QString& path) {
    return [this, path] { Form().RunCommand([&] { Form().OpenAnimationFile(path); }); };
  };
  const Case cases[] = {
      {"damaged GIF", open(damagedGif), {}, "damaged.gif: "},
      {"damaged AVI", open(damagedAvi), {}, "video.avi: "},
      {"damaged BMP", open(damagedBmp), {}, "damaged.bmp: "},
      {"cancelled New wizard", [this] { Trigger("NewProjAction"); },
       [](QWidget* wizard) {
         ASSERT_NE(qobject_cast<TNewGIFForm*>(wizard), nullptr);
         static_cast<QDialog*>(wizard)->reject();
       },
       nullptr},
      {"New blank of too many pixels", [this] { Trigger("NewBlankAction"); },
       [](QWidget* dialog) {
         auto* form = qobject_cast<TCreateGIFForm*>(dialog);
         ASSERT_NE(form, nullptr);
         form->FrameCountEdit->setText("1000");
         form->FrameHeightEdit->setText("60000");
         form->FrameWidthEdit->setText("60000");
         form->accept();
       },
       "Image too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What "Open" in these tests does not: the command's own way.
    Form().RunCommand([&] {
      if (Form().OpenAnimationFile(good)) Form().RememberRecentFile();
    });
    Trigger("NextFrameAction");
    Form().MarkModified();  // an edit; "No" to the save question
    const QString error = ErrorOf(c.replace, c.dialog);
    if (c.errorStart) {
      EXPECT_TRUE(error.startsWith(c.errorStart)) << error.toStdString();
      for (const char* inside : {"Magick", "coders/", "bad_alloc", ".c:"})
        EXPECT_FALSE(error.contains(inside)) << error.toStdString();
    } else {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    ASSERT_TRUE(Form().Document);
    EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 3);
    EXPECT_EQ(Form().windowTitle(), "Tavrin Reelcraft: good.gif");
    EXPECT_EQ(Form().CurrentFileName, good);
    EXPECT_EQ(Form().SelectedFrame, 1);
    EXPECT_EQ(StatusPanel(1), " Frame 2 of 3");
    EXPECT_TRUE(Form().IsModified()) << "the edit is still there to save";
    EXPECT_TRUE(Form().Actions()["SaveAsAction"]->isEnabled());
    EXPECT_EQ(Remembered(), QStringList{good});
    Form().Session().SetModified(false);
  }
  // Reopen reads the file that is open, not the one that failed.
  EXPECT_TRUE(ErrorOf([&] { Trigger("ReopenCiurrentAction"); }).isEmpty());
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 3);
}

TEST_F(DocumentSafety, AClosedDocumentLeavesNoTitleOrFiguresBehind) {
  Open(MakeGradients("anim.gif"));
  Trigger("LastFrameAction");
  ASSERT_EQ(StatusPanel(1), " Frame 3 of 3");
  Form().Session().SetModified(false);
  Trigger("CloseAction");
  EXPECT_EQ(Form().windowTitle(), "Tavrin Reelcraft");
  EXPECT_EQ(StatusPanel(1), "");
  for (QLabel* panel : Form().FrameView().FrameStatusPanels) EXPECT_EQ(panel->text(), "") << panel->objectName().toStdString();
  EXPECT_EQ(Form().FrameView().FrameList->count(), 0);
  EXPECT_FALSE(Form().Actions()["SaveAsAction"]->isEnabled());
}

TEST_F(DocumentSafety, AMissingFileOnTheCommandLineIsSaidAndNotRemembered) {
  const QString missing = Path("no/such.gif");
  const QString error = ErrorOf([&] { program_->Show(missing); });
  EXPECT_EQ(error, missing + ": File not exists!!");
  EXPECT_TRUE(Remembered().isEmpty()) << Remembered().join(", ").toStdString();
  EXPECT_FALSE(Form().Document);
}

// Insert, Add and Import with a picture that cannot be read change nothing.
TEST_F(DocumentSafety, AFailedImportChangesNothing) {
  const QString damaged = WriteBytes("broken.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const TExplorerPicture picture{"broken.png", damaged, {}};
  struct Case {
    const char* name;
    std::function<void()> import;
  };
  const Case cases[] = {
      {"explorer Insert", [&] { Form().ExplorerPanel().InsertPicture(picture); }},
      {"explorer Add", [&] { Form().ExplorerPanel().AddPicture(picture); }},
      {"explorer Import", [&] { Form().ExplorerPanel().ImportPicture(picture); }},
      {"explorer Insert of bytes", [&] { Form().ExplorerPanel().InsertPicture(TExplorerPicture{"broken.png", {}, QByteArray("\x89PNG", 4)}); }},
      {"Insert from file",
       [&] {
         AnswerModal([&](QWidget* dialog) {
           ChooseInDialog(dialog, damaged);
         });
         Trigger("InsertFromFileAction");
       }},
      {"Import from file",
       [&] {
         AnswerModal([&](QWidget* dialog) {
           ChooseInDialog(dialog, damaged);
         });
         Trigger("ImportFrameAction");
       }},
  };
  Open(MakeGradients("anim.gif"));
  Form().Session().SetModified(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString error = ErrorOf(c.import);
    EXPECT_TRUE(error.startsWith("broken.png: ")) << error.toStdString();
    EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 3);
    EXPECT_EQ(Form().FrameView().ImagePicker->count(), 3);
    EXPECT_FALSE(Form().IsModified());
  }
}

TEST_F(DocumentSafety, PlayingWithoutLoopEndsInStopped) {
  Open(Make("twice.gif", {"-size", "30x20", "xc:red", "xc:blue", "xc:green", "-set", "delay", "2", "-loop", "2"}));
  Form().PlayOptionsPanel().CBLoop->setChecked(false);
  Trigger("PlayAnimationAction");
  ASSERT_TRUE(Form().Session().Playing());
  EXPECT_TRUE(WaitFor([this] { return !Form().Session().Playing(); })) << "still playing";
  EXPECT_TRUE(Form().Actions()["StopAnimationAction"]->isChecked());
  EXPECT_TRUE(Form().Actions()["SaveAsAction"]->isEnabled());
  EXPECT_TRUE(Form().FrameView().FrameList->isEnabled());
}

// Without a desktop browser the help page and the preview show in a window of the
// program's own; a help page that is not there is said.
TEST_F(DocumentSafety, PagesShowInAWindowOfOurOwnWithoutABrowser) {
  class TNoBrowser : public TShell {
  public:
    bool OpenUrl(const QUrl&) override { return false; }
  } noBrowser;
  SetShell(&noBrowser);
  struct TRestore {
    ~TRestore() { SetShell(nullptr); }
  } restore;

  EXPECT_EQ(ErrorOf([&] { Trigger("HowToUseAction"); }), Path("Help/index.htm") + ": File not exists!!");
  ASSERT_TRUE(QDir(dir_.path()).mkpath("Help"));
  WriteBytes("Help/index.htm", "<html><body><h1>How to use</h1></body></html>");
  EXPECT_TRUE(ErrorOf([&] { Trigger("HowToUseAction"); }).isEmpty());
  auto* window = Form().findChild<TPageWindow*>("PageWindow");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->Browser->toPlainText().contains("How to use"));

  const QString gif = MakeGradients("shown.gif");
  Open(gif);
  Form().Session().SetModified(false);
  EXPECT_TRUE(ErrorOf([&] { Trigger("PreviewAction"); }).isEmpty());
  EXPECT_EQ(window->ShownFile(), QFileInfo(gif).absoluteFilePath());
  ASSERT_NE(window->Picture->movie(), nullptr);
  EXPECT_EQ(window->Picture->movie()->frameCount(), 3);
}

// A file dialog goes once it is closed (a hidden one would keep watching the folders
// it listed), and the next one opens where the last one was.
TEST_F(DocumentSafety, FileDialogsGoWhenClosedAndKeepTheirFolder) {
  const QString folder = Path("pictures");
  ASSERT_TRUE(QDir().mkpath(folder));
  AnswerModal([&](QWidget* dialog) {
    static_cast<QFileDialog*>(dialog)->setDirectory(folder);
    static_cast<QFileDialog*>(dialog)->reject();
  });
  Trigger("OpenAction");
  EXPECT_TRUE(WaitFor([this] { return Form().findChildren<QFileDialog*>().isEmpty(); }))
      << "a file dialog is kept after closing";
  QString started;
  AnswerModal([&](QWidget* dialog) {
    started = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
    static_cast<QFileDialog*>(dialog)->reject();
  });
  Trigger("OpenAction");
  EXPECT_EQ(started, QDir(folder).absolutePath());
}

// Cancel stops the estimate of a long animation where it is: no result ever shows and
// nothing is applied.
TEST_F(DocumentSafety, MagicOptimizeCancelStopsTheEstimate) {
  {
    // 200 frames of stripes that move, written by the engine (quicker than a tool).
    TGifDocument made;
    for (int f = 0; f < 200; ++f) {
      TBitmap picture(160, 120, 8);
      picture.SetPalette(TPalette{TRGB{255, 0, 0}, TRGB{0, 0, 255}, TRGB{255, 255, 0}, TRGB{0, 128, 0}});
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) picture.SetIndexAt(x, y, uint8_t(((x + f) / 8 + y / 16) % 4));
      made.AppendFrame(picture);
    }
    made.SaveToFile(Path("long.gif").toStdString());
  }
  Open(Path("long.gif"));
  Form().Session().SetModified(false);
  TMagicOptimizeForm& dialog = MagicOptimizeForm();
  bool running = false;
  AnswerDialog<TMagicOptimizeForm>(
      [&](TMagicOptimizeForm* shown) {
        running = shown->EstimateRunning();
        shown->findChild<QAbstractButton*>("Button1")->click();
      },
      nullptr, [](TMagicOptimizeForm* shown) { return shown->EstimateRunning(); });
  Trigger("MagicOptimizeAction");
  EXPECT_TRUE(running);
  EXPECT_FALSE(dialog.EstimateRunning());
  EXPECT_EQ(dialog.OptimizedLabel->text(), "Optimized");
  EXPECT_FALSE(dialog.Estimate().Complete());
  // A result that arrives late must not fill the labels either.
  QApplication::processEvents();
  EXPECT_EQ(dialog.OptimizedLabel->text(), "Optimized");
}

}  // namespace
