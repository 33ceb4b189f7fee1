// "Optimize to size" driven as a user would: a target, Start, the candidates as they
// come, OK; Cancel in the middle; a target nothing reaches.
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <cstdlib>

#include "dialogs_test_util.h"
#include "gif_errors.h"
#include "optimize_size_form.h"

using namespace dialogs_test;

namespace {

// A plasma with a box moving over it: every optimization has something to take.
bool MakeMovingBox(const QString& path) {
  // The seed and size are fixed, so every run builds the same 120 x 80 plasma under the boxes, and
  // sizes compared between tests come from the same picture.
  QStringList arguments{"-delay", "8", "-loop", "0", "-seed", "3", "-size", "120x80", "plasma:fractal"};
  // Each pass clones the plasma and draws a yellow box 20 wide and 24 tall, 10 pixels further
  // right each time: n = 0 spans x 10 to 30, n = 7 spans x 80 to 100.
  for (int n = 0; n < 8; ++n)
    arguments << "(" << "-clone" << "0" << "-fill" << "yellow" << "-draw"
              << QString("rectangle %1,20 %2,44").arg(10 + n * 10).arg(30 + n * 10) << ")";
  // Deleting frame 0 drops the bare plasma, leaving the eight boxed frames, cut to 128 colours.
  arguments << "-delete" << "0" << "-colors" << "128" << path;
  return RunTool("/usr/bin/convert", arguments);
}

class OptimizeToSize : public DialogsWindow {
protected:
  void SetUp() override {
    DialogsWindow::SetUp();
    path_ = Path("box.gif");
    ASSERT_TRUE(MakeMovingBox(path_));
    Open(path_);
    // Save's return value is kept as the starting size in bytes; each test's target is derived
    // from it.
    before_ = Save();
  }
  QString path_;
  qint64 before_ = 0;
};

TEST_F(OptimizeToSize, WritesTheBestCandidateUnderTheTarget) {
  // Two fifths of the saved size: a 100000-byte file gives a target of 40000.
  const uint64_t target = uint64_t(before_) * 2 / 5;
  int rows = 0;
  QString result;
  AnswerDialog<TOptimizeSizeForm>([&](TOptimizeSizeForm* dialog) {
    dialog->SetTargetBytes(target);
    dialog->StartButton->click();
    EXPECT_TRUE(dialog->SearchRunning());
    EXPECT_FALSE(dialog->ApplyButton->isEnabled());
    // The search is over only once it has stopped and Apply has become usable, so both are awaited
    // before the results are read.
    ASSERT_TRUE(WaitFor([&] { return !dialog->SearchRunning() && dialog->ApplyButton->isEnabled(); }));
    rows = dialog->Candidates->rowCount();
    result = dialog->ResultLabel->text();
    EXPECT_EQ(dialog->Progress->value(), 100);
    EXPECT_FALSE(dialog->AfterView->pixmap().isNull());
    if (const char* folder = std::getenv("REELCRAFT_SCREENSHOTS"))
      dialog->grab().save(QString(folder) + "/optimize-to-size.png");
    // rows and result are filled inside the answer, which runs while Trigger shows the dialog, so
    // they are checked only after Trigger returns.
    dialog->ApplyButton->click();
  });
  Trigger("OptimizeToSizeAction");
  EXPECT_GT(rows, 1);
  EXPECT_TRUE(result.contains("SSIM")) << result.toStdString();
  EXPECT_TRUE(Form().IsModified());
  // What the program then saves is the file the search found: not over the target.
  EXPECT_LE(uint64_t(Save()), target);
}

TEST_F(OptimizeToSize, CancelStopsTheSearchAndChangesNothing) {
  QString result;
  bool applicable = true;
  AnswerDialog<TOptimizeSizeForm>([&](TOptimizeSizeForm* dialog) {
    dialog->SetTargetBytes(uint64_t(before_) / 10);
    dialog->StartButton->click();
    // The first Cancel stops the running search; the second, after the wait, closes the dialog.
    dialog->CancelButton->click();
    ASSERT_TRUE(WaitFor([&] { return !dialog->SearchRunning(); }));
    result = dialog->ResultLabel->text();
    applicable = dialog->ApplyButton->isEnabled();
    dialog->CancelButton->click();
  });
  Trigger("OptimizeToSizeAction");
  EXPECT_EQ(result, GifText::SearchCancelled);
  EXPECT_FALSE(applicable);
  EXPECT_FALSE(Form().IsModified());
}

TEST_F(OptimizeToSize, SaysWhenNothingFits) {
  QString result;
  bool applicable = true;
  AnswerDialog<TOptimizeSizeForm>([&](TOptimizeSizeForm* dialog) {
    // Forty bytes is far below what the moving-box file can shrink to, so the search ends with no
    // candidate.
    dialog->SetTargetBytes(40);
    dialog->StartButton->click();
    // Start being enabled again shows the dialog is back to its idle state.
    ASSERT_TRUE(WaitFor([&] { return !dialog->SearchRunning() && dialog->StartButton->isEnabled(); }));
    result = dialog->ResultLabel->text();
    applicable = dialog->ApplyButton->isEnabled();
    dialog->CancelButton->click();
  });
  Trigger("OptimizeToSizeAction");
  EXPECT_TRUE(result.startsWith(GifText::TargetTooSmall)) << result.toStdString();
  EXPECT_FALSE(applicable);
  EXPECT_FALSE(Form().IsModified());
}

}  // namespace
