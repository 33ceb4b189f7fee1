// The region picker and the floating control on a real (virtual) X display, at the
// scale factor the test run is given (REELCRAFT_TEST_SCALE: 1, 1.5, 2): what the
// picker shows selected is what is recorded, pixel for pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <functional>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "recorder_test_support.h"
#include "record_choice.h"
#include "recording_control.h"
#include "region_picker.h"
#include "screen_recorder.h"
#include "stop_key.h"
#include "virtual_display.h"
#include "x11_screen.h"

namespace {
// Set by main; all tests share this one virtual display.
TVirtualDisplay* display = nullptr;

// Every pixel different from its neighbours, so one pixel off shows.
TPicture Noise(int width, int height, uint32_t seed) {
  TPicture picture{width, height, {}};
  // Adding the seed makes each seed's noise differ, and the shift leaves the top byte 0.
  for (uint32_t i = 0; i < uint32_t(width * height); ++i) picture.Pixels.push_back(((i + seed) * 2654435761u) >> 8);
  return picture;
}

QImage ScreenPicture(TX11Screen& screen) {
  std::vector<uint32_t> pixels;
  screen.Grab(pixels);
  QImage picture(screen.Width(), screen.Height(), QImage::Format_RGB32);
  for (int y = 0; y < screen.Height(); ++y)
    for (int x = 0; x < screen.Width(); ++x) picture.setPixel(x, y, 0xFF000000u | pixels[size_t(y) * screen.Width() + x]);
  return picture;
}

// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
  QDeadlineTimer deadline(milliseconds);
  // The condition is checked before the deadline, so one that already holds returns at once. qWait
  // keeps processing events, so windows repaint meanwhile.
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(10);
  }
  return true;
}

// The primary screen's device pixel ratio, which main sets through QT_SCALE_FACTOR.
qreal Scale() { return QGuiApplication::primaryScreen()->devicePixelRatio(); }
}  // namespace

TEST(RegionPicker, TheRegionShownSelectedIsTheRegionRecorded) {
  const qreal scale = Scale();
  // Checks that Qt took the scale main asked for.
  EXPECT_EQ(scale, qEnvironmentVariable("REELCRAFT_TEST_SCALE", "1").toDouble());
  TPatternWindow noise(display->Name(), {0, 0, 640, 480});
  noise.Show(Noise(640, 480, 1));
  TX11Screen screen(display->Name());
  screen.SetRegion({0, 0, 640, 480});
  // The picker is given this still picture of the screen to show under the selection.
  const QImage frozen = ScreenPicture(screen);

  // Drags whose ends fall between screen pixels at fractional scales.
  struct TDrag {
    QPoint from, to;
  };
  // The second drag runs the first one backwards and must give the same region. The last two drags
  // are small enough that at some scales they fall under the two-pixel minimum checked below.
  const TDrag drags[] = {{{37, 23}, {211, 157}}, {{211, 157}, {37, 23}}, {{1, 1}, {3, 5}}, {{100, 50}, {101, 51}}};
  for (const TDrag& drag : drags) {
    SCOPED_TRACE(testing::Message() << "drag " << drag.from.x() << "," << drag.from.y() << " to " << drag.to.x()
                                    << "," << drag.to.y());
    TRegionPicker picker(frozen, scale, TRegionPicker::DragRegion);
    // The logical size is 640 x 480 divided by the scale. At 1.5 that is 426.67 x 320, rounded to
    // 427 x 320, which is 640.5 screen pixels wide.
    picker.setGeometry(QRect(QPoint(0, 0), (QSizeF(640, 480) / scale).toSize()));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QTest::mousePress(&picker, Qt::LeftButton, {}, drag.from);
    QTest::mouseMove(&picker, drag.to);
    // What the user sees selected while dragging.
    const QImage shown = picker.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, drag.to);
    const QRect expected = DeviceRect(QRectF(drag.from, drag.to), scale);
    const QRect selected = picker.Selection();
    // A region under 2 pixels in either direction counts as a click: nothing is selected and the
    // picker is not accepted.
    if (expected.width() < 2 || expected.height() < 2) {
      EXPECT_TRUE(selected.isEmpty()) << "a click is no region";
      EXPECT_NE(picker.result(), QDialog::Accepted);
      continue;
    }
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    // The logical size rounds up at fractional scales: the picker may reach a part of
    // a pixel past the screen's edge.
    ASSERT_GE(shown.width(), frozen.width()) << "the picker is not shown in screen pixels";
    ASSERT_GE(shown.height(), frozen.height()) << "the picker is not shown in screen pixels";
    // Undimmed inside, exactly the screen; every pixel around it is not the screen's.
    for (int y = selected.top() - 1; y <= selected.bottom() + 1; ++y)
      for (int x = selected.left() - 1; x <= selected.right() + 1; ++x) {
        // The selection plus a one-pixel ring is checked, skipping ring pixels that lie off the
        // screen. A pixel must equal the frozen screen exactly when it is inside the selection.
        if (!frozen.rect().contains(x, y)) continue;
        const bool inside = selected.contains(x, y);
        ASSERT_EQ(shown.pixel(x, y) == frozen.pixel(x, y), inside) << "pixel " << x << "," << y;
      }
    // And recording that region, once the picker is gone, gives those very pixels.
    picker.hide();
    // The picker is hidden first so the recording sees the noise, not the picker. QRect right()
    // and bottom() are inclusive, so +1 gives exclusive edges: a selection at 37 with width 174
    // has right() 210 and edge 211.
    screen.SetRegion({selected.left(), selected.top(), selected.right() + 1, selected.bottom() + 1});
    // Polled, since the X server may not yet have repainted where the picker was.
    EXPECT_TRUE(WaitFor([&] { return ScreenPicture(screen) == shown.copy(selected); }));
    screen.SetRegion({0, 0, 640, 480});
  }
}

TEST(RegionPicker, AClickPicksTheWindowUnderThePointer) {
  const qreal scale = Scale();
  TPatternWindow back(display->Name(), {0, 0, 640, 480});
  back.Show(Noise(640, 480, 2));
  TPatternWindow front(display->Name(), {150, 90, 150 + 211, 90 + 123});
  front.Show(Noise(211, 123, 3));
  TX11Screen screen(display->Name());
  screen.SetRegion({0, 0, 640, 480});
  // Listed before the picker is shown, so the picker's own window is not among them.
  const std::vector<TRect> windows = screen.Windows();
  // The lookup returns the first listed window that holds the point, compared in screen pixels.
  // The expected result is the front window.
  TRegionPicker picker(ScreenPicture(screen), scale, TRegionPicker::ClickWindow, [&](QPoint at) -> std::optional<QRect> {
    for (const TRect& r : windows)
      if (QRect(r.left, r.top, r.Width(), r.Height()).contains(at)) return QRect(r.left, r.top, r.Width(), r.Height());
    return std::nullopt;
  });
  picker.setGeometry(QRect(QPoint(0, 0), (QSizeF(640, 480) / scale).toSize()));
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  // Screen point 200,150 lies inside the front window, which spans 150 to 361 and 90 to 213. It is
  // divided by the scale because the picker takes logical positions.
  const QPoint over = (QPointF(200, 150) / scale).toPoint();
  QTest::mouseMove(&picker, over);
  QTest::mouseClick(&picker, Qt::LeftButton, {}, over);
  EXPECT_EQ(picker.Selection(), QRect(150, 90, 211, 123));
  EXPECT_EQ(picker.result(), QDialog::Accepted);
}

TEST(RecordingControl, CountdownThenRecordingPauseAndStop) {
  TPatternWindow back(display->Name(), {0, 0, 640, 480});
  back.Show(Noise(640, 480, 4));
  auto source = std::make_unique<TX11Screen>(display->Name());
  // 200 x 140 screen pixels at 100,80. The control is placed beside the same rectangle in logical
  // pixels and must not overlap it.
  source->SetRegion({100, 80, 300, 220});
  TScreenRecorder recorder(std::move(source), 10);
  TRecordingControl control(recorder, 1, "F10");
  control.PlaceBeside(QRect((QPointF(100, 80) / Scale()).toPoint(), (QSizeF(200, 140) / Scale()).toSize()),
                      QGuiApplication::primaryScreen()->geometry());
  control.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
  EXPECT_FALSE(recorder.Running()) << "recording before the countdown ended";
  EXPECT_FALSE(control.geometry().intersects(QRect((QPointF(100, 80) / Scale()).toPoint(), (QSizeF(200, 140) / Scale()).toSize())))
      << "the control covers the recorded region";
  ASSERT_TRUE(WaitFor([&] { return recorder.Running(); }));
  control.TogglePause();
  EXPECT_TRUE(recorder.Paused());
  control.TogglePause();
  EXPECT_FALSE(recorder.Paused());
  // At least one picture is taken before stopping. The screen is still, so all pictures make a
  // single frame.
  ASSERT_TRUE(WaitFor([&] { return recorder.Pictures() > 0; }));
  control.StopRecording();
  EXPECT_FALSE(recorder.Running());
  EXPECT_EQ(control.result(), QDialog::Accepted);
  EXPECT_EQ(recorder.Frames().FrameCount(), 1u);
}

TEST(StopKey, TheKeyStopsWhereverTheFocusIs) {
  // Pressed through the X test extension, as from the keyboard, with no window of
  // ours having the focus.
  struct TCase {
    QKeySequence key;
    const char* pressed;
    bool stops;
  };
  // Exact matches must stop. Plain s must not match ctrl+shift+s, nor F9 match F10. A case that
  // must not stop waits only 300 ms.
  const TCase cases[] = {
      {QKeySequence(Qt::Key_F10), "F10", true},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "ctrl+shift+s", true},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "s", false},
      {QKeySequence(Qt::Key_F10), "F9", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.pressed);
    TStopKey key(c.key);
    ASSERT_TRUE(key.Active());
    QSignalSpy pressed(&key, &TStopKey::Pressed);
    QProcess xdotool;
    xdotool.start("xdotool", {"key", c.pressed});
    ASSERT_TRUE(xdotool.waitForFinished(10000));
    // Requiring exit code 0 makes a failed xdotool fail the test, instead of passing the cases
    // that expect no signal.
    ASSERT_EQ(xdotool.exitCode(), 0);
    if (c.stops)
      EXPECT_TRUE(pressed.wait(5000));
    else
      EXPECT_FALSE(pressed.wait(300));
  }
}

// Not a check: the picture of the picker with a selection and the floating control
// beside it, for people to look at (REELCRAFT_SCREENSHOT names the file).
TEST(RecordingControl, Screenshot) {
  const QString path = qEnvironmentVariable("REELCRAFT_SCREENSHOT");
  if (path.isEmpty()) GTEST_SKIP() << "REELCRAFT_SCREENSHOT not set";
  const qreal scale = Scale();
  TPatternWindow back(display->Name(), {0, 0, 640, 480});
  TPicture desk{640, 480, std::vector<uint32_t>(640 * 480, 0x3A6EA5)};
  for (int y = 60; y < 400; ++y)
    for (int x = 80; x < 560; ++x) desk.Pixels[size_t(y) * 640 + x] = (y < 84) ? 0x2B2B2B : ((x / 40 + y / 40) % 2 ? 0xF0F0F0 : 0xE0E8F0);
  back.Show(desk);
  TX11Screen screen(display->Name());
  screen.SetRegion({0, 0, 640, 480});
  TRegionPicker picker(ScreenPicture(screen), scale, TRegionPicker::DragRegion);
  picker.setGeometry(QRect(QPoint(0, 0), (QSizeF(640, 480) / scale).toSize()));
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  // Pressed and moved without a release, so the selection stays on screen in the shot.
  QTest::mousePress(&picker, Qt::LeftButton, {}, (QPointF(120, 110) / scale).toPoint());
  QTest::mouseMove(&picker, (QPointF(420, 300) / scale).toPoint());
  auto source = std::make_unique<TX11Screen>(display->Name());
  TScreenRecorder recorder(std::move(source), 10);
  TRecordingControl control(recorder, 3, "F10");
  control.PlaceBeside(QRect((QPointF(120, 110) / scale).toPoint(), (QSizeF(300, 190) / scale).toSize()),
                      QRect(QPoint(0, 0), (QSizeF(640, 480) / scale).toSize()));
  control.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
  // Gives both windows time to paint before the X screen itself is saved.
  QTest::qWait(300);
  EXPECT_TRUE(ScreenPicture(screen).save(path));
  control.StopRecording();
}

int main(int argc, char** argv) {
  TVirtualDisplay virtualDisplay(640, 480);
  if (virtualDisplay.Name().empty()) return 1;
  display = &virtualDisplay;
  qputenv("DISPLAY", QByteArray::fromStdString(virtualDisplay.Name()));
  qputenv("QT_QPA_PLATFORM", "xcb");
  // QT_SCALE_FACTOR, like DISPLAY and QT_QPA_PLATFORM, must be set before QApplication is built.
  // It comes from REELCRAFT_TEST_SCALE, or 1 when that is unset.
  qputenv("QT_SCALE_FACTOR", qEnvironmentVariable("REELCRAFT_TEST_SCALE", "1").toUtf8());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
