// Undo and redo through the main window: every family of edits is taken back to the
// file that was there before and made again, each checked by saving and comparing the
// bytes (pixels, maps, screen and every frame's blocks); the history's clean state
// follows Save; edits cannot run inside each other.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QUndoView>
#include <functional>

#include "dialogs_test_util.h"
#include "edit_form.h"
#include "explorer_panel.h"
#include "explorer_tab.h"
#include "gif_dialog_commands.h"
#include "gif_extension.h"
#include "scan_commands.h"
#include "scan_form.h"
#include "frame_list_edits.h"
#include "frame_view.h"
#include "modal_answer.h"
#include "gif_info_form.h"
#include "magic_optimize_form.h"
#include "optimize_global_form.h"
#include "option_panel.h"
#include "reduce_colors_form.h"
#include "small_forms.h"

namespace {
using namespace dialogs_test;

// An unreadable or missing file gives an empty array, so two such reads compare equal; every
// caller reads a file the program has just written.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next file dialog with `path`.
void ChooseFile(const QString& path) {
  // The answer is registered now and runs when the next modal opens, so ChooseFile must come
  // before the trigger that opens the dialog.
  AnswerModal([path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
    dialog->setDirectory(QFileInfo(path).absolutePath());
    dialog->selectFile(path);
    // When the dialog has a "fileNameEdit" box, the bare name is typed there too, so that
    // accepting picks up the name from either place.
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(QFileInfo(path).fileName());
    static_cast<QDialog*>(dialog)->accept();
  });
}

// Answers the next modal with Ok; if it is not a QMessageBox, the assertion names the class that
// appeared instead.
void PressOk() {
  AnswerModal([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr) << modal->metaObject()->className();
    box->button(QMessageBox::Ok)->click();
  });
}

// The using-declaration makes the base fixture's Trigger public, so the Family lambdas, which only
// hold an UndoHistory&, can call it.
class UndoHistory : public DialogsWindow {
public:
  using DialogsWindow::Trigger;

  // Four 48 x 32 frames over white, a box of another colour moving across them, with
  // their own delays and a looping block: something for every command to change.
  QString MakeAnimation(const QString& name) {
    const QString path = Path(name);
    // The frame delays are 10, 20, 30 and 40 with no disposal, and the last frame is plasma noise.
    // A failed run is only reported and the path is still returned, so the later loads fail on
    // their own.
    EXPECT_TRUE(RunTool("/usr/bin/convert",
                        {"-dispose", "none", "-loop", "0",
                         "(", "-size", "48x32", "xc:white", "-fill", "red", "-draw", "rectangle 2,2 12,12",
                         "-set", "delay", "10", ")",
                         "(", "-size", "48x32", "xc:white", "-fill", "lime", "-draw", "rectangle 14,6 24,16",
                         "-set", "delay", "20", ")",
                         "(", "-size", "48x32", "xc:white", "-fill", "blue", "-draw", "circle 34,16 40,16",
                         "-set", "delay", "30", ")",
                         "(", "-size", "48x32", "plasma:yellow-purple", "-set", "delay", "40", ")", path}));
    return path;
  }
  // The index is zero-based and goes through the session, as a click in the frame list would.
  void SelectFrame(int index) { Form().Session().SelectFrame(index); }

protected:
  // Saves through the program and reads back the current file's bytes, so all comparisons are
  // between the program's own output. This needs CurrentFileName to be set, which the test does by
  // hand for documents that have no file.
  QByteArray SavedBytes() {
    Save();
    return FileBytes(Form().CurrentFileName);
  }
  QString Caption(const char* action) { return Form().Actions()[action]->text(); }
};

// One family of edits, done the way a user does it.
struct Family {
  // Used with SCOPED_TRACE, so a failure names the edit family.
  const char* name;
  // Each lambda registers any modal answers before it triggers its command, because the dialog
  // blocks inside the trigger.
  std::function<void(UndoHistory&)> run;
};

// For each family the file is restored, opened, and saved once as "before"; then the edit is run
// and saved as "after"; undo must give the "before" bytes again and redo the "after" bytes.
TEST_F(UndoHistory, EveryFamilyUndoesToTheFileBeforeAndRedoesToTheFileAfter) {
  // The second animation is the source for the import, insert and explorer families.
  const QString other = MakeAnimation("other.gif");
  TGifDocument otherDocument;
  otherDocument.LoadFromFile(other.toStdString());
  const Family families[] = {
      {"Add", [](UndoHistory& t) { t.Trigger("AddFrameAction"); }},
      {"Copy of selected frame", [](UndoHistory& t) { t.Trigger("InsertCopySelectedAction"); }},
      {"Delete",
       [](UndoHistory& t) {
         // The delete asks a question that is answered with Ok.
         PressOk();
         t.Trigger("DeleteFrameAction");
       }},
      {"Move up", [](UndoHistory& t) { t.Trigger("MoveUpAction"); }},
      {"Move down", [](UndoHistory& t) { t.Trigger("MoveDownAction"); }},
      {"Reverse order", [](UndoHistory& t) { t.Trigger("ReverseAction"); }},
      {"Drag and drop in the frames list",
       [](UndoHistory& t) {
         TImagePicker* list = t.Form().FrameView().ImagePicker;
         list->setCurrentRow(0);
         // This drops the current row, 0, at position 2, as a drag in the picker would.
         list->ImagePickerDragDrop(2);
       }},
      {"Optimize frames size",
       [](UndoHistory& t) {
         QStringList boxes;
         // Collects every message box shown while it lives; exactly one is expected from the
         // optimize.
         BoxAnswerer answerer(&boxes);
         t.Trigger("OptimizeFrameSizeAction");
         EXPECT_EQ(boxes.size(), 1);
       }},
      {"One palette", [](UndoHistory& t) { t.Trigger("OnePaletteAction"); }},
      {"Reduce colors",
       [](UndoHistory& t) {
         AnswerDialog<TReduceColorsForm>([](TReduceColorsForm* dialog) {
           dialog->findChild<QRadioButton*>("MonochromeColor")->click();
           dialog->findChild<QAbstractButton*>("OptimizeBtn")->click();
         });
         t.Trigger("ReduceColorsAction");
       }},
      {"Reduce colors to one palette (a save option)",
       [](UndoHistory& t) {
         AnswerDialog<TReduceColorsForm>([](TReduceColorsForm* dialog) {
           dialog->findChild<QRadioButton*>("RadioButton5")->click();
           dialog->findChild<QRadioButton*>("OnePallButton")->click();
           dialog->findChild<QAbstractButton*>("OptimizeBtn")->click();
         });
         t.Trigger("ReduceColorsAction");
       }},
      {"GIF properties",
       [](UndoHistory& t) {
         // The screen is grown from 48 x 32 to 60 x 50 and confirmed with BitBtn1.
         AnswerDialog<TGifInfoForm>([](TGifInfoForm* dialog) {
           dialog->WidthEdit->setValue(60);
           dialog->HeightEdit->setValue(50);
           dialog->findChild<QAbstractButton*>("BitBtn1")->click();
         });
         t.Trigger("GIFPropertiesAction");
       }},
      {"Option grid",
       [](UndoHistory& t) {
         TOptionPanel& grid = t.Form().OptionPanel();
         grid.SetValue(RowDelay, "770");
         grid.SetValue(RowLeft, "3");
         // Both rows go in with one apply, so undo must take back the delay and the left edge
         // together.
         grid.ApplyButtonClick();
       }},
      {"Import from file",
       [other](UndoHistory& t) {
         ChooseFile(other);
         t.Trigger("ImportFrameAction");
       }},
      {"Insert from file",
       [other](UndoHistory& t) {
         ChooseFile(other);
         t.Trigger("InsertFromFileAction");
       }},
      {"Frame editor's save",
       [](UndoHistory& t) {
         AnswerDialog<TEditForm>([](TEditForm* editor) {
           editor->MutablePicture().fill(Qt::blue);
           editor->SaveActionExecute();
           editor->reject();
         });
         t.Trigger("EditFrameAction");
       }},
      {"Explorer import", [other](UndoHistory& t) { t.Form().ExplorerPanel().ImportPicture({"other.gif", other, {}}); }},
      {"Explorer insert", [other](UndoHistory& t) { t.Form().ExplorerPanel().InsertPicture({"other.gif", other, {}}); }},
      {"Explorer add", [other](UndoHistory& t) { t.Form().ExplorerPanel().AddPicture({"other.gif", other, {}}); }},
      {"Scanned frame",
       [](UndoHistory& t) {
         // A 48 x 32, 24-bit picture with every byte set to 0x40, handed over through a file just
         // as the scanner path does.
         TBitmap scanned(48, 32, 24);
         std::fill(scanned.Pixels().begin(), scanned.Pixels().end(), 0x40);
         const QString handOver = t.Path("scanned.bmp");
         WriteHandOverFile(scanned, handOver);
         t.Form().Family<TScanCommands>()->TakeScannedFrame(handOver);
       }},
      {"Extensions explorer",
       [](UndoHistory& t) {
         // What the explorer does with a block: changes it in place and tells its host.
         AnswerModal([&t](QWidget* explorer) {
           ASSERT_EQ(explorer->objectName(), "ExtensionsForm");
           TGifDialogCommands* host = t.Form().Family<TGifDialogCommands>();
           // The disposal mode of frame index 1's control block is changed in place and the host
           // is told. The test then checks that this in-place change still lands on the history
           // and can be undone.
           host->Document()->FrameItems().FrameAt(1)->ControlExtension()->SetDisposalMode(3);
           host->MarkModified();
           static_cast<QDialog*>(explorer)->reject();
         });
         t.Trigger("ExtensionsAction");
       }},
      {"New blank project replacing the document",
       [](UndoHistory& t) {
         AnswerDialog<TCreateGIFForm>([](TCreateGIFForm* dialog) {
           dialog->FrameCountEdit->setText("2");
           dialog->FrameHeightEdit->setText("20");
           dialog->FrameWidthEdit->setText("10");
           dialog->accept();
         });
         t.Trigger("NewBlankAction");
       }},
  };
  const QString path = MakeAnimation("undo.gif");
  // The original bytes are kept because several families save over undo.gif; each iteration writes
  // them back so that every family starts from the same file.
  const QByteArray original = FileBytes(path);
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(original);
    }
    Open(path);
    SelectFrame(1);
    // The "before" file is taken after opening and saving, so it does not depend on how closely
    // the program reproduces the converter's bytes.
    const QByteArray before = SavedBytes();
    ASSERT_FALSE(Form().IsModified());

    family.run(*this);
    ASSERT_TRUE(Form().IsModified()) << "the command changed nothing";
    ASSERT_TRUE(Form().Actions()["UndoAction"]->isEnabled());
    // "New blank" leaves a document without a file: it is saved where the test says.
    if (Form().CurrentFileName.isEmpty()) Form().CurrentFileName = path;
    const QByteArray after = SavedBytes();
    EXPECT_TRUE(after != before) << "the saved file did not change";

    Trigger("UndoAction");
    // The save of "after" made that state clean, so stepping back from it must mark the document
    // modified again.
    EXPECT_TRUE(Form().IsModified()) << "undone past the save";
    // Undoing "New blank" must bring back the replaced document together with its file name.
    EXPECT_EQ(Form().CurrentFileName, path);
    EXPECT_TRUE(SavedBytes() == before) << "undo gives another file than the one before";

    Trigger("RedoAction");
    // Redoing "New blank" leaves the document without a file again, so the path is set before
    // saving.
    if (Form().CurrentFileName.isEmpty()) Form().CurrentFileName = path;
    EXPECT_TRUE(SavedBytes() == after) << "redo gives another file than the one after";
  }
}

TEST_F(UndoHistory, SaveMarksTheCleanStateAndTheCaptionsNameTheChange) {
  Open(MakeAnimation("clean.gif"));
  QAction* undo = Form().Actions()["UndoAction"];
  QAction* redo = Form().Actions()["RedoAction"];
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_FALSE(redo->isEnabled());

  Trigger("ReverseAction");
  EXPECT_EQ(undo->text(), "Undo Reverse order");
  EXPECT_TRUE(Form().IsModified());
  Trigger("UndoAction");
  // The clean state starts where the file was opened, so undoing the only edit clears the modified
  // flag, and Save is disabled with it.
  EXPECT_FALSE(Form().IsModified()) << "back where the file was opened";
  EXPECT_EQ(redo->text(), "Redo Reverse order");
  EXPECT_FALSE(Form().SaveAction->isEnabled());

  Trigger("RedoAction");
  Trigger("AddFrameAction");
  Save();
  EXPECT_FALSE(Form().IsModified());
  // After Add and Save the clean state moves to the saved point: one undo leaves it, one redo
  // returns to it.
  Trigger("UndoAction");
  EXPECT_TRUE(Form().IsModified()) << "undone past the save";
  Trigger("RedoAction");
  EXPECT_FALSE(Form().IsModified()) << "redone to the saved state";

  // Both redo keys, and Ctrl+Z, are the commands' own.
  EXPECT_TRUE(redo->shortcuts().contains(QKeySequence("Ctrl+Y")));
  EXPECT_TRUE(redo->shortcuts().contains(QKeySequence("Ctrl+Shift+Z")));
  EXPECT_EQ(undo->shortcut(), QKeySequence("Ctrl+Z"));

  // The history dock lists the opened state and both changes.
  Trigger("UndoHistoryAction");
  EXPECT_TRUE(Form().UndoHistory().isVisible());
  auto* view = Form().UndoHistory().findChild<QUndoView*>("UndoView");
  ASSERT_NE(view, nullptr);
  // The undo view shows a row for the initial state plus one per command: Reverse and Add, so 3
  // rows.
  EXPECT_EQ(view->model()->rowCount(), 3);
}

// A dialog closed without its change changes nothing: no command on the history, and
// the document is not marked modified.
TEST_F(UndoHistory, CancelledDialogsLeaveTheDocumentUnmodified) {
  const Family cancelled[] = {
      {"Reduce colors",
       [](UndoHistory& t) {
         AnswerDialog<TReduceColorsForm>([](TReduceColorsForm* dialog) { dialog->reject(); });
         t.Trigger("ReduceColorsAction");
       }},
      {"Magic optimize",
       [](UndoHistory& t) {
         AnswerDialog<TMagicOptimizeForm>([](TMagicOptimizeForm* dialog) { dialog->reject(); });
         t.Trigger("MagicOptimizeAction");
       }},
      {"Optimize global color map",
       [](UndoHistory& t) {
         AnswerDialog<TOptimizeGlobalForm>([](TOptimizeGlobalForm* dialog) { dialog->reject(); });
         t.Trigger("OptimizeGlobalColorsAction");
       }},
  };
  Open(MakeAnimation("cancel.gif"));
  for (const Family& family : cancelled) {
    SCOPED_TRACE(family.name);
    family.run(*this);
    EXPECT_FALSE(Form().IsModified());
    // A rejected dialog must not push even an empty command.
    EXPECT_EQ(Form().Session().UndoStack().count(), 0);
  }
}

TEST_F(UndoHistory, OpeningAnotherFileOrClosingForgetsTheHistory) {
  Open(MakeAnimation("first.gif"));
  Trigger("ReverseAction");
  // This clears the flag so the next open asks no save question; the history must go with the old
  // document anyway.
  Form().Session().SetModified(false);
  Open(MakeAnimation("second.gif"));
  EXPECT_FALSE(Form().Actions()["UndoAction"]->isEnabled());
  EXPECT_EQ(Form().Session().UndoStack().count(), 0);
}

TEST_F(UndoHistory, AnEditCannotStartWhileAnotherIsPartWay) {
  Open(MakeAnimation("busy.gif"));
  TStudioSession& session = Form().Session();
  const int frames = session.FrameCount();
  // Gives the stack one entry, so an undo inside the outer edit would have something to take back.
  Trigger("AddFrameAction");  // something the inner undo could take back
  ASSERT_EQ(session.UndoStack().count(), 1);
  bool inner = true;
  // Everything inside the outer edit's body must be refused: the nested Edit returns false, the
  // triggered actions and Undo do nothing, and CloseDocument returns false.
  const bool done = session.Edit("Outer", [&](TEditDraft& draft) {
    ReverseFrames(draft.Document);
    // What a nested event loop could deliver while this edit computes.
    inner = session.Edit("Inner", [](TEditDraft& d) { DeleteFrame(d.Document, 0); });
    Form().Actions()["ReverseAction"]->trigger();
    Form().Actions()["AddFrameAction"]->trigger();
    session.Undo();
    EXPECT_FALSE(session.CloseDocument());
  });
  EXPECT_TRUE(done);
  EXPECT_FALSE(inner);
  ASSERT_TRUE(Form().Document);
  // The inner delete would give frames, and the inner add frames + 2; frames + 1 comes only from
  // the earlier add, since reversing keeps the count.
  EXPECT_EQ(session.FrameCount(), frames + 1) << "only the outer edit and the add before it";
  // The stack holds the earlier Add and the Outer edit; "Outer" is on top.
  EXPECT_EQ(session.UndoStack().count(), 2);
  EXPECT_EQ(session.UndoStack().undoText(), "Outer");
  EXPECT_FALSE(session.Editing());
}

TEST_F(UndoHistory, TheHistoryKeepsPixelsSharedAndTheListsFollowNarrowly) {
  Open(MakeAnimation("shared.gif"));
  TStudioSession& session = Form().Session();
  const int count = session.FrameCount();
  TGifDocument* old = Form().Document.get();
  // Frame i after reversing must share pixel storage with frame count-1-i before it, which shows
  // that the history keeps the old document without copying pixels.
  Trigger("ReverseAction");
  // The document before stays alive on the history, its pixels shared with the new one.
  for (int i = 0; i < count; ++i)
    EXPECT_TRUE(Form().Document->FrameItems().FrameAt(i)->SharesPixelsWith(*old->FrameItems().FrameAt(count - 1 - i)))
        << "frame " << i;

  QSignalSpy inserted(&session, &TStudioSession::FramesInserted);
  QSignalSpy removed(&session, &TStudioSession::FramesRemoved);
  QSignalSpy whole(&session, &TStudioSession::FramesChanged);
  SelectFrame(2);
  Trigger("InsertCopySelectedAction");
  ASSERT_EQ(inserted.size(), 1);
  // Copying the selected frame at index 2 reports one insert with the arguments 2 and 1.
  EXPECT_EQ(inserted[0][0].toInt(), 2);
  EXPECT_EQ(inserted[0][1].toInt(), 1);
  Trigger("UndoAction");
  ASSERT_EQ(removed.size(), 1);
  EXPECT_EQ(removed[0][0].toInt(), 2);
  // Undo must report a narrow removal at index 2 instead of a full FramesChanged rebuild. The list
  // counts and the selection of 2 show that the views followed these narrow signals.
  EXPECT_EQ(whole.size(), 0) << "no list was rebuilt whole";
  EXPECT_EQ(Form().FrameView().ImagePicker->count(), count);
  EXPECT_EQ(Form().FrameView().FrameList->count(), count);
  EXPECT_EQ(Form().SelectedFrame, 2);
}

}  // namespace
