// The studio's video and scanning commands as a user meets them: an AVI opened
// becomes the GIF beside it, an animation saved as .avi plays back the same, and a
// scanned piece replaces the selected frame.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "avi_file.h"
#include "gif_frame.h"
#include "modal_answer.h"
#include "reelcraft_form.h"
#include "scan_form.h"
#include "scan_texts.h"
#include "settings_store.h"
#include "studio_actions.h"
#include "studio_dialogs.h"
#include "studio_program.h"
#include "studio_session.h"
#include "studio_test_window.h"

namespace {
// Most callers here wrap it in ASSERT_TRUE, so a failed command stops the test at once.
bool RunShell(const QString& command) { return std::system(command.toLocal8Bit().constData()) == 0; }

// Colours of two pictures agree, pixel for pixel.
bool SameColors(const TBitmap& a, const TBitmap& b) {
  // Pictures of different sizes fail at once, so the loops never read past the edge of the smaller
  // one.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (!(a.ColorAt(x, y) == b.ColorAt(x, y))) return false;
  return true;
}

class StudioVideoAndScan : public TStudioTestWindow {
protected:
  TStudioSession& Session() { return Form().Session(); }
  void Open(const QString& path) {
    // The checks right after Open rely on the open being finished when RunCommand returns.
    Form().RunCommand([&] {
      Session().OpenAnimationFile(path);
    });
  }
};

TEST_F(StudioVideoAndScan, OpeningAnAviAsksBeforeReplacingItsGifThenOpensTheConvertedGif) {
  const QString video = Path("clip.avi"), gif = Path("clip.gif");
  // Makes four MJPEG frames of 64 x 48. The GIF beside it is then faked with text so the overwrite
  // question appears.
  ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 4 -c:v mjpeg '" + video + "'"));
  { std::ofstream(gif.toStdString()) << "older"; }

  QString asked;
  AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    asked = box->text();
    // Cancel on the overwrite question must stop the whole open: no document is shown and the
    // window title stays as it was.
    box->button(QMessageBox::Cancel)->click();
  });
  Open(video);
  EXPECT_EQ(asked, "File " + gif + " already exist. Overwrite?");
  // Nothing opened: the window is as it was.
  EXPECT_FALSE(Session().Document);
  EXPECT_TRUE(Session().CurrentFileName.isEmpty());

  std::vector<QImage> shown;
  // Every frame the session announces while converting is collected; the form is the context
  // object, so the connection ends when the form is destroyed.
  QObject::connect(&Session(), &TStudioSession::VideoFrameConverted, &Form(),
                   [&](const QImage& frame) { shown.push_back(frame); });
  // This time Ok allows the old GIF to be overwritten.
  AnswerModal([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click(); });
  Open(video);
  ASSERT_TRUE(Session().Document);
  EXPECT_EQ(Session().FrameCount(), 4);
  EXPECT_EQ(Session().CurrentFileName, gif);
  EXPECT_EQ(Form().windowTitle(), "Tavrin Reelcraft: clip.gif");
  // The announced frames end with a null image, so a conversion that showed any frame yields at
  // least two entries; the first keeps the clip's 64 x 48 size.
  ASSERT_GE(shown.size(), 2u);  // a frame while converting, then the end
  EXPECT_EQ(shown.front().size(), QSize(64, 48));
  EXPECT_TRUE(shown.back().isNull());
  // A fresh document read from disk shows that the written GIF holds four frames, not only the one
  // in memory.
  TGifDocument written;
  written.LoadFromFile(gif.toStdString());
  EXPECT_EQ(written.FrameItems().ItemCount(), 4);
}

TEST_F(StudioVideoAndScan, ADamagedAviIsReportedAndTheStudioOpensTheNextFile) {
  const QString video = Path("broken.avi");
  { std::ofstream(video.toStdString()) << "RIFF....AVI nothing of a video"; }
  QString reported;
  AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    reported = box->text();
    box->accept();
  });
  Open(video);
  // The report is the file's name, a colon and the reader's own text.
  EXPECT_EQ(reported, QString("broken.avi: ") + AviText::OpenStreamFailed);  // a RIFF list without streams
  EXPECT_FALSE(Session().Document);
  EXPECT_FALSE(QFile::exists(Path("broken.gif")));

  const QString other = Path("other.avi");
  ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=5 -frames:v 2 -c:v mjpeg '" + other + "'"));
  // A good file opened right after the failure opens normally with its two frames.
  Open(other);
  ASSERT_TRUE(Session().Document);
  EXPECT_EQ(Session().FrameCount(), 2);
}

TEST_F(StudioVideoAndScan, SavingAsAviWritesAVideoThatReadsBackAsTheAnimation) {
  // Three frames of few colours, a quarter second each.
  const QString source = Path("source.gif");
  // ImageMagick draws three frames on a sky-blue canvas; -delete 0 drops the plain canvas, leaving
  // three frames with a delay of 25 hundredths each and an endless loop.
  ASSERT_TRUE(RunShell("/usr/bin/convert -size 40x30 xc:skyblue '(' -clone 0 -fill red -draw 'circle 10,15 16,15' ')' "
                       "'(' -clone 0 -fill yellow -draw 'rectangle 15,5 30,25' ')' '(' -clone 0 -fill green "
                       "-draw 'circle 28,15 34,15' ')' -delete 0 -set delay 25 -loop 0 '" + source + "'"));
  Open(source);
  ASSERT_EQ(Session().FrameCount(), 3);
  // Naming the document .avi and marking it changed makes the ordinary Save command write an AVI;
  // Modified turning false shows the save completed.
  Session().CurrentFileName = Path("saved.avi");
  Session().MarkModified();
  Form().Actions()["SaveAction"]->trigger();
  EXPECT_FALSE(Session().Modified());
  std::unique_ptr<TGifDocument> reread = ReadAVIFile(Path("saved.avi").toStdString());
  ASSERT_EQ(reread->FrameItems().ItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    TGifFrame* frame = reread->FrameItems().FrameAt(i);
    // Each frame read back must keep the 25 hundredths delay and match the open document's pixels
    // exactly.
    EXPECT_EQ(frame->ControlExtension()->DelayHundredths(), 25);
    EXPECT_TRUE(SameColors(*frame->FrameBitmap(), *Session().Document->FrameItems().FrameAt(i)->FrameBitmap()))
        << "frame " << i;
  }
}

TEST_F(StudioVideoAndScan, ScanningFrameReplacesTheSelectedFramesPictureWithTheSelection) {
  // SANE's test device only; the library reads this once per process.
  static const QString sane = [] {
    const QString folder = QDir::tempPath() + "/reelcraft-studio-sane";
    QDir().mkpath(folder);
    // dll.conf lists only the test backend, so no real scanner is reached.
    std::ofstream((folder + "/dll.conf").toStdString()) << "test\n";
    qputenv("SANE_CONFIG_DIR", folder.toLocal8Bit());
    return folder;
  }();
  const QString video = Path("frames.avi");
  ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=40x30:rate=4 -frames:v 3 -c:v mjpeg '" + video + "'"));
  Open(video);
  Session().SelectFrame(1);
  // Clearing the changed flag means the later Modified check proves that the scan itself changed
  // the document.
  Session().SetModified(false);

  // A link planted where the program once put its hand-over file is left alone.
  const QString victim = Path("victim.txt");
  { std::ofstream(victim.toStdString()) << "keep"; }
  // The link points at a file with known content; reading that file after the scan shows nothing
  // was written through the link.
  ASSERT_TRUE(QFile::link(victim, Path(ScanText::HandOverFile)));

  TScanForm& dialog = ScanForm();
  dialog.SetScanOptions({{"mode", "Color"}, {"test-picture", "Color pattern"}, {"resolution", "50"}});
  const QRect selection(10, 20, 60, 50);
  QImage scanned;
  QString handOver;
  AnswerModal([&](QWidget* modal) {
    auto* form = qobject_cast<TScanForm*>(modal);
    ASSERT_NE(form, nullptr);
    handOver = form->HandOverFile();
    // Inside the modal, a local event loop waits for ScanEnded, bounded by a 30-second timer, so
    // Picture is read only after the scan ends or time runs out.
    QEventLoop loop;
    QObject::connect(form, &TScanForm::ScanEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    form->ScanButtonClick();
    loop.exec();
    scanned = form->Picture();
    // Choosing a 60 x 50 area at (10, 20) and pressing the frame button should turn frame 1 into
    // that cut of the scan.
    form->SetSelection(selection);
    form->SetFrameButtonClick();
  });
  Form().Actions()["ScanFrameAction"]->trigger();
  ASSERT_FALSE(scanned.isNull());
  std::string kept;
  std::getline(std::ifstream(victim.toStdString()), kept);
  EXPECT_EQ(kept, "keep");
  // Both checks use the hand-over path the form reported before the scan started.
  EXPECT_FALSE(handOver.startsWith(Path(""))) << "not in the program's folder";
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(handOver).path())) << "the hand-over is cleared away";
  EXPECT_TRUE(Session().Modified());
  TGifFrame* frame = Session().Document->FrameItems().FrameAt(1);
  // The frame takes the selection's size, 60 x 50, rather than the 40 x 30 of the video frames.
  ASSERT_EQ(frame->FrameWidth(), selection.width());
  ASSERT_EQ(frame->FrameHeight(), selection.height());
  const TBitmap* picture = frame->FrameBitmap();
  int differing = 0;
  for (int y = 0; y < selection.height(); ++y)
    for (int x = 0; x < selection.width(); ++x) {
      const QRgb expected = scanned.pixel(selection.left() + x, selection.top() + y);
      const TRGB actual = picture->ColorAt(x, y);
      // A pixel counts as differing when its three channel differences add up to more than 24, and
      // any such pixel fails the test.
      differing += std::abs(actual.r - qRed(expected)) + std::abs(actual.g - qGreen(expected)) +
                       std::abs(actual.b - qBlue(expected)) > 24;
    }
  EXPECT_EQ(differing, 0);
  // The scan replaces frame 1 and adds no frame.
  EXPECT_EQ(Session().FrameCount(), 3);
}
}  // namespace
