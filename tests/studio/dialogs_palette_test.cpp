// The global colour map dialogs: merging near colours with the sizes of the saved
// files, and the swatch grid with its readouts and recolouring.
#include <QColorDialog>
#include <QMouseEvent>
#include <QSlider>

#include "dialogs_test_util.h"
#include "global_palette_form.h"
#include "optimize_dialog_commands.h"
#include "optimize_global_form.h"

using namespace dialogs_test;

namespace {

// Stripes of red, a grey, a near grey and a blue on four frames; the near grey is
// one of two, by turns, each within 15 of the grey in red, green and blue.
QString MakeStripes(const QString& path) {
  QStringList arguments;
  // Each frame is the four 20x24 stripes appended side by side, making it 80x24. Odd frames take
  // (112,106,100) and even frames take (92,100,110). These differ from (100,100,100) by at most 12
  // in any channel.
  for (int f = 0; f < 4; ++f)
    arguments << "(" << "-size" << "20x24" << "xc:rgb(200,0,0)" << "-size" << "20x24" << "xc:rgb(100,100,100)"
              << "-size" << "20x24" << (f % 2 ? "xc:rgb(112,106,100)" : "xc:rgb(92,100,110)") << "-size" << "20x24"
              << "xc:rgb(0,0,255)" << "+append" << ")";
  arguments << "-set" << "delay" << "10" << path;
  EXPECT_TRUE(RunTool("/usr/bin/convert", arguments));
  return path;
}

// The frames are stacked into one picture and ImageMagick's %k counts its distinct colours. Output
// that is not a number reads as 0.
int DistinctColors(const QString& path) {
  QByteArray out;
  RunTool("/usr/bin/convert", {path, "-append", "-format", "%k", "info:"}, &out);
  return out.trimmed().toInt();
}

TEST_F(DialogsWindow, OptimizeGlobalMergesNearGreysAndMeasuresTheSavedFile) {
  const QString path = MakeStripes(Path("stripes.gif"));
  Open(path);
  // Without a global map the dialog would ask to make one first.
  Trigger("OnePaletteAction");
  const qint64 before = Save();
  // Five colours: red, the grey, the two near greys and blue.
  ASSERT_EQ(DistinctColors(path), 5);

  QStringList questions;
  QString beforeLabel, afterLabel;
  AnswerDialog<TOptimizeGlobalForm>(
      [&](TOptimizeGlobalForm* dialog) {
        EXPECT_EQ(dialog->OptimizeTrackBar->value(), 5);
        // 15 covers the largest channel difference of 12 between a near grey and the grey.
        dialog->OptimizeTrackBar->setValue(15);
        beforeLabel = dialog->BeforeLabel->text();
        afterLabel = dialog->AfterLabel->text();
        dialog->findChild<QAbstractButton*>("OptimizeBtn")->click();
      },
      &questions, [](TOptimizeGlobalForm* dialog) { return dialog->AfterLabel->text() != "0"; });
  Trigger("OptimizeGlobalColorsAction");
  const qint64 after = Save();
  EXPECT_TRUE(questions.isEmpty()) << questions.join("; ").toStdString();
  // Both labels must equal the sizes of the files Save actually wrote.
  EXPECT_EQ(beforeLabel, QString::number(before));
  EXPECT_EQ(afterLabel, QString::number(after));
  EXPECT_LT(after, before);
  // Three colours remain: red, blue and one grey.
  EXPECT_EQ(DistinctColors(path), 3) << "the near greys merged into one";
}

TEST_F(DialogsWindow, GlobalPaletteReadsOutAndRecoloursAnEntry) {
  const QString path = MakeStripes(Path("palette.gif"));
  Open(path);
  QStringList readouts, questions;
  AnswerDialog<TGlobalPaletteForm>(
      [&](TGlobalPaletteForm* dialog) {
        TPaletteBox* box = dialog->PaintBoxPalette;
        TGifColorMap* map = box->Map();
        ASSERT_NE(map, nullptr);
        const int red = map->FindColor(RGBToColor(200, 0, 0));
        ASSERT_GE(red, 0);
        // Aims at the centre of the red entry's cell in the swatch grid.
        const TRect cell = box->Grid().CellRect(red);
        const QPointF centre((cell.left + cell.right) / 2.0, (cell.top + cell.bottom) / 2.0);
        QMouseEvent move(QEvent::MouseMove, centre, box->mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        // After the move onto the cell, each status panel holds a readout of that entry.
        for (QLabel* panel : dialog->StatusPanels) readouts << panel->text();
        QMouseEvent leave(QEvent::MouseMove, QPointF(-5, -5), box->mapToGlobal(QPointF(-5, -5)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        // (-5,-5) lies outside the grid, so the panels go back to bare labels.
        QApplication::sendEvent(box, &leave);
        readouts << dialog->StatusPanels[5]->text();

        // This answer is set before the release below, because the release opens the colour dialog
        // while sendEvent is still running.
        AnswerDialog<QColorDialog>([](QColorDialog* colors) {
          colors->setCurrentColor(QColor(0, 200, 0));
          colors->accept();
        });
        QMouseEvent release(QEvent::MouseButtonRelease, centre, box->mapToGlobal(centre), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(box, &release);
        dialog->findChild<QAbstractButton*>("OKButton")->click();
      },
      &questions);
  Trigger("GlobalPaletteAction");
  ASSERT_GE(readouts.size(), 8);
  EXPECT_TRUE(readouts[0].startsWith("Index:"));
  EXPECT_EQ(readouts[2], "Red:200");
  EXPECT_EQ(readouts[3], "Green:0");
  EXPECT_EQ(readouts[5], "Hex:C80000");
  EXPECT_EQ(readouts[7], "Hex:") << "outside the grid the bare labels";
  EXPECT_TRUE(Form().IsModified());

  Save();
  QByteArray pixel;
  // Pixel 5,5 of the first frame lies in the first stripe (x 0 to 19), which was red.
  ASSERT_TRUE(RunTool("/usr/bin/convert", {path + "[0]", "-format", "%[pixel:p{5,5}]", "info:"}, &pixel));
  EXPECT_EQ(pixel, "srgb(0,200,0)") << "the red stripe is green in the saved file";
}

TEST_F(DialogsWindow, GlobalPaletteViewedAndClosedChangesNothing) {
  // Two frames of noise, each with 256 colours of its own: together far more colours
  // than one map holds, so merging them would change pixels.
  const QString path = Path("noise.gif");
  ASSERT_TRUE(RunTool("/usr/bin/convert", {"-size", "40x30", "(", "-seed", "7", "xc:", "+noise", "Random", "-colors",
                                           "256", ")", "(", "-seed", "8", "xc:", "+noise", "Random", "-colors", "256",
                                           ")", "-set", "delay", "10", path}));
  // The picture is taken before the studio opens the file, so it can be compared with what is
  // saved afterwards.
  const QByteArray before = CoalescedFrames(path);
  Open(path);
  QStringList questions;
  int shown = 0;
  AnswerDialog<TGlobalPaletteForm>(
      [&](TGlobalPaletteForm* dialog) {
        TGifColorMap* map = dialog->PaintBoxPalette->Map();
        // A null map counts as 0 colours, which the check on shown then fails.
        shown = map ? map->ColorCount() : 0;
        dialog->findChild<QAbstractButton*>("OKButton")->click();
      },
      &questions);
  Trigger("GlobalPaletteAction");
  EXPECT_TRUE(questions.isEmpty()) << questions.join("; ").toStdString();
  EXPECT_GT(shown, 0);
  // Looking at the palette and pressing OK must not mark the document modified.
  EXPECT_FALSE(Form().IsModified());
  Save();
  EXPECT_TRUE(SameFrames(CoalescedFrames(path), before));
}

TEST(GlobalPaletteReadouts, PureRedReadsFF0000) {
  // Entry 0 reads as "Index:1", so the readout numbers entries from one. Index -1 gives the bare
  // labels.
  const QStringList texts = PaletteReadouts(0, RGBToColor(255, 0, 0));
  EXPECT_EQ(texts[0], "Index:1");
  EXPECT_EQ(texts[5], "Hex:FF0000");
  EXPECT_EQ(PaletteReadouts(-1, 0)[1], "Color:");
}

}  // namespace
