// The studio's main window driven as a user drives it: files made by another tool,
// the option grid, saving, the save question, recent files and damaged input.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "background_work.h"
#include "frame_view.h"
#include "gif_document.h"
#include "gif_errors.h"
#include "gif_extension.h"
#include "gif_frame.h"
#include "edit_form.h"
#include "onion_skin.h"
#include "insert_crop_form.h"
#include "new_gif_form.h"
#include "modal_answer.h"
#include "option_panel.h"
#include "options_form.h"
#include "recent_files.h"
#include "reelcraft_form.h"
#include "small_forms.h"
#include "settings_store.h"
#include "studio_actions.h"
#include "studio_program.h"
#include "studio_test_window.h"

namespace {

void PressButton(QWidget* modal, QMessageBox::StandardButton which) {
  auto* box = qobject_cast<QMessageBox*>(modal);
  ASSERT_NE(box, nullptr) << modal->metaObject()->className();
  box->button(which)->click();
}

bool Convert(const QStringList& arguments) {
  QStringList quoted;
  for (const QString& a : arguments) quoted << "'" + a + "'";
  return std::system(("/usr/bin/convert " + quoted.join(' ')).toLocal8Bit().constData()) == 0;
}

class StudioWindow : public TStudioTestWindow {
protected:

  // Three 160 x 120 frames, 50 hundredths each, looping for ever.
  QString MakeAnimation(const QString& name) {
    const QString path = Path(name);
    EXPECT_TRUE(Convert({"-size", "160x120", "xc:skyblue", "(", "-clone", "0", "-fill", "red", "-draw",
                         "circle 40,60 60,60", ")", "(", "-clone", "0", "-fill", "yellow", "-draw",
                         "rectangle 60,30 120,90", ")", "(", "-clone", "0", "-fill", "green", "-draw",
                         "circle 110,60 130,60", ")", "-delete", "0", "-set", "delay", "50", "-loop", "0",
                         path}));
    return path;
  }
  void Open(const QString& path) {
    Form().RunCommand([&] {
      if (Form().OpenAnimationFile(path)) Form().RememberRecentFile();
    });
  }
  void Trigger(const char* action) { Form().Actions()[action]->trigger(); }

};

TEST_F(StudioWindow, OpensAGifShowsItsOptionsAndSavesATypedDelay) {
  const QString path = MakeAnimation("anim.gif");
  Open(path);
  ASSERT_TRUE(Form().Document);
  EXPECT_EQ(Form().windowTitle(), "Tavrin Reelcraft: anim.gif");
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 3);
  EXPECT_EQ(Form().FrameView().FrameList->count(), 3);
  EXPECT_EQ(Form().FrameView().ImagePicker->count(), 3);
  EXPECT_FALSE(Form().IsModified()) << "an open that changed nothing leaves the document unmodified";

  TOptionPanel& grid = Form().OptionPanel();
  struct Row { int row; const char* text; } expected[] = {
      {RowWidth, "160"}, {RowHeight, "120"}, {RowLeft, "0"}, {RowTop, "0"}, {RowDelay, "500"},
      {RowLoopGif, "0"}, {RowLoopInfinity, "true"}};
  for (const Row& r : expected) EXPECT_EQ(grid.Value(r.row), r.text) << "row " << r.row;
  EXPECT_EQ(Form().FrameView().FrameStatusPanels[1]->text(), "Time 0.500 sec");

  // The user picks frame 3, types 200 into "Delay" and presses "Save options".
  Trigger("LastFrameAction");
  EXPECT_EQ(Form().SelectedFrame, 2);
  grid.OptionGrid->item(RowDelay - 1, 1)->setText("200");
  grid.ApplyButton->click();
  EXPECT_EQ(grid.Value(RowDelay), "200");
  Trigger("SaveAction");
  EXPECT_FALSE(Form().IsModified());

  TGifDocument saved;
  saved.LoadFromFile(path.toStdString());
  ASSERT_EQ(saved.FrameItems().ItemCount(), 3);
  ASSERT_NE(saved.FrameItems().FrameAt(2)->ControlExtension(), nullptr);
  EXPECT_EQ(saved.FrameItems().FrameAt(2)->ControlExtension()->DelayHundredths(), 20);
  EXPECT_EQ(saved.FrameItems().FrameAt(0)->ControlExtension()->DelayHundredths(), 50);
}

// Progress clears once a command is over; what was written since (the frame view's
// "Ready") stays, and the bar goes back to 0.
TEST_F(StudioWindow, ProgressClearsAfterTheCommandAndKeepsTheTextWrittenSince) {
  Open(MakeAnimation("anim.gif"));
  ASSERT_TRUE(Form().Document);
  Form().Session().SelectFrame(1);
  auto* bar = Form().findChild<QProgressBar*>("ProgressBar");
  ASSERT_NE(bar, nullptr);
  const QDeadlineTimer settle(200);
  while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(Form().StatusText(0), "Ready");
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(StudioWindow, LoopRowsWriteTheFirstFramesLoopExtension) {
  Open(MakeAnimation("loop.gif"));
  TOptionPanel& grid = Form().OptionPanel();
  struct Case { const char* loopGif; const char* infinity; int expectedCount; } cases[] = {
      {"3", "false", 2}, {"1", "false", -1}, {"0", "true", 0}};
  for (const Case& c : cases) {
    Trigger("NextFrameAction");
    grid.OptionGrid->item(RowLoopGif - 1, 1)->setText(c.loopGif);
    EXPECT_EQ(grid.Value(RowLoopInfinity), "false") << "editing Loop GIF clears Loop infinity";
    grid.SetValue(RowLoopInfinity, c.infinity);
    grid.ApplyButton->click();
    int count = -1;
    for (const auto& e : Form().Document->FrameItems().FrameAt(0)->FrameExtensions())
      if (auto* loop = dynamic_cast<TGifLoopExtension*>(e.get())) count = loop->LoopCount;
    EXPECT_EQ(count, c.expectedCount) << "Loop GIF " << c.loopGif;
  }
}

TEST_F(StudioWindow, SaveChangesQuestionOnClose) {
  struct Case {
    const char* name;
    QMessageBox::StandardButton answer;
    bool closed;
  } cases[] = {{"Yes", QMessageBox::Yes, true}, {"No", QMessageBox::No, false}, {"Cancel", QMessageBox::Cancel, false}};
  for (const Case& c : cases) {
    const QString path = MakeAnimation(QString("close_%1.gif").arg(c.name));
    Open(path);
    Form().MarkModified();  // an edit
    const QDateTime before = QFileInfo(path).lastModified();
    QString question;
    AnswerModal([&](QWidget* box) { PressButton(box, c.answer); }, &question);
    Trigger("CloseAction");
    EXPECT_EQ(question, "Save changes?") << c.name;
    const bool open = Form().Document != nullptr;
    if (c.answer == QMessageBox::Cancel) {
      EXPECT_TRUE(open && Form().IsModified()) << c.name;
      Form().Session().SetModified(false);
      Trigger("CloseAction");
    } else {
      EXPECT_FALSE(open) << c.name;
      EXPECT_FALSE(Form().IsModified()) << c.name;
    }
    if (c.closed) {
      TGifDocument saved;
      EXPECT_NO_THROW(saved.LoadFromFile(path.toStdString())) << c.name;
      EXPECT_GE(QFileInfo(path).lastModified(), before);
    }
  }
}

// Yes to "Save changes?" closes only once the save has completed.
TEST_F(StudioWindow, UnfinishedSaveKeepsTheDocument) {
  Open(MakeAnimation("keep.gif"));
  Form().MarkModified();  // an edit
  // A save whose dialog is cancelled.
  Form().CurrentFileName.clear();
  AnswerModal([&](QWidget* box) {
    AnswerModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    PressButton(box, QMessageBox::Yes);
  });
  Trigger("CloseAction");
  EXPECT_TRUE(Form().Document != nullptr);
  EXPECT_TRUE(Form().IsModified());

  // A save whose write fails (its folder is gone): the error is shown, nothing lost.
  Form().CurrentFileName = Path("missing/folder/keep.gif");
  QString error;
  AnswerModal([&](QWidget* box) {
    AnswerModal([](QWidget* shown) { static_cast<QDialog*>(shown)->accept(); }, &error);
    PressButton(box, QMessageBox::Yes);
  });
  Trigger("CloseAction");
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(Form().Document != nullptr);
  EXPECT_TRUE(Form().IsModified());

  // Closing the window works the same way.
  AnswerModal([&](QWidget* box) {
    AnswerModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    PressButton(box, QMessageBox::Yes);
  });
  Form().CurrentFileName.clear();
  EXPECT_FALSE(Form().close());
  EXPECT_TRUE(Form().Document != nullptr);
}

// The screen stays as the file set it, although every frame lies inside it.
TEST_F(StudioWindow, SavedScreenKeepsTheFilesSize) {
  const QString path = Path("offset.gif");
  // A 40 x 30 frame at (50, 20) and a 20 x 20 frame at (0, 0) on a 200 x 200 screen.
  ASSERT_TRUE(Convert({"-size", "40x30", "xc:red", "-repage", "200x200+50+20", "(", "-size", "20x20",
                       "xc:blue", "-repage", "200x200+0+0", ")", "-set", "dispose", "none", path}));
  Open(path);
  ASSERT_TRUE(Form().Document);
  Form().MarkModified();  // an edit
  Trigger("SaveAction");
  TGifDocument saved;
  saved.LoadFromFile(path.toStdString());
  EXPECT_EQ(saved.Width(), 200);
  EXPECT_EQ(saved.Height(), 200);
  EXPECT_EQ(saved.FrameItems().FrameAt(0)->FrameLeft(), 50);
}

TEST_F(StudioWindow, RecentFilesKeepFiveNumberedFromZero) {
  QStringList paths;
  for (int i = 0; i < 6; ++i) paths << MakeAnimation(QString("r%1.gif").arg(i));
  Open(paths[0]);
  Form().Session().SetModified(false);
  Open(paths[0]);
  EXPECT_EQ(Form().RecentFilesItem()->actions().size(), 1) << "the same file twice is one entry";
  for (int i = 1; i < 6; ++i) {
    Form().Session().SetModified(false);
    Open(paths[i]);
  }
  const QList<QAction*> items = Form().RecentFilesItem()->actions();
  ASSERT_EQ(items.size(), 5);
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(items[k]->text(), QString("&%1: %2").arg(k).arg(paths[5 - k])) << "entry " << k;

  // The entries survive a restart through the layout file.
  Form().Session().SetModified(false);
  Form().close();
  program_ = std::make_unique<TStudioProgram>();
  program_->Show();
  EXPECT_EQ(Form().RecentFiles().Paths(), QStringList({paths[5], paths[4], paths[3], paths[2], paths[1]}));
  EXPECT_EQ(Form().RecentFilesItem()->actions().size(), 5);
}

TEST_F(StudioWindow, DamagedFileLeavesTheOpenDocumentAndItsTitle) {
  Open(MakeAnimation("good.gif"));
  const QString damaged = Path("damaged.gif");
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13);  // ends inside the header
  file.close();
  Form().Session().SetModified(false);
  QString error;
  AnswerModal([](QWidget* box) { static_cast<QDialog*>(box)->accept(); }, &error);
  Open(damaged);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(Form().windowTitle(), "Tavrin Reelcraft: good.gif");
  ASSERT_TRUE(Form().Document);
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 3);
}

// Frame 1 goes on show while the rest of the file is still being read, looking as it
// does once the document is ready; meanwhile nothing can act on the half-read
// document and the status texts stay the load's.
TEST_F(StudioWindow, FirstFrameIsShownWhileTheRestOfTheFileLoads) {
  struct Case {
    const char* name;
    QStringList background;  // frame 1 is drawn on it
  } cases[] = {{"opaque.gif", {"xc:skyblue"}}, {"transparent.gif", {"xc:none"}}};
  TFrameView& view = Form().FrameView();
  for (const Case& c : cases) {
    const QString path = Path(c.name);
    ASSERT_TRUE(Convert(QStringList{"-size", "160x120"} + c.background +
                        QStringList{"(", "-clone", "0", "-fill", "red", "-draw", "circle 40,60 60,60", ")", "(",
                                    "-clone", "0", "-fill", "yellow", "-draw", "rectangle 60,30 120,90", ")",
                                    "-delete", "0", "-set", "delay", "50", "-loop", "0", path}));
    // Closing shows the closing document's frame once more.
    ASSERT_TRUE(Form().CloseDocument());
    struct Seen {
      int shown = 0;
      bool loading = false, displayCopy = true, onShow = false, commandsOpen = true;
      QString frameText;
      QImage picture;
    } seen;
    QMetaObject::Connection spy = QObject::connect(&view, &TFrameView::FrameShown, [&](int index) {
      if (seen.shown++ > 0) return;
      EXPECT_EQ(index, 0) << c.name;
      // The file is read on another thread, which owns the half-read document: what
      // can be seen from here is that the open is still under way.
      seen.loading = TBackgroundWork::Busy();
      seen.displayCopy = Form().DisplayCopy() != nullptr;
      seen.onShow = !view.FrameImage->isHidden() && !view.FrameRectShape->isHidden();
      seen.picture = view.FrameImage->pixmap().toImage();
      seen.frameText = Form().StatusText(1);
      seen.commandsOpen = view.FrameList->isEnabled();
      for (const TCommandInfo& command : StudioCommands())
        if (command.Available != TAvailability::Always && Form().Actions()[command.Name]->isEnabled())
          seen.commandsOpen = true;
    });
    const QString frameTextBefore = Form().StatusText(1);
    Open(path);
    QObject::disconnect(spy);
    ASSERT_EQ(Form().Document->FrameItems().ItemCount(), 2) << c.name;
    EXPECT_GE(seen.shown, 2) << c.name << ": shown while loading, then once ready";
    EXPECT_TRUE(seen.loading) << c.name << ": shown only once the open was over";
    EXPECT_FALSE(seen.displayCopy) << c.name;
    EXPECT_TRUE(seen.onShow) << c.name;
    EXPECT_FALSE(seen.commandsOpen) << c.name << ": a command could act on the half-read document";
    EXPECT_EQ(seen.frameText, frameTextBefore) << c.name << ": the frame's texts wait for the document";
    EXPECT_EQ(Form().StatusText(1), " Frame 1 of 2") << c.name;
    ASSERT_FALSE(seen.picture.isNull()) << c.name;
    EXPECT_EQ(seen.picture, view.FrameImage->pixmap().toImage()) << c.name << ": not the frame shown once ready";
  }
}

// A file that fails after its first frame was shown: no document (none was open),
// the error, and no picture of the file left on show.
TEST_F(StudioWindow, FileFailingAfterItsFirstFrameLeavesNoFrameOnShow) {
  TGifDocument good;
  good.LoadFromFile(MakeAnimation("good.gif").toStdString());
  // The screen and frame 1 as written, then an application block too short to read.
  TMemoryStream bytes;
  good.ScreenHeader().SaveToStream(bytes);
  good.FrameItems().FrameAt(0)->SaveToStream(bytes);
  bytes.Write("!\xFF\x09" "ABCDEFGHI\0", 13);
  const QString damaged = Path("damaged.gif");
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(bytes.Bytes().data()), qint64(bytes.Bytes().size()));
  file.close();

  TFrameView& view = Form().FrameView();
  int shown = 0;
  QMetaObject::Connection spy = QObject::connect(&view, &TFrameView::FrameShown, [&] { ++shown; });
  QString error;
  AnswerModal([](QWidget* box) { static_cast<QDialog*>(box)->accept(); }, &error);
  Open(damaged);
  QObject::disconnect(spy);
  EXPECT_EQ(shown, 1) << "frame 1 was on show while the file was read";
  EXPECT_EQ(error, QString("damaged.gif: ") + GifText::UnsupportedAppBlockSize);
  EXPECT_FALSE(Form().Document);
  EXPECT_TRUE(view.FrameImage->isHidden());
  EXPECT_TRUE(view.FrameRectShape->isHidden());
  EXPECT_TRUE(view.FrameImage->pixmap().isNull()) << "the file's frame 1 is still held for showing";
  EXPECT_EQ(Form().StatusText(1), "");
}

// A file dialog first shown late in the run still starts in the folder the program
// runs in, wherever another file dialog went meanwhile.
TEST_F(StudioWindow, AFileDialogFirstOpensWhereTheProgramRuns) {
  Open(MakeAnimation("anim.gif"));
  ASSERT_NE(QDir(dir_.path()), QDir::current());
  AnswerModal([this](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(dir_.path());
    dialog->reject();
  });
  Trigger("OpenAction");
  QString started;
  AnswerModal([&started](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    started = dialog->directory().absolutePath();
    dialog->reject();
  });
  Trigger("ImportFrameAction");
  EXPECT_EQ(started, QDir::current().absolutePath());
}

TEST_F(StudioWindow, AFileDialogClosesItsNameListWithIt) {
  // A name typed and confirmed with Enter leaves the completer's list up; the file
  // then loading must not have it hang over the window.
  QPointer<QWidget> list;
  AnswerModal([&list](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* completer = dialog->findChild<QCompleter*>();
    ASSERT_NE(completer, nullptr);
    list = completer->popup();
    list->show();
    dialog->reject();
  });
  Trigger("OpenAction");
  // Gone with the dialog, or at least hidden.
  EXPECT_TRUE(!list || !list->isVisible());
}

TEST_F(StudioWindow, NewBlankProjectMakesTheFramesAsked) {
  AnswerModal([](QWidget* dialog) {
    auto* form = qobject_cast<TCreateGIFForm*>(dialog);
    ASSERT_NE(form, nullptr);
    form->FrameCountEdit->setText("4");
    form->FrameHeightEdit->setText("30");  // the box labelled "Frame width"
    form->FrameWidthEdit->setText("20");
    form->accept();
  });
  Trigger("NewBlankAction");
  ASSERT_TRUE(Form().Document);
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 4);
  EXPECT_EQ(Form().Document->FrameItems().FrameAt(0)->FrameWidth(), 30);
  EXPECT_EQ(Form().Document->FrameItems().FrameAt(0)->FrameHeight(), 20);
  EXPECT_EQ(Form().windowTitle(), "Tavrin Framesmith Pro: New Gif");
  EXPECT_TRUE(Form().IsModified());
}

TEST_F(StudioWindow, NewProjectBuildsTheWizardsAnimation) {
  QImage picture(24, 16, QImage::Format_RGB888);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(Path("one.png")));
  ASSERT_TRUE(picture.scaled(40, 30).save(Path("two.bmp")));
  AnswerModal([this](QWidget* dialog) {
    auto* wizard = qobject_cast<TNewGIFForm*>(dialog);
    ASSERT_NE(wizard, nullptr);
    wizard->AddFiles({Path("one.png"), Path("two.bmp")});
    for (int page = 1; page <= 5; ++page) wizard->NextButtonClick();  // the last one is Finish
  });
  Trigger("NewProjAction");
  ASSERT_TRUE(Form().Document);
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 2);
  EXPECT_EQ(Form().Document->Width(), 75);  // the first standard size
  EXPECT_EQ(Form().windowTitle(), "Tavrin Reelcraft: New Gif");
  EXPECT_TRUE(Form().IsModified());
  EXPECT_TRUE(Form().Session().CurrentFileName.isEmpty());
}

TEST_F(StudioWindow, EditorAndPieceOfFrameChangeTheDocument) {
  AnswerModal([](QWidget* dialog) {
    auto* form = qobject_cast<TCreateGIFForm*>(dialog);
    ASSERT_NE(form, nullptr);
    form->FrameCountEdit->setText("1");
    form->FrameHeightEdit->setText("60");
    form->FrameWidthEdit->setText("40");
    form->accept();
  });
  Trigger("NewBlankAction");
  ASSERT_TRUE(Form().Document);
  Form().Session().SetModified(false);

  QString title;
  AnswerModal([&title](QWidget* dialog) {
    auto* editor = qobject_cast<TEditForm*>(dialog);
    ASSERT_NE(editor, nullptr);
    title = editor->windowTitle();
    editor->MutablePicture().fill(Qt::red);
    editor->SaveActionExecute();
    editor->accept();
  });
  Trigger("EditFrameAction");
  EXPECT_EQ(title, "Editing frame - 1");
  EXPECT_TRUE(Form().IsModified());
  const TRGB painted = Form().Document->FrameItems().FrameAt(0)->FrameBitmap()->ColorAt(30, 20);
  EXPECT_EQ(RGBToColor(painted), RGBToColor(255, 0, 0));

  AnswerModal([](QWidget* dialog) {
    auto* crop = qobject_cast<TInsertCropForm*>(dialog);
    ASSERT_NE(crop, nullptr);
    crop->accept();  // the rectangle where it first stands: (16, 8), 25 x 25
  });
  Trigger("InsertPiaceAction");
  ASSERT_EQ(Form().Document->FrameItems().ItemCount(), 2);
  TGifFrame* piece = Form().Document->FrameItems().FrameAt(0);
  EXPECT_EQ(piece->FrameLeft(), 16);
  EXPECT_EQ(piece->FrameTop(), 8);
  EXPECT_EQ(piece->FrameWidth(), 25);
  EXPECT_EQ(piece->FrameHeight(), 25);
}

// The editor's onion skin shows what the viewer saw before the frame being painted:
// the first frame, red after the editor saved it, under the second; nothing under the
// first.
TEST_F(StudioWindow, OnionSkinShowsTheScreenBeforeTheEditedFrame) {
  AnswerModal([](QWidget* dialog) {
    auto* form = qobject_cast<TCreateGIFForm*>(dialog);
    ASSERT_NE(form, nullptr);
    form->FrameCountEdit->setText("2");
    form->FrameHeightEdit->setText("30");
    form->FrameWidthEdit->setText("20");
    form->accept();
  });
  Trigger("NewBlankAction");
  ASSERT_TRUE(Form().Document);
  ASSERT_EQ(Form().Document->FrameItems().ItemCount(), 2);

  bool firstHasSkin = true;
  AnswerModal([&firstHasSkin](QWidget* dialog) {
    auto* editor = qobject_cast<TEditForm*>(dialog);
    ASSERT_NE(editor, nullptr);
    firstHasSkin = editor->OnionSkin->HasPreviousFrame();
    editor->MutablePicture().fill(Qt::red);
    editor->SaveActionExecute();
    editor->accept();
  });
  Form().Session().SelectFrame(0);
  Trigger("EditFrameAction");
  EXPECT_FALSE(firstHasSkin);

  QImage skin;
  AnswerModal([&skin](QWidget* dialog) {
    auto* editor = qobject_cast<TEditForm*>(dialog);
    ASSERT_NE(editor, nullptr);
    skin = editor->OnionSkin->PreviousFrame();
    editor->accept();
  });
  Form().Session().SelectFrame(1);
  Trigger("EditFrameAction");
  ASSERT_FALSE(skin.isNull());
  const TGifFrame& second = *Form().Document->FrameItems().FrameAt(1);
  EXPECT_EQ(skin.size(), QSize(second.FrameWidth(), second.FrameHeight()));
  EXPECT_EQ(skin.pixel(skin.width() / 2, skin.height() / 2), qRgb(255, 0, 0));
}

// The options dialog reached through its command: OK writes the engine defaults to
// the store for the next start, a dithering choice holds at once even when cancelled,
// and the e-mail boxes are written at exit whatever the last answer was.
TEST_F(StudioWindow, ProgramOptionsWriteTheStoreAndTheMailValuesAtExit) {
  QAction* command = Form().Actions()["ProgramOptionsAction"];
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->text(), "&Program options");
  EXPECT_EQ(command->statusTip(), "Program options");
  EXPECT_TRUE(Form().findChild<QMenu*>("ToolsMenu")->actions().contains(command));
  EXPECT_TRUE(command->isEnabled()) << "needs no document";

  struct Case {
    const char* name;
    const char* button;  // checked by the user, by its name
    const char* server;  // typed into "SMTP Server"
    bool accept;
    // What the store holds afterwards ("Option" values).
    const char* reduction;
    const char* quantize;
    const char* dither;
    DitherMode engineDither;
    // What the dialog showed when it opened.
    const char* checkedAtShow;
    const char* serverAtShow;
  } cases[] = {
      {"32 colors, OK", "RadioButton7", "smtp.one.test", true, "7", "5", "0", DitherNearest, "OptimizedWindows", ""},
      {"Sierra, Cancel", "RadioButton4", "smtp.two.test", false, "7", "5", "0", DitherSierra, "RadioButton7",
       "smtp.one.test"},
      {"Floyd steinberg, OK", "RadioButton1", "smtp.three.test", true, "7", "5", "1", DitherFloydSteinberg,
       "RadioButton3", "smtp.two.test"},
      {"Monochrome, Cancel", "MonochromeColor", "smtp.four.test", false, "7", "5", "1", DitherFloydSteinberg,
       "RadioButton1", "smtp.three.test"},
  };
  for (const Case& c : cases) {
    bool seen = false;
    AnswerModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<TPropertiesForm*>(modal);
      ASSERT_NE(dialog, nullptr) << c.name;
      seen = true;
      EXPECT_EQ(dialog->windowTitle(), "Properties");
      auto* checked = dialog->findChild<QAbstractButton*>(c.checkedAtShow);
      ASSERT_NE(checked, nullptr) << c.checkedAtShow;
      EXPECT_TRUE(checked->isChecked()) << c.name << ": " << c.checkedAtShow;
      auto* smtp = dialog->findChild<QLineEdit*>("SMTPEdit");
      ASSERT_NE(smtp, nullptr);
      EXPECT_EQ(smtp->text(), c.serverAtShow) << c.name;
      smtp->setText(c.server);
      dialog->findChild<QAbstractButton*>(c.button)->click();
      dialog->findChild<QAbstractButton*>(c.accept ? "Button1" : "Button2")->click();
    });
    command->trigger();
    ASSERT_TRUE(seen) << c.name;
    TSettingsStore store;
    EXPECT_EQ(store.ReadString("Option", "DefaultReduction", ""), c.reduction) << c.name;
    EXPECT_EQ(store.ReadString("Option", "Quantize", ""), c.quantize) << c.name;
    EXPECT_EQ(store.ReadString("Option", "Dither", ""), c.dither) << c.name;
    EXPECT_EQ(Form().Session().EngineDefaults.DefaultDither, c.engineDither) << c.name;
    EXPECT_FALSE(store.ValueExists("SMTP", "Server")) << "e-mail values wait for the exit";
    // Reduction and bit count wait for the next start.
    EXPECT_EQ(Form().Session().EngineDefaults.DefaultReduction, ReductionOptimizedWindows) << c.name;
    EXPECT_EQ(Form().Session().EngineDefaults.DefaultReductionBits, 7) << c.name;
  }

  Form().close();
  {
    TSettingsStore store;
    EXPECT_EQ(store.ReadString("SMTP", "Server", ""), "smtp.four.test") << "written although cancelled";
  }
  // The next start takes the stored defaults.
  program_ = std::make_unique<TStudioProgram>();
  program_->Show();
  EXPECT_EQ(Form().Session().EngineDefaults.DefaultReduction, ReductionOptimized);
  EXPECT_EQ(Form().Session().EngineDefaults.DefaultReductionBits, 5);
  EXPECT_EQ(Form().Session().EngineDefaults.DefaultDither, DitherFloydSteinberg);
  EXPECT_EQ(Form().ProgramSettings.Server, "smtp.four.test");
}

}  // namespace


// Opening re-reduces every frame's colours; transparent pixels must stay transparent
// and the frame keeps its one control block with its delay.
TEST_F(StudioWindow, TransparencySurvivesTheReductionOnOpen) {
  const QString path = Path("transparent.gif");
  ASSERT_TRUE(Convert({"-size", "40x30", "xc:none", "-fill", "red", "-draw", "circle 20,15 28,15", "-set",
                       "delay", "30", path}));
  Open(path);
  ASSERT_TRUE(Form().Document);
  TGifFrame* frame = Form().Document->FrameItems().FrameAt(0);
  ASSERT_TRUE(frame->HasTransparency());
  const int t = frame->ControlExtension()->TransparentIndex();
  EXPECT_EQ(frame->PixelAt(0, 0), t) << "a corner was transparent";
  EXPECT_NE(frame->PixelAt(20, 15), t) << "the circle is opaque";
  EXPECT_EQ(frame->ControlExtension()->DelayHundredths(), 30);
  int controls = 0;
  for (const auto& extension : frame->FrameExtensions())
    controls += dynamic_cast<TGifGraphicControlExtension*>(extension.get()) != nullptr;
  EXPECT_EQ(controls, 1);
}
