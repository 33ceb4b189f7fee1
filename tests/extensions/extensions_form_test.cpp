// The extensions explorer driven as a user drives it, on a file gifsicle and
// ImageMagick made: the block tree, the rows and hex dump, edits saved and read
// back, refused fields, the easy page, adding and deleting blocks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "edit_property_form.h"
#include "extens_type_form.h"
#include "extensions_form.h"
#include "palette_box.h"
#include "gif_document.h"

namespace {

// Answers the next modal window once it is up, polling with a deadline.
void AnswerModal(std::function<void(QWidget*)> answer) {
  // Polls every 10 ms because the caller's next step opens the window with a blocking exec, and
  // the timer's callback then runs inside that window's own event loop. So this must be called
  // before the click that opens the window, never after it.
  auto* poll = new QTimer;
  poll->setInterval(10);
  // Shared so every copy of the lambda sees the same ten-second deadline, counted from this call.
  auto deadline = std::make_shared<QDeadlineTimer>(10000);
  QObject::connect(poll, &QTimer::timeout, [poll, deadline, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    // Keeps polling while no modal is up and time remains; once the deadline passes it goes on
    // with a null modal, so the assertion below reports it instead of the test hanging.
    if (!modal && !deadline->hasExpired()) return;
    poll->stop();
    // Stopped before the answer runs, so an answer that opens or closes windows is never
    // re-entered by a later tick; deleteLater frees the timer once control is back in the event
    // loop.
    poll->deleteLater();
    // An ASSERT inside a lambda returns only from the lambda, so on failure the answer is skipped.
    ASSERT_NE(modal, nullptr) << "no modal window appeared";
    answer(modal);
  });
  poll->start();
}

// Answers the next message box with OK and keeps its text.
void AcceptBox(QString* text) {
  AnswerModal([text](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // Reports the class of whatever modal came up when it is not a message box.
    ASSERT_NE(box, nullptr) << modal->metaObject()->className();
    // Null means the caller wants only the click, not the text.
    if (text) *text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
}

bool RunTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  // False on a timeout after sixty seconds, on a crash or on a non-zero exit code; standard output
  // is kept only on success and standard error is never read.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return false;
  if (output) *output = process.readAllStandardOutput();
  return true;
}

// The window's side, played by a real document and its copy.
struct Host : TExtensionsHost {
  // The document the form edits; display is a separate copy, rebuilt from it by
  // RefreshDisplayCopy, that the form reads when it shows frames and palettes.
  std::unique_ptr<TGifDocument> document = std::make_unique<TGifDocument>();
  std::unique_ptr<TGifDocument> display;
  // Record what the form asked of the host so tests can check it: the last frame selected and
  // whether anything was marked modified.
  int selected = -1;
  bool modified = false;
  // Which entry of the map PickColor answers with; the picker always reports success, so a test
  // chooses a colour by setting this index.
  int pickIndex = 0;
  TGifDocument* Document() override { return document.get(); }
  TGifDocument* DisplayCopy() override { return display.get(); }
  void RefreshDisplayCopy() override {
    display = std::make_unique<TGifDocument>();
    // A fresh copy each time, so an edit to document shows in the display only after this runs.
    display->Assign(document.get());
  }
  void SelectFrame(int frame) override { selected = frame; }
  void ShowCurrentFrame() override {}
  void MarkModified() override { modified = true; }
  // Requantizing is played here as taking a new display copy.
  void RequantizeFrames() override { RefreshDisplayCopy(); }
  bool PickColor(TGifColorMap& map, TColor& color) override {
    color = map.ColorAt(pickIndex);
    return true;
  }
};

// Forty bytes that gifsicle writes as the application block's data; the hex dump test expects
// exactly these bytes, in rows of 16, 16 and 8.
const char* const AppData = "Hello, [GIF] world! 0123456789abcdefghij";

class ExtensionsExplorer : public ::testing::Test {
protected:
  // The file is made once for the suite: the tools take a moment.
  static void SetUpTestSuite() {
    // Static and on the heap so the folder and its two files outlive every test and are removed
    // once, in TearDownTestSuite.
    fixtureDir_ = new QTemporaryDir;
    ASSERT_TRUE(fixtureDir_->isValid());
    // Two plasma frames of 200 colours each: too many for one map, so frame 1 keeps
    // a local palette. Frame 0 carries an application block, plain text and a comment.
    const QString frames = fixtureDir_->filePath("frames.gif");
    // Builds two 32 by 32 frames; the parentheses make the second image its own sequence so
    // -colors applies to each, and -set delay 10 gives each frame 10 hundredths, which the form
    // shows as 100.
    ASSERT_TRUE(RunTool("/usr/bin/convert", {"-seed", "1", "-size", "32x32", "plasma:red-blue", "-colors", "200", "(",
                                         "-seed", "2", "-size", "32x32", "plasma:green-yellow", "-colors", "200",
                                         ")", "-set", "delay", "10", "-loop", "0", frames}));
    // Adds to frame 0 a comment, a plain-text extension (label 0x01) whose twelve header bytes are
    // the letters A to L, and an application block built from ACMEDATA1.0 and AppData, writing
    // blocks.gif.
    ASSERT_TRUE(RunTool("/usr/bin/gifsicle", {"--no-warnings", "--comment", "first comment", "--extension", "0x01",
                                          "ABCDEFGHIJKL", "--app-extension", "ACMEDATA1.0", AppData, frames, "-o",
                                          fixtureDir_->filePath("blocks.gif")}));
  }
  static void TearDownTestSuite() {
    delete fixtureDir_;
    fixtureDir_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Each test loads its own document from the shared file, so edits in one test never reach
    // another; the display copy is made before the form is built and shown.
    host_.document->LoadFromFile(fixtureDir_->filePath("blocks.gif").toStdString());
    host_.RefreshDisplayCopy();
    form_ = std::make_unique<TExtensionsForm>(host_);
    form_->FormShow();
  }

  // Per-test folder, unlike fixtureDir_, so files saved here go away with the test.
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }
  // Indexes straight into the frame's node with no bounds check, so the caller must know how many
  // children it has.
  QTreeWidgetItem* Block(int frame, int child) { return form_->ExtenTree->topLevelItem(frame)->child(child); }
  // First child whose caption matches, or nullptr; used where the test does not fix the order of
  // frame 0's blocks.
  QTreeWidgetItem* BlockNamed(int frame, const QString& text) {
    QTreeWidgetItem* node = form_->ExtenTree->topLevelItem(frame);
    for (int i = 0; i < node->childCount(); ++i)
      if (node->child(i)->text(0) == text) return node->child(i);
    return nullptr;
  }
  // Column 1 holds a row's value and column 0 its name.
  QString Row(int row) { return form_->ListViewInfo->topLevelItem(row)->text(1); }
  // The document written to a file and read again.
  std::unique_ptr<TGifDocument> SavedAndRead() {
    // Goes through the real saver and a fresh load, so checks see only what survived the file;
    // each call overwrites saved.gif.
    host_.document->SaveToFile(Path("saved.gif").toStdString());
    auto back = std::make_unique<TGifDocument>();
    back->LoadFromFile(Path("saved.gif").toStdString());
    return back;
  }
  TGifGraphicControlExtension* Control(TGifDocument& document, int frame) {
    return document.FrameItems().FrameAt(frame)->ControlExtension();
  }

  static inline QTemporaryDir* fixtureDir_ = nullptr;
  QTemporaryDir dir_;
  Host host_;
  std::unique_ptr<TExtensionsForm> form_;
};

TEST_F(ExtensionsExplorer, TreeShowsEveryBlockAndTheLocalPalette) {
  // One top-level node per frame, in both the block tree and the easy page.
  ASSERT_EQ(form_->ExtenTree->topLevelItemCount(), 2);
  ASSERT_EQ(form_->EasyTreeView->topLevelItemCount(), 2);
  EXPECT_EQ(form_->EasyTreeView->topLevelItem(1)->text(0), "Frame 1");

  // Frame 0 in file order; the looping block is an application block gifsicle wrote.
  QStringList frame0;
  // Collects captions in tree order but checks only that each one is present, not where the added
  // blocks sit.
  for (int i = 0; i < form_->ExtenTree->topLevelItem(0)->childCount(); ++i) frame0 << Block(0, i)->text(0);
  for (const char* text : {"Application Extension", "Text extension", "Comment Extension", "Graphic Control Extension",
                           "Netscape Loop Extension"})
    EXPECT_TRUE(frame0.contains(text)) << text << " missing from " << frame0.join(", ").toStdString();
  EXPECT_FALSE(frame0.contains("Local Palette")) << "frame 0 uses the global map";

  QTreeWidgetItem* frame1 = form_->ExtenTree->topLevelItem(1);
  // Frame 1 has only its control block and, because its 200 colours could not share the global
  // map, a local palette node after it.
  ASSERT_EQ(frame1->childCount(), 2);
  EXPECT_EQ(frame1->child(0)->text(0), "Graphic Control Extension");
  EXPECT_EQ(frame1->child(1)->text(0), "Local Palette");
  EXPECT_EQ(frame1->child(1)->data(0, TExtensionsForm::PictureRole).toInt(), 4);

  QTreeWidgetItem* app = BlockNamed(0, "Application Extension");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->data(0, TExtensionsForm::PictureRole).toInt(), 6);
  // Making a block current fills the info rows and the dump.
  form_->ExtenTree->setCurrentItem(app);
  ASSERT_EQ(form_->ListViewInfo->topLevelItemCount(), 3);
  // The application block's 11 header bytes split into 8 for the identifier and 3 for the code:
  // ACMEDATA and 1.0.
  EXPECT_EQ(Row(0), "ACMEDATA");
  EXPECT_EQ(Row(1), "1.0");
  EXPECT_EQ(Row(2), "1");
  EXPECT_TRUE(form_->DelButton->isEnabled());
  const QString dump = form_->MemoPreview->toPlainText();
  const QStringList lines = dump.split('\n');
  ASSERT_GE(lines.size(), 5);
  // AppData's forty bytes, shown as 040.
  EXPECT_EQ(lines[0], "Block: 00   Size: 040 bytes");
  // 65 = 16 hex pairs of three characters each, one separating space and 16 text characters.
  EXPECT_EQ(lines[1], QString(65, '-'));
  // The expected dump prints the square brackets as dots.
  EXPECT_EQ(lines[2], "48 65 6C 6C 6F 2C 20 5B 47 49 46 5D 20 77 6F 72  Hello, .GIF. wor");
  EXPECT_EQ(lines[3], "6C 64 21 20 30 31 32 33 34 35 36 37 38 39 61 62  ld! 0123456789ab");
  // The last row holds 8 bytes, so 24 spaces stand in for the 8 empty hex columns of three
  // characters each before the text column.
  EXPECT_EQ(lines[4], "63 64 65 66 67 68 69 6A " + QString(24, ' ') + " cdefghij");

  form_->ExtenTree->setCurrentItem(BlockNamed(0, "Text extension"));
  EXPECT_EQ(form_->ListViewInfo->topLevelItem(0)->text(0), "Left");
  // The plain-text header begins with a 16-bit left position: 'A' 0x41 is the low byte and 'B'
  // 0x42 the high one, giving 0x4241 = 16961.
  EXPECT_EQ(Row(0), QString::number(0x4241));  // "AB", little-endian

  form_->ExtenTree->setCurrentItem(frame1->child(1));
  EXPECT_EQ(form_->ListViewInfo->topLevelItem(0)->text(0), "Count");
  // GIF colour tables come in powers of two, so 200 colours need a 256-entry table, 2 to the 8th.
  EXPECT_EQ(Row(2), "8 bits");
  EXPECT_FALSE(form_->PaintBoxPalette->isHidden());
  // A palette's rows can be viewed but not edited from this button.
  EXPECT_FALSE(form_->EditButton->isEnabled());
}

TEST_F(ExtensionsExplorer, CommentEditIsSavedAndReadsBack) {
  form_->ExtenTree->setCurrentItem(BlockNamed(0, "Comment Extension"));
  // A comment block's text is shown and edited in the preview memo, not as hex.
  EXPECT_EQ(form_->MemoPreview->toPlainText(), "first comment");
  EXPECT_FALSE(form_->SaveButton->isEnabled()) << "loading the text is no edit";
  form_->MemoPreview->setPlainText("a new comment");
  EXPECT_TRUE(form_->SaveButton->isEnabled());
  form_->SaveButton->click();
  EXPECT_FALSE(form_->SaveButton->isEnabled());
  // Saving a block marks the host's document modified but writes no file; the check below saves
  // one itself.
  EXPECT_TRUE(host_.modified);

  host_.document->SaveToFile(Path("saved.gif").toStdString());
  QByteArray info;
  // Reads the written file with an outside tool, so the check does not lean on this program's own
  // reader.
  ASSERT_TRUE(RunTool("/usr/bin/gifsicle", {"--xinfo", Path("saved.gif")}, &info));
  EXPECT_TRUE(info.contains("comment a new comment")) << info.toStdString();
}

TEST_F(ExtensionsExplorer, RowEditSavesRoundedDelayAndRefusesAnIndexBeyondThePalette) {
  form_->ExtenTree->setCurrentItem(form_->ExtenTree->topLevelItem(1)->child(0));
  // Delays are shown in milliseconds: the stored 10 hundredths read as 100.
  ASSERT_EQ(Row(0), "100");
  form_->ListViewInfo->setCurrentItem(form_->ListViewInfo->topLevelItem(0));
  EXPECT_TRUE(form_->EditButton->isEnabled());
  // Queued before the click because EditButton opens the dialog modally, and click returns only
  // once the dialog closes.
  AnswerModal([](QWidget* modal) {
    auto* dialog = qobject_cast<TEditPropertyForm*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->PropertyLabel->text(), "Property:Delay");
    EXPECT_TRUE(dialog->ValueSpin->isVisible());
    dialog->ValueSpin->setValue(75);
    dialog->accept();
  });
  form_->EditButton->click();
  // The dialog's value lands in the row only; the document is untouched until Save.
  EXPECT_EQ(Row(0), "75");
  EXPECT_TRUE(form_->SaveButton->isEnabled());

  // A transparent index the frame's 256 colours do not hold: refused, nothing written.
  form_->ListViewInfo->topLevelItem(2)->setText(1, "300");
  QString error;
  AcceptBox(&error);
  form_->SaveButton->click();
  EXPECT_TRUE(error.startsWith("TransparentColor: 300 is outside 0 to 255.")) << error.toStdString();
  EXPECT_TRUE(form_->SaveButton->isEnabled()) << "the edits wait to be put right";
  // The delay also stays at 10: the pending 75 from the same batch was not written, so Save writes
  // all rows or none.
  EXPECT_EQ(Control(*host_.document, 1)->DelayHundredths(), 10);

  form_->ListViewInfo->topLevelItem(2)->setText(1, "7");
  form_->SaveButton->click();
  std::unique_ptr<TGifDocument> back = SavedAndRead();
  // 75 ms is 7.5 hundredths; rounding half to even gives 8.
  EXPECT_EQ(Control(*back, 1)->DelayHundredths(), 8) << "75 ms rounds half to even";
  EXPECT_EQ(Control(*back, 1)->TransparentIndex(), 7);
}

TEST_F(ExtensionsExplorer, LeavingUnsavedEditsWarnsAndDropsThem) {
  form_->ExtenTree->setCurrentItem(form_->ExtenTree->topLevelItem(1)->child(0));
  form_->ListViewInfo->topLevelItem(0)->setText(1, "990");
  // Setting a row's text directly does not enable Save, so the pending edit is flagged by hand.
  form_->SaveButton->setEnabled(true);
  QString warning;
  AcceptBox(&warning);
  // Moving to another node while Save is enabled raises the warning and then discards the rows.
  form_->ExtenTree->setCurrentItem(form_->ExtenTree->topLevelItem(0));
  EXPECT_EQ(warning, "Extension has not be saved");
  EXPECT_FALSE(form_->SaveButton->isEnabled());
  EXPECT_EQ(Control(*host_.document, 1)->DelayHundredths(), 10);
}

TEST_F(ExtensionsExplorer, EasyPageAppliesToAllAndRefusesBadFields) {
  form_->EasyTreeView->setCurrentItem(form_->EasyTreeView->topLevelItem(1));
  EXPECT_EQ(host_.selected, 1);
  // The easy page shows the chosen frame's delay in milliseconds as well.
  EXPECT_EQ(form_->DelayEdit->text(), "100");
  // The loop count edit is enabled only for frame 0, which holds the loop block.
  EXPECT_FALSE(form_->LoopsEdit->isEnabled()) << "only frame 0 loops";

  struct Bad {
    const char* delay;
    const char* index;
    const char* error;
  };
  // Each case has one bad field; a parse error has no frame prefix, while a range error names the
  // frame, here frame 0.
  for (const Bad& bad : {Bad{"12x", "0", "Delay: \"12x\" is not a whole number."},
                         Bad{"700000", "0", "Frame 0: Delay: 700000 is outside 0 to 655359."},
                         Bad{"100", "256", "Frame 0: Transparent: 256 is outside 0 to 255."}}) {
    form_->DelayEdit->setText(bad.delay);
    form_->TransparentEdit->setText(bad.index);
    QString error;
    AcceptBox(&error);
    form_->ApplyAllButton->click();
    EXPECT_TRUE(error.startsWith(bad.error)) << error.toStdString();
    // The whole apply is refused: no frame changed and the host is not marked modified.
    EXPECT_EQ(Control(*host_.document, 0)->DelayHundredths(), 10) << bad.delay;
    EXPECT_FALSE(host_.modified);
  }

  // 255 ms is stored as 25 hundredths, with the remainder dropped rather than rounded as in the
  // row edit; by the same rule 655359, the highest delay accepted, still fits as 65535.
  form_->DelayEdit->setText("255");
  form_->TransparentEdit->setText("3");
  form_->TransparentCheck->setChecked(true);
  // Apply All writes the same delay and transparency to every frame's control block; the check box
  // is what turns transparency on.
  form_->ApplyAllButton->click();
  std::unique_ptr<TGifDocument> back = SavedAndRead();
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(Control(*back, f)->DelayHundredths(), 25) << "frame " << f;
    EXPECT_TRUE(Control(*back, f)->TransparencyOn());
    EXPECT_EQ(Control(*back, f)->TransparentIndex(), 3);
  }
}

TEST_F(ExtensionsExplorer, TransparentColourFromThePalettePicker) {
  form_->EasyTreeView->setCurrentItem(form_->EasyTreeView->topLevelItem(1));
  host_.pickIndex = 5;
  // Calls the host's PickColor with frame 1's own map from the display copy, so index 5 comes back
  // as that map's colour.
  form_->ColorButton->click();
  EXPECT_EQ(form_->TransparentEdit->text(), "5");
  EXPECT_EQ(form_->ColorShape->Color(), host_.display->FrameItems().FrameAt(1)->OwnColorMap().ColorAt(5));
  // Picking only fills the easy page's fields.
  EXPECT_EQ(Control(*host_.document, 1)->TransparencyOn(), false) << "blocks change only on Apply";
}

TEST_F(ExtensionsExplorer, AddOffersLoopingOnlyOnFrameZeroAndDeleteRemoves) {
  // Making the frame node current, not one of its blocks, is what points Add at frame 1.
  form_->ExtenTree->setCurrentItem(form_->ExtenTree->topLevelItem(1));
  AnswerModal([](QWidget* modal) {
    auto* dialog = qobject_cast<TExtensType*>(modal);
    ASSERT_NE(dialog, nullptr);
    // The type dialog opens with Comment chosen and hides the loop choice away from frame 0.
    EXPECT_TRUE(dialog->CommentButton->isChecked());
    EXPECT_FALSE(dialog->LoopButton->isVisible());
    dialog->ControlButton->setChecked(true);
    dialog->accept();
  });
  form_->AddButton->click();
  TGifFrame* frame1 = host_.document->FrameItems().FrameAt(1);
  // Frame 1 now holds two control blocks; the frame's extension list does not count the local
  // palette.
  ASSERT_EQ(frame1->FrameExtensions().ItemCount(), 2);
  // The new block is shown after the existing one and before the palette node.
  EXPECT_EQ(Block(1, 1)->text(0), "Graphic Control Extension");
  EXPECT_EQ(Block(1, 2)->text(0), "Local Palette");

  form_->ExtenTree->setCurrentItem(Block(1, 1));
  // Delete asks for confirmation first; the box's text is not checked.
  AcceptBox(nullptr);
  form_->DelButton->click();
  EXPECT_EQ(frame1->FrameExtensions().ItemCount(), 1);
  // The rebuilt tree shows one control block and the palette node.
  EXPECT_EQ(form_->ExtenTree->topLevelItem(1)->childCount(), 2);
  // Adding and then removing a second control block must still leave a file that saves and loads.
  SavedAndRead();  // still a file that reads
}

}  // namespace
