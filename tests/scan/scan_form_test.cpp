// The scanning dialog: scanning the test device's colour pattern off the window's
// thread, selecting a rectangle, the hand-over file and the frame made from it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>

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
constexpr int ScanWaitMs = 30000;

QString Path(const fs::path& path) { return QString::fromStdString(path.string()); }

void Scan(TScanForm& form) {
  QSignalSpy ended(&form, &TScanForm::ScanEnded);
  form.ScanButtonClick();
  ASSERT_TRUE(ended.wait(ScanWaitMs));
}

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
  options.back().second = "100";
  form.SetScanOptions(options);
  form.show();
  EXPECT_EQ(form.windowTitle(), ScanText::Caption);
  Scan(form);
  ASSERT_TRUE(form.HasPicture());
  const TBitmap scanned = ImageToBitmap(form.Picture());
  EXPECT_EQ(CompareBitmaps(scanned, ScanimagePicture("test:0", options), TMatch::Colors), "");
  const QRect whole(QPoint(0, 0), form.Picture().size());
  EXPECT_EQ(form.findChild<QWidget*>("PrevImage")->size(), whole.size());
  EXPECT_EQ(form.Selection(), whole);
  auto* handles = form.findChild<TSelectionHandles*>("StchHandle");
  ASSERT_TRUE(handles->isVisible() && handles->isEnabled());

  // The bottom-right handle, dragged up and left, then the inside dragged down.
  Drag(handles, whole.bottomRight() + QPoint(1, 1), whole.bottomRight() + QPoint(1, 1) - QPoint(100, 150));
  EXPECT_EQ(form.Selection(), QRect(0, 0, whole.width() - 100, whole.height() - 150));
  Drag(handles, QPoint(20, 20), QPoint(31, 26));
  const QRect selection(11, 6, whole.width() - 100, whole.height() - 150);
  EXPECT_EQ(form.Selection(), selection);
  // Dragging past the picture's edge stops at it.
  Drag(handles, QPoint(40, 40), QPoint(-500, 40));
  EXPECT_EQ(form.Selection().left(), 0);
  Drag(handles, QPoint(40, 40), QPoint(51, 40));

  // Scrolling changes nothing of what is written.
  auto* scroll = form.findChild<QScrollArea*>("ScrollBox1");
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  form.SetFrameButtonClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const TBitmap handed = LoadScannedPicture(form.HandOverFile());
  TBitmap expected(selection.width(), selection.height(), 24);
  for (int y = 0; y < selection.height(); ++y)
    for (int x = 0; x < selection.width(); ++x)
      expected.SetColorAt(x, y, scanned.ColorAt(selection.left() + x, selection.top() + y));
  EXPECT_EQ(CompareBitmaps(handed, expected, TMatch::Colors), "");

  // The main window's step: the picture replaces a frame, and the GIF keeps it.
  TGifDocument animation;
  animation.AppendFrame(TBitmap(10, 10, 24));
  animation.FrameItems().FrameAt(0)->ReplaceFromGraphic(&handed);
  animation.SaveToFile((folder / "scanned.gif").string());
  TGifDocument reread;
  reread.LoadFromFile((folder / "scanned.gif").string());
  ASSERT_EQ(reread.FrameItems().ItemCount(), 1);
  EXPECT_EQ(CompareBitmaps(*reread.FrameItems().FrameAt(0)->FrameBitmap(), expected, TMatch::Psnr, 30), "");
}

TEST(ScanForm, OKBeforeAnyScanClosesWithCancelAndWritesNothing) {
  TTempFolder folder;
  TScanForm form;
  form.SetHandOverFile(Path(folder / "gif.dat"));
  form.show();
  form.SetFrameButtonClick();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(folder / "gif.dat"));
}

TEST(ScanForm, ASecondScanReplacesThePictureAndTheSelection) {
  TScanForm form;
  form.SetScanOptions(ColorPattern());
  Scan(form);
  form.SetSelection(QRect(5, 5, 10, 10));
  TScanOptions smaller = ColorPattern();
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
  EXPECT_TRUE(WaitUntil([&] { return ++painted > 3; }));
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
    chooser->setTextValue("Noname frontend-tester (test:1)");
    chooser->accept();
  });
  form.SetScanButtonClick();
  ASSERT_TRUE(listed.count() == 1 || listed.wait(ScanWaitMs));
  EXPECT_TRUE(offered.contains("Noname frontend-tester (test:0)"));
  EXPECT_EQ(form.DeviceName(), "test:1");
}

TEST(ScanHandOver, TheProgramsFolderWhenWritableElseTheUsersDataFolder) {
  QStandardPaths::setTestModeEnabled(true);
  TTempFolder folder;
  EXPECT_EQ(ScanHandOverPath(Path(folder.Path())), Path(folder / "gif.dat"));
  // A folder nothing can be made in, whoever runs the test: it is a file.
  const fs::path notAFolder = folder / "program";
  SaveBytes(notAFolder, {'x'});
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  EXPECT_EQ(ScanHandOverPath(Path(notAFolder)), data + "/gif.dat");
  EXPECT_TRUE(QDir(data).exists());
}
}  // namespace
