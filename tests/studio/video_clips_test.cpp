// Clips and drops as a user meets them: a clip opened shows its choices and becomes
// the GIF beside it; a cancelled or damaged one leaves the open document; files
// dropped on the window open, on the frames list go in at the drop point in order;
// a folder is refused; Export as writes a checked file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QSpinBox>
#include <QUrl>
#include <cstdlib>

#include "export_commands.h"
#include "file_drops.h"
#include "files_list_view.h"
#include "frame_list_edits.h"
#include "gif_frame.h"
#include "modal_answer.h"
#include "open_video_form.h"
#include "studio_test_window.h"

namespace {
bool RunShell(const QString& command) { return std::system(command.toLocal8Bit().constData()) == 0; }

class StudioClips : public TStudioTestWindow {
protected:
  TStudioSession& Session() { return Form().Session(); }
  void Open(const QString& path) {
    Form().RunCommand([&] { Session().OpenAnimationFile(path); });
  }
  QString MakeClip(const QString& name) {
    const QString clip = Path(name);
    // 50 frames at 25 per second make a two-second clip of 160 x 96. The tests' frame counts come
    // from this length: for example, one second at 10 per second gives 10 frames. The path is put
    // in single quotes for the shell.
    EXPECT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=160x96:rate=25 -frames:v 50 -c:v libx264 "
                         "-pix_fmt yuv420p '" + clip + "'"));
    return clip;
  }
  // A one-frame picture of one colour.
  QString MakePicture(const QString& name, const char* color) {
    const QString path = Path(name);
    // Each picture is one flat colour, so once it is inserted as a frame, its centre pixel alone
    // tells which picture it was.
    EXPECT_TRUE(RunShell(QString("ffmpeg -v error -f lavfi -i color=%1:size=24x24 -frames:v 1 '%2'").arg(color, path)));
    return path;
  }
  // Three frames of 24 x 24.
  QString MakeGif() {
    const QString path = Path("base.gif");
    // base.gif is the document most tests start from; the drop and insert tests count its three
    // frames and compare against them.
    EXPECT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=24x24:rate=10 -frames:v 3 '" + path + "'"));
    return path;
  }
  TRGB Middle(int frame) {
    // Samples pixel (12, 12), the centre of the 24 x 24 pictures made here; FrameAt's result is
    // dereferenced without a check, so the frame index must exist.
    const TBitmap picture = FramePicture(*Session().Document->FrameItems().FrameAt(frame));
    return picture.ColorAt(12, 12);
  }
  // The colour within the few levels a made picture is off by.
  static bool Near(TRGB a, TRGB b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 8; }
  void Drop(QWidget* target, const QStringList& paths, QPoint at) {
    // The mime data lives on this stack frame and both events only point at it, so both are sent
    // before Drop returns.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // A drop reaches only the widget that took the drag as it entered.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // ASSERT_TRUE here returns only from Drop, so a refused drag skips the drop while the calling
    // test goes on to its own checks, which then fail.
    ASSERT_TRUE(enter.isAccepted());
    // The drop carries the same position as the enter event, so where the files land in a list is
    // decided by this point.
    QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  // Found by object name; this returns null if no child has that name.
  QListWidget* FramesList() { return Form().findChild<QListWidget*>("ImagePicker"); }
};

TEST_F(StudioClips, OpeningAClipShowsItsChoicesAndOpensTheGifMadeWithThem) {
  const QString clip = MakeClip("holiday.mp4");
  QString estimate;
  bool previews = false;
  // The answer runs when the open-video form is shown as a modal during Open below, so it is
  // registered first and its captured values are checked only after Open returns.
  AnswerModal([&](QWidget* modal) {
    auto* form = qobject_cast<TOpenVideoForm*>(modal);
    ASSERT_NE(form, nullptr);
    // Start 0.4 s and end 1.4 s cut one second out of the two-second clip; with the rate set to 10
    // and the width to 80, the expected result is 10 frames of 80 x 48, the height keeping the 160
    // x 96 ratio.
    form->findChild<QDoubleSpinBox*>("StartEdit")->setValue(0.4);
    form->findChild<QDoubleSpinBox*>("EndEdit")->setValue(1.4);
    form->findChild<QCheckBox*>("KeepRateCheck")->setChecked(false);
    form->findChild<QDoubleSpinBox*>("FrameRateEdit")->setValue(10);
    form->findChild<QCheckBox*>("KeepSizeCheck")->setChecked(false);
    form->findChild<QSpinBox*>("WidthEdit")->setValue(80);
    estimate = form->EstimateText();
    // Pending events are run, and the start is set again, before the two preview labels are read,
    // so their pixmaps are checked after the form has had the chance to fill them.
    QApplication::processEvents();
    form->findChild<QDoubleSpinBox*>("StartEdit")->setValue(0.4);
    previews = !form->findChild<QLabel*>("StartPreview")->pixmap().isNull() &&
               !form->findChild<QLabel*>("EndPreview")->pixmap().isNull();
    // A picture of the form is saved only when the screenshot variable names a folder; none of the
    // checks depend on it.
    if (const QByteArray shots = qgetenv("REELCRAFT_SCREENSHOTS"); !shots.isEmpty())
      form->grab().save(QString::fromLocal8Bit(shots) + "/open-video-form.png");
    form->accept();
  });
  Open(clip);
  // The estimate is expected as 10 frames times (80 × 48 + 1024) bytes, that is 10 × 4864 = 48640,
  // in the system locale's size format.
  EXPECT_EQ(estimate, "About 10 frames of 80 × 48, " + QLocale::system().formattedDataSize(10 * (80 * 48 + 1024)));
  EXPECT_TRUE(previews);
  ASSERT_TRUE(Session().Document);
  EXPECT_EQ(Session().FrameCount(), 10);
  EXPECT_EQ(Session().Document->Width(), 80);
  // The GIF takes the clip's name and folder with a .gif extension, and it is written to disk as
  // well as opened.
  EXPECT_EQ(Session().CurrentFileName, Path("holiday.gif"));
  EXPECT_TRUE(QFileInfo::exists(Path("holiday.gif")));
}

TEST_F(StudioClips, ACancelledOrDamagedClipLeavesTheOpenDocument) {
  Open(MakeGif());
  ASSERT_TRUE(Session().Document);
  // Keeps the document's address, so the checks below prove the very same object remains, not just
  // one with equal content.
  const TGifDocument* before = Session().Document.get();
  const QString clip = MakeClip("clip.mp4");
  // Rejecting the open-video form must leave no GIF written for the clip.
  AnswerModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  Open(clip);
  EXPECT_EQ(Session().Document.get(), before);
  EXPECT_EQ(Session().CurrentFileName, Path("base.gif"));
  EXPECT_FALSE(QFileInfo::exists(Path("clip.gif")));

  const QString broken = Path("broken.webm");
  { QFile file(broken); ASSERT_TRUE(file.open(QIODevice::WriteOnly)); file.write("no video in here"); }
  QString reported;
  AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    reported = box->text();
    box->accept();
  });
  Open(broken);
  EXPECT_NE(reported.indexOf("broken.webm"), -1) << reported.toStdString();
  EXPECT_EQ(Session().Document.get(), before);
  EXPECT_EQ(Session().CurrentFileName, Path("base.gif"));
}

TEST_F(StudioClips, DropsOpenOnTheWindowAndInsertInOrderOnTheFramesList) {
  const QString gif = MakeGif();
  // A drop on the window itself opens the file as the document instead of inserting it.
  Drop(&Form(), {gif}, QPoint(10, 10));
  ASSERT_TRUE(Session().Document);
  EXPECT_EQ(Session().CurrentFileName, gif);
  ASSERT_EQ(Session().FrameCount(), 3);
  // The old second frame's colour is kept, to find where that frame moved after the insert.
  const TRGB second = Middle(1);

  QListWidget* list = FramesList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  const QString red = MakePicture("red.png", "red"), blue = MakePicture("blue.png", "blue");
  // Dropped on the second entry: before it, red then blue.
  Drop(list->viewport(), {red, blue}, list->visualItemRect(list->item(1)).center());
  // Two pictures inserted before index 1 give 3 + 2 = 5 frames: old first, red, blue, old second,
  // old third.
  ASSERT_EQ(Session().FrameCount(), 5);
  EXPECT_TRUE(Near(Middle(1), TRGB{255, 0, 0}));
  EXPECT_TRUE(Near(Middle(2), TRGB{0, 0, 255}));
  EXPECT_EQ(Middle(3), second);
  // Below the entries: at the end.
  list->setFixedHeight(300);
  // Lets the new fixed height take effect so the list has empty space below its last entry; the
  // assert after it keeps the drop point inside the viewport.
  QApplication::processEvents();
  const QRect last = list->visualItemRect(list->item(list->count() - 1));
  ASSERT_LT(last.bottom() + 10, list->viewport()->height());
  Drop(list->viewport(), {red}, QPoint(5, last.bottom() + 10));
  ASSERT_EQ(Session().FrameCount(), 6);
  // With six frames, the appended red one is last, at index 5.
  EXPECT_TRUE(Near(Middle(5), TRGB{255, 0, 0}));
}

TEST_F(StudioClips, AClipDroppedOnTheFramesListGoesInAtTheDropPointWithItsChoices) {
  Open(MakeGif());
  // The first and second frames' colours mark both sides of the insertion point.
  const TRGB first = Middle(0), second = Middle(1);
  const QString clip = MakeClip("clip.mp4");
  AnswerModal([](QWidget* modal) {
    auto* form = qobject_cast<TOpenVideoForm*>(modal);
    ASSERT_NE(form, nullptr);
    // Rate 5 over the whole two-second clip gives 10 frames, since no start or end is changed
    // here.
    form->findChild<QCheckBox*>("KeepRateCheck")->setChecked(false);
    form->findChild<QDoubleSpinBox*>("FrameRateEdit")->setValue(5);
    form->accept();
  });
  QListWidget* list = FramesList();
  Drop(list->viewport(), {clip}, list->visualItemRect(list->item(1)).center());
  // The 10 clip frames go in before index 1, so the old first frame stays at 0 and the old second
  // moves to 1 + 10 = 11.
  ASSERT_EQ(Session().FrameCount(), 3 + 10);
  EXPECT_EQ(Middle(0), first);
  EXPECT_EQ(Middle(11), second);
  // The document keeps its own name.
  EXPECT_EQ(Session().CurrentFileName, Path("base.gif"));
}

TEST_F(StudioClips, TheExplorerDragsItsFilesAsAUriList) {
  const QString gif = MakeGif();
  auto* files = Form().findChild<TTavrinCustomFilesListView*>();
  ASSERT_NE(files, nullptr);
  files->SetDirectory(dir_.path());
  int row = -1;
  // The loop processes events until some row's path is the GIF or ten seconds pass; view and model
  // are checked for null on every round.
  for (QDeadlineTimer deadline(10000); row < 0 && !deadline.hasExpired(); QApplication::processEvents()) {
    QAbstractItemView* view = files->CurrentView();
    for (int i = 0; view && view->model() && i < view->model()->rowCount(); ++i)
      if (files->FilePathAt(i) == gif) row = i;
  }
  ASSERT_GE(row, 0);
  files->SelectIndex(row);
  // The drag data is owned here by unique_ptr and must hold exactly the one selected file, as a
  // local-file URL.
  std::unique_ptr<QMimeData> data(ExplorerDragData(files->CurrentView()));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(gif)});
  // What it carries, dropped on the window, opens.
  Drop(&Form(), {data->urls().first().toLocalFile()}, QPoint(10, 10));
  EXPECT_EQ(Session().CurrentFileName, gif);
}

TEST_F(StudioClips, AFolderDroppedIsRefusedWithAMessage) {
  Open(MakeGif());
  // A real, empty folder, so the refusal is for a folder and not for a missing path.
  QDir(dir_.path()).mkdir("pictures");
  QString reported;
  AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    reported = box->text();
    box->accept();
  });
  Drop(FramesList()->viewport(), {Path("pictures")}, QPoint(5, 5));
  // The text must equal FolderDropText exactly, and the document keeps its three frames and its
  // name.
  EXPECT_EQ(reported, FolderDropText(Path("pictures")));
  EXPECT_EQ(Session().FrameCount(), 3);
  EXPECT_EQ(Session().CurrentFileName, Path("base.gif"));
}

TEST_F(StudioClips, ExportAsWritesACheckedFileAndSaysWhatMp4CannotHold) {
  Open(MakeGif());
  auto* exporter = Form().findChild<TExportCommands*>("ExportCommands");
  ASSERT_NE(exporter, nullptr);
  TExportOptions options;
  // WebP export with default options succeeds with no question answered, and the file it writes
  // must not be empty.
  EXPECT_TRUE(exporter->ExportTo(Path("out.webp"), options));
  EXPECT_TRUE(QFileInfo(Path("out.webp")).size() > 0);
  // The GIF loops for ever: MP4 holds no loop count, and the user is asked first.
  QString asked;
  AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    asked = box->text();
    box->reject();
  });
  // Rejecting the question makes ExportTo return false and leaves no out.mp4 on disk.
  EXPECT_FALSE(exporter->ExportTo(Path("out.mp4"), options));
  EXPECT_NE(asked.indexOf("MP4 holds no loop count"), -1) << asked.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Path("out.mp4")));
}
}  // namespace
