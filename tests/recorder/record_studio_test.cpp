// File › Record screen in the studio on a virtual X display: the recording opens as
// a new, unsaved animation; cancelling on the way leaves the open document alone.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "modal_answer.h"
#include "recorder_test_support.h"
#include "recording_control.h"
#include "region_picker.h"
#include "settings_store.h"
#include "studio_test_window.h"
#include "virtual_display.h"

namespace {
// Set by main before any test runs. Every test shares this one virtual display, which QApplication
// also uses through DISPLAY.
TVirtualDisplay* display = nullptr;

// Fills in the Record screen form and presses Record.
void ChooseInForm(QWidget* modal, const char* source) {
  ASSERT_EQ(modal->objectName(), "RecordScreenForm");
  modal->findChild<QRadioButton*>(source)->setChecked(true);
  // A countdown of 0 starts recording at once. The 20 fps chosen here is what a later test expects
  // to be offered again.
  modal->findChild<QSpinBox*>("SECountdown")->setValue(0);
  modal->findChild<QSpinBox*>("SEFramesPerSecond")->setValue(20);
  modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// Stops the recording from the floating control once it has run a little.
void StopFromControl(QWidget* modal) {
  auto* control = qobject_cast<TRecordingControl*>(modal);
  ASSERT_NE(control, nullptr) << modal->objectName().toStdString();
  // The Stop click is scheduled 500 ms ahead so some pictures are taken first. With the control as
  // context, the call is dropped if the control is destroyed before it fires.
  QTimer::singleShot(500, control, [control] { control->findChild<QPushButton*>("BStop")->click(); });
}

// Record triggers the studio's own menu action. Every modal it opens must be answered by a
// callback queued with AnswerModal beforehand.
class RecordScreenCommand : public TStudioTestWindow {
protected:
  void Record() { Form().findChild<QAction*>("RecordScreenAction")->trigger(); }
};
}  // namespace

TEST_F(RecordScreenCommand, TheRecordingOpensAsANewUnsavedAnimation) {
  TPatternWindow back(display->Name(), {0, 0, 640, 480});
  back.Show({640, 480, std::vector<uint32_t>(640 * 480, 0x446688)});
  // Answers are queued before Record(). The form's answer queues the control's answer, since the
  // control only appears after the form is accepted.
  AnswerModal([](QWidget* form) {
    ChooseInForm(form, "RBWholeScreen");
    AnswerModal(StopFromControl);
  });
  Record();
  TStudioSession& session = Form().Session();
  ASSERT_NE(session.Document, nullptr);
  EXPECT_EQ(session.Document->Width(), 640);
  EXPECT_EQ(session.Document->Height(), 480);
  EXPECT_GE(session.FrameCount(), 1);
  EXPECT_TRUE(session.Modified()) << "a recording is not saved anywhere yet";
}

TEST_F(RecordScreenCommand, ARegionDraggedIsWhatOpens) {
  TPatternWindow back(display->Name(), {0, 0, 640, 480});
  back.Show({640, 480, std::vector<uint32_t>(640 * 480, 0x664422)});
  AnswerModal([](QWidget* form) {
    ChooseInForm(form, "RBRegion");
    AnswerModal([](QWidget* modal) {
      auto* picker = qobject_cast<TRegionPicker*>(modal);
      ASSERT_NE(picker, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
      QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(100, 60));
      QTest::mouseMove(picker, QPoint(300, 200));
      // Queued before the release, so the answer is already waiting when the control appears after
      // the drag ends.
      AnswerModal(StopFromControl);
      QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(300, 200));
    });
  });
  Record();
  TStudioSession& session = Form().Session();
  ASSERT_NE(session.Document, nullptr);
  // Dragging from 100,60 to 300,200 selects 200 x 140 pixels.
  EXPECT_EQ(session.Document->Width(), 200);
  EXPECT_EQ(session.Document->Height(), 140);
  // The first frame's top-left pixel has the back window's colour, so what was recorded is the
  // screen under the region.
  ASSERT_EQ(ComposeFrames(*session.Document).front().Pixels[0], 0x664422u);
}

TEST_F(RecordScreenCommand, CancellingThePickerLeavesTheOpenDocument) {
  TStudioSession& session = Form().Session();
  // Compared by address: cancelling must keep the very same document, not put a new one in its
  // place.
  const TGifDocument* before = session.Document.get();
  AnswerModal([](QWidget* form) {
    ChooseInForm(form, "RBRegion");
    AnswerModal([](QWidget* picker) { QTest::keyClick(picker, Qt::Key_Escape); });
  });
  Record();
  EXPECT_EQ(session.Document.get(), before);
}

TEST_F(RecordScreenCommand, TheLastChoiceIsOfferedAgainWithinItsRanges) {
  AnswerModal([](QWidget* form) {
    ChooseInForm(form, "RBRegion");
    AnswerModal([](QWidget* picker) { QTest::keyClick(picker, Qt::Key_Escape); });
  });
  // The picker is cancelled, yet the form's choices are kept and must be offered on the next
  // Record.
  Record();
  AnswerModal([&](QWidget* form) {
    EXPECT_TRUE(form->findChild<QRadioButton*>("RBRegion")->isChecked());
    EXPECT_EQ(form->findChild<QSpinBox*>("SEFramesPerSecond")->value(), 20);
    EXPECT_EQ(form->findChild<QSpinBox*>("SECountdown")->value(), 0);
    qobject_cast<QDialog*>(form)->reject();
  });
  Record();
  // A settings file edited by hand: values outside their ranges come back inside.
  {
    // The store lives only in this block, so it is gone before the next Record reads the settings.
    TSettingsStore store;
    store.WriteInteger("Record", "FramesPerSecond", 999);
    store.WriteInteger("Record", "Source", 7);
    store.WriteInteger("Record", "Countdown", -4);
  }
  AnswerModal([&](QWidget* form) {
    // 999 is brought down to 60 and -4 up to 0. With Source 7 the form still shows Region.
    EXPECT_EQ(form->findChild<QSpinBox*>("SEFramesPerSecond")->value(), 60);
    EXPECT_EQ(form->findChild<QSpinBox*>("SECountdown")->value(), 0);
    EXPECT_TRUE(form->findChild<QRadioButton*>("RBRegion")->isChecked());
    qobject_cast<QDialog*>(form)->reject();
  });
  Record();
}

int main(int argc, char** argv) {
  // The display starts before QApplication. DISPLAY and QT_QPA_PLATFORM are set first because Qt
  // reads them when QApplication is built. With no display, no test runs and the binary fails.
  TVirtualDisplay virtualDisplay(640, 480);
  if (virtualDisplay.Name().empty()) return 1;
  display = &virtualDisplay;
  qputenv("DISPLAY", QByteArray::fromStdString(virtualDisplay.Name()));
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
