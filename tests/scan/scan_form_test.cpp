// The scanning dialog: scanning the test device's colour pattern off the window's
// thread, selecting a rectangle, the hand-over file and the frame made from it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include "gif_document.h"
#include "gif_frame.h"
#include "image_conversion.h"
#include "scan_form.h"
#include "scan_test_support.h"
#include "scan_texts.h"
#include "selection_handles.h"
#include "toolkit_test_util.h"

namespace fs = std::filesystem;

namespace {
// Upper bound on each wait below for ScanEnded, DevicesListed or SettingsListed.
constexpr int ScanWaitMs = 30000;

QString Path(const fs::path& path) { return QString::fromStdString(path.string()); }

// QSignalSpy::wait counts only emissions after it starts, so this helper relies on ScanEnded
// arriving after ScanButtonClick returns, as it does when the scan runs on another thread.
void Scan(TScanForm& form) {
  QSignalSpy ended(&form, &TScanForm::ScanEnded);
  form.ScanButtonClick();
  ASSERT_TRUE(ended.wait(ScanWaitMs));
}

// Sends press, one move and release straight to the widget, synchronously, in the widget's own
// coordinates. The release carries no held buttons, since none remain down after it.
void Drag(QWidget* widget, QPoint from, QPoint to) {
  auto send = [widget](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

TEST(ScanForm, TheScanShowsUnscaledWithTheSelectionOverAllAndOKWritesTheSelectedPiece) {
  TTempFolder folder;
  TScanForm form;
  form.SetHandOverFile(Path(folder / "gif.dat"));
  // 100 dpi: taller than the scroll box, so it scrolls.
  TScanOptions options = ColorPattern();
  // Replaces the value of ColorPattern()'s last option, the resolution, without changing the other
  // options.
  options.back().second = "100";
  form.SetScanOptions(options);
  form.show();
  EXPECT_EQ(form.windowTitle(), ScanText::Caption);
  Scan(form);
  ASSERT_TRUE(form.HasPicture());
  const TBitmap scanned = ImageToBitmap(form.Picture());
  EXPECT_EQ(CompareBitmaps(scanned, ScanimagePicture("test:0", options), TMatch::Colors), "");
  const QRect whole(QPoint(0, 0), form.Picture().size());
  // A preview the same size as the picture means the scan is shown unscaled.
  EXPECT_EQ(form.findChild<QWidget*>("PrevImage")->size(), whole.size());
  EXPECT_EQ(form.Selection(), whole);
  auto* handles = form.findChild<TSelectionHandles*>("StchHandle");
  ASSERT_TRUE(handles->isVisible() && handles->isEnabled());

  // The bottom-right handle, dragged up and left, then the inside dragged down.
  Drag(handles, whole.bottomRight() + QPoint(1, 1), whole.bottomRight() + QPoint(1, 1) - QPoint(100, 150));
  EXPECT_EQ(form.Selection(), QRect(0, 0, whole.width() - 100, whole.height() - 150));
  // Dragging from inside moves the whole selection by (11, 6) and keeps its size, giving the
  // rectangle checked next.
  Drag(handles, QPoint(20, 20), QPoint(31, 26));
  const QRect selection(11, 6, whole.width() - 100, whole.height() - 150);
  EXPECT_EQ(form.Selection(), selection);
  // Dragging past the picture's edge stops at it.
  Drag(handles, QPoint(40, 40), QPoint(-500, 40));
  EXPECT_EQ(form.Selection().left(), 0);
  // Moving back by +11 restores the selection at (11, 6), so the selection rectangle used below is
  // current again.
  Drag(handles, QPoint(40, 40), QPoint(51, 40));

  // Scrolling changes nothing of what is written.
  auto* scroll = form.findChild<QScrollArea*>("ScrollBox1");
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
  // The view is scrolled to the bottom before the write, so the written piece must not depend on
  // where the view is scrolled.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  form.SetFrameButtonClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const TBitmap handed = LoadScannedPicture(form.HandOverFile());
  // The expected piece is copied pixel by pixel from the scan, offset by the selection's top-left
  // corner.
  TBitmap expected(selection.width(), selection.height(), 24);
  for (int y = 0; y < selection.height(); ++y)
    for (int x = 0; x < selection.width(); ++x)
      expected.SetColorAt(x, y, scanned.ColorAt(selection.left() + x, selection.top() + y));
  EXPECT_EQ(CompareBitmaps(handed, expected, TMatch::Colors), "");

  // The main window's step: the picture replaces a frame, and the GIF keeps it.
  TGifDocument animation;
  // A 10 × 10 placeholder frame is replaced with the scanned piece, as the main window does.
  animation.AppendFrame(TBitmap(10, 10, 24));
  animation.FrameItems().FrameAt(0)->ReplaceFromGraphic(&handed);
  animation.SaveToFile((folder / "scanned.gif").string());
  TGifDocument reread;
  reread.LoadFromFile((folder / "scanned.gif").string());
  ASSERT_EQ(reread.FrameItems().ItemCount(), 1);
  // A GIF frame holds at most 256 colours, so the reread frame is compared by PSNR with 30 as the
  // bound rather than colour for colour.
  EXPECT_EQ(CompareBitmaps(*reread.FrameItems().FrameAt(0)->FrameBitmap(), expected, TMatch::Psnr, 30), "");
}

TEST(ScanForm, OKBeforeAnyScanClosesWithCancelAndWritesNothing) {
  TTempFolder folder;
  TScanForm form;
  form.SetHandOverFile(Path(folder / "gif.dat"));
  form.show();
  // With no picture yet, OK rejects the dialog and creates no hand-over file.
  form.SetFrameButtonClick();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(folder / "gif.dat"));
}

TEST(ScanForm, ASecondScanReplacesThePictureAndTheSelection) {
  TScanForm form;
  form.SetScanOptions(ColorPattern());
  Scan(form);
  // This selection must not survive the second scan.
  form.SetSelection(QRect(5, 5, 10, 10));
  TScanOptions smaller = ColorPattern();
  // The second scan runs at 30 dpi, so its picture, and with it the whole-picture selection, is
  // smaller than the first.
  smaller.back().second = "30";
  form.SetScanOptions(smaller);
  Scan(form);
  ASSERT_TRUE(form.HasPicture());
  EXPECT_EQ(form.Selection(), QRect(QPoint(0, 0), form.Picture().size()));
  EXPECT_EQ(CompareBitmaps(ImageToBitmap(form.Picture()), ScanimagePicture("test:0", smaller), TMatch::Colors), "");
}

TEST(ScanForm, TheWindowStaysUsableDuringAScanAndCancelStopsIt) {
  TScanForm form;
  TScanOptions slow = ColorPattern();
  slow.insert(slow.end(), {{"read-limit", "yes"}, {"read-limit-size", "1"}, {"read-delay", "yes"},
                           {"read-delay-duration", "200000"}});
  form.SetScanOptions(slow);
  form.show();
  QSignalSpy ended(&form, &TScanForm::ScanEnded);
  form.ScanButtonClick();
  // The scan runs elsewhere: this thread goes on handling events and sees its progress.
  EXPECT_TRUE(form.Scanning());
  EXPECT_TRUE(form.findChild<QProgressBar*>("ScanProgress")->isVisible());
  int painted = 0;
  // The predicate is true on its fourth evaluation, so this checks that the window keeps handling
  // events during the scan, not that some condition is reached.
  EXPECT_TRUE(WaitUntil([&] { return ++painted > 3; }));
  // Rejecting during a scan must stop it at once: right afterwards no scan runs, ScanEnded has
  // fired exactly once, and there is no picture.
  form.reject();
  EXPECT_FALSE(form.Scanning());
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(form.HasPicture());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(ScanForm, AHandOverFileThatCannotBeWrittenKeepsTheDialogOpen) {
  TTempFolder folder;
  TScanForm form;
  form.SetScanOptions(ColorPattern());
  // The folder "missing" is never created, so writing the hand-over file fails.
  form.SetHandOverFile(Path(folder / "missing" / "gif.dat"));
  form.show();
  Scan(form);
  QString message;
  AnswerNext<QMessageBox>([&](QMessageBox* box) {
    message = box->text();
    box->accept();
  });
  form.SetFrameButtonClick();
  EXPECT_TRUE(message.startsWith("Cannot write picture file")) << message.toStdString();
  // After a failed write the dialog stays open and not accepted, so the scan is not lost.
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST(ScanForm, SelectScanerChoosesTheDeviceOfTheNextScan) {
  TScanForm form;
  form.show();
  QSignalSpy listed(&form, &TScanForm::DevicesListed);
  QStringList offered;
  AnswerNext<QInputDialog>([&](QInputDialog* chooser) {
    offered = chooser->comboBoxItems();
    // The answer is a device title; DeviceName must map it back to the device name "test:1".
    chooser->setTextValue("Noname frontend-tester (test:1)");
    chooser->accept();
  });
  form.SetScanButtonClick();
  // count() == 1 covers DevicesListed having fired during SetScanButtonClick itself.
  ASSERT_TRUE(listed.count() == 1 || listed.wait(ScanWaitMs));
  EXPECT_TRUE(offered.contains("Noname frontend-tester (test:0)"));
  EXPECT_EQ(form.DeviceName(), "test:1");
}

TEST(ScanForm, ModeAndResolutionComeFromTheDeviceAndDecideTheScan) {
  TScanForm form;
  // Only the test picture is fixed, so mode and resolution come from the two boxes.
  form.SetScanOptions({{"test-picture", "Color pattern"}});
  QSignalSpy listed(&form, &TScanForm::SettingsListed);
  form.show();
  // Showing the form starts reading the device's settings; SettingsListed may already have fired
  // inside show().
  ASSERT_TRUE(listed.count() == 1 || listed.wait(ScanWaitMs));
  QStringList modes;
  for (int i = 0; i < form.ModeBox()->count(); ++i) modes << form.ModeBox()->itemText(i);
  EXPECT_EQ(modes, QStringList({"Gray", "Color"}));
  // Colour, at a resolution that makes a page frame-sized (the device's own default
  // would scan a single pixel).
  EXPECT_EQ(form.ModeBox()->currentText(), "Color");
  EXPECT_EQ(form.ResolutionBox()->currentText(), "100 dpi");
  EXPECT_GE(form.ResolutionBox()->findText("50 dpi"), 0);
  EXPECT_GE(form.ResolutionBox()->findText("1200 dpi"), 0);

  struct Case {
    const char* mode;
    const char* resolution;
  } cases[] = {{"Color", "100"}, {"Gray", "50"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    form.ModeBox()->setCurrentText(c.mode);
    form.ResolutionBox()->setCurrentText(QString("%1 dpi").arg(c.resolution));
    Scan(form);
    ASSERT_TRUE(form.HasPicture());
    // A width above 100 shows the box's resolution was used, not the device's single-pixel
    // default.
    EXPECT_GT(form.Picture().width(), 100);
    EXPECT_EQ(CompareBitmaps(ImageToBitmap(form.Picture()),
                             ScanimagePicture("test:0", {{"mode", c.mode},
                                                         {"test-picture", "Color pattern"},
                                                         {"resolution", c.resolution}}),
                             TMatch::Colors),
              "");
  }
}

TEST(ScanForm, AScanBeforeTheSettingsAreShownTakesTheirDefaults) {
  TScanForm form;  // never shown: nothing read yet
  form.SetScanOptions({{"test-picture", "Color pattern"}});
  // The scan itself must read the settings first and then use the defaults chosen from them.
  Scan(form);
  ASSERT_TRUE(form.HasPicture());
  EXPECT_TRUE(form.SettingsRead());
  EXPECT_EQ(form.ResolutionBox()->currentText(), "100 dpi");
  EXPECT_EQ(CompareBitmaps(ImageToBitmap(form.Picture()),
                           ScanimagePicture("test:0", {{"mode", "Color"}, {"test-picture", "Color pattern"},
                                                       {"resolution", "100"}}),
                           TMatch::Colors),
            "");
}

TEST(ScanHandOver, APrivateFolderOfItsOwnGoneWithTheObject) {
  QString folder;
  {
    // Within this scope the handover object owns its folder; the check after the scope is that the
    // folder is gone.
    const TScanHandOver handOver;
    ASSERT_TRUE(handOver.IsValid());
    folder = handOver.Folder();
    EXPECT_EQ(QFileInfo(handOver.FilePath()).dir().path(), folder);
    EXPECT_EQ(QFileInfo(handOver.FilePath()).fileName(), ScanText::HandOverFile);
    // owner_all is read, write and search for the owner only; the comparison is exact, so any
    // group or other bit fails it.
    EXPECT_EQ(fs::status(folder.toStdString()).permissions(), fs::perms::owner_all) << "no one else may enter it";
    // This temporary object makes and removes a folder of its own within this expression.
    EXPECT_NE(TScanHandOver().Folder(), folder) << "a new folder each time";
    WriteHandOverFile(TBitmap(3, 2, 24), handOver.FilePath());
    EXPECT_TRUE(QFile::exists(handOver.FilePath()));
  }
  // The folder is gone with the object even though it still held the written file.
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(ScanHandOver, ALinkWhereTheFileGoesIsReplacedNotFollowed) {
  TTempFolder folder;
  const fs::path victim = folder / "victim.txt";
  SaveBytes(victim, {'k', 'e', 'e', 'p'});
  // gif.dat is a symbolic link to another file, where the hand-over file is to be written.
  fs::create_symlink(victim, folder / "gif.dat");
  TBitmap picture(4, 3, 24);
  // A single red pixel makes the comparison catch a blank or shifted picture.
  picture.SetColorAt(1, 1, TRGB{255, 0, 0});
  WriteHandOverFile(picture, Path(folder / "gif.dat"));
  // The link's target keeps its bytes, and gif.dat itself becomes a regular file holding the
  // picture.
  EXPECT_EQ(LoadBytes(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::is_symlink(folder / "gif.dat"));
  EXPECT_EQ(CompareBitmaps(LoadScannedPicture(Path(folder / "gif.dat")), picture, TMatch::Colors), "");
}
}  // namespace
