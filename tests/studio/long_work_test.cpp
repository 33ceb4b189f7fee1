// Long commands run off the window's thread: Cancel leaves the document as it was
// (the file saved before and after is the same), and no other command starts while
// one runs.
#include <QFile>
#include <QRadioButton>

#include "background_work.h"
#include "dialogs_test_util.h"
#include "reduce_colors_form.h"

using namespace dialogs_test;

namespace {
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds every job until Cancel is pressed, so the progress window is sure to be up.
struct HeldJobs {
  HeldJobs() {
    TBackgroundWork::SetPreludeForTests([](TWorkControl& work) {
      while (!work.Stopping()) std::this_thread::yield();
    });
  }
  ~HeldJobs() { TBackgroundWork::SetPreludeForTests(nullptr); }
};

// Once the progress window is up: tries another command (refused while the job
// runs), then presses Cancel.
void CancelWhenUp(TReelcraftForm& form, bool* windowSeen) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  auto deadline = std::make_shared<QDeadlineTimer>(60000);
  QObject::connect(poll, &QTimer::timeout, [poll, deadline, &form, windowSeen] {
    QWidget* modal = QApplication::activeModalWidget();
    if ((!modal || modal->objectName() != "BackgroundWorkForm") && !deadline->hasExpired()) return;
    poll->stop();
    poll->deleteLater();
    if (!modal) return;
    *windowSeen = true;
    // A command that would change the document at once, without a question.
    form.Actions()["OnePaletteAction"]->trigger();
    modal->findChild<QAbstractButton*>("CancelButton")->click();
  });
  poll->start();
}

struct LongCommand {
  const char* name;
  const char* action;
  // Answers the command's dialog, when it has one.
  std::function<void()> answer;
};

class LongWork : public DialogsWindow, public ::testing::WithParamInterface<LongCommand> {};

TEST_P(LongWork, CancelLeavesTheDocumentAsItWas) {
  const QString path = Path("long.gif");
  ASSERT_TRUE(RunTool("/usr/bin/convert", {"-seed", "3", "-size", "48x32", "plasma:red-blue", "(", "-seed", "4", "-size",
                                       "48x32", "plasma:green-yellow", ")", "-set", "delay", "10", path}));
  Open(path);
  Save();
  const QByteArray before = FileBytes(path);
  ASSERT_FALSE(before.isEmpty());
  {
    HeldJobs held;
    bool windowSeen = false;
    if (GetParam().answer) GetParam().answer();
    CancelWhenUp(Form(), &windowSeen);
    Trigger(GetParam().action);
    EXPECT_TRUE(windowSeen) << "no progress window";
  }
  EXPECT_FALSE(Form().Session().Modified());
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 2);
  Save();
  EXPECT_EQ(FileBytes(path), before) << "the document changed";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LongWork,
    ::testing::Values(LongCommand{"ReduceColors", "ReduceColorsAction",
                                  [] {
                                    AnswerDialog<TReduceColorsForm>([](TReduceColorsForm* dialog) {
                                      dialog->findChild<QRadioButton*>("MonochromeColor")->click();
                                      dialog->findChild<QAbstractButton*>("OptimizeBtn")->click();
                                    });
                                  }},
                      LongCommand{"OptimizeFrameSize", "OptimizeFrameSizeAction", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening another file, cancelled while it is read, keeps the open one.
TEST_F(DialogsWindow, CancelledOpenKeepsTheOpenDocument) {
  const QString first = Path("first.gif"), second = Path("second.gif");
  ASSERT_TRUE(RunTool("/usr/bin/convert", {"-size", "8x6", "xc:red", "xc:blue", first}));
  ASSERT_TRUE(RunTool("/usr/bin/convert", {"-size", "9x7", "xc:green", second}));
  Open(first);
  const QString title = Form().Session().Title();
  {
    HeldJobs held;
    bool windowSeen = false;
    CancelWhenUp(Form(), &windowSeen);
    Form().RunCommand([&] { Form().OpenAnimationFile(second); });
    EXPECT_TRUE(windowSeen);
  }
  ASSERT_NE(Form().Document, nullptr);
  EXPECT_EQ(Form().Document->Width(), 8);
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 2);
  EXPECT_EQ(Form().CurrentFileName, first);
  EXPECT_EQ(Form().Session().Title(), title);
}
}  // namespace
