// Recording on Wayland through the desktop's ScreenCast portal and PipeWire, inside
// the headless desktop wayland_session.sh starts: the output's background is
// recorded, changed midway (through sway's own command), and both pictures come
// back as frames with the times between them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "portal_source.h"
#include "recorder_errors.h"
#include "screen_recorder.h"

namespace {
// Set when the desktop's screen-cast back end could not start a stream on this
// machine: the run is then reported as skipped, not passed.
bool backEndCannotStream = false;

bool SetBackground(const QString& color) {
  const QStringList sockets = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).entryList({"sway-ipc.*.sock"}, QDir::System);
  if (sockets.isEmpty()) return false;
  QProcess swaymsg;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("SWAYSOCK", qEnvironmentVariable("XDG_RUNTIME_DIR") + "/" + sockets.first());
  swaymsg.setProcessEnvironment(environment);
  swaymsg.start("swaymsg", {"output", "HEADLESS-1", "bg", "#" + color, "solid_color"});
  return swaymsg.waitForFinished(10000) && swaymsg.exitCode() == 0;
}
}  // namespace

TEST(WaylandRecording, ThePortalStreamIsRecorded) {
  std::unique_ptr<TFrameSource> source;
  try {
    source = OpenPortalSource(false);
  } catch (const ERecordError& error) {
    // wlroots' headless back end without a DRM device renders with pixman, and the
    // portal's back end then gets no buffer format from screencopy: it refuses at
    // Start, after our session and source selection went through.
    QFile log(qEnvironmentVariable("HOME") + "/log/portal-wlr");
    const QByteArray text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    if (std::string(error.what()) == RecordText::PortalRefused && text.contains("select sources method invoked") &&
        text.contains("start method invoked") && text.contains("unable to receive a valid format from wlr_screencopy")) {
      backEndCannotStream = true;
      GTEST_SKIP() << "xdg-desktop-portal-wlr could not start a stream here: " << text.mid(text.indexOf("unable to receive")).left(80).constData();
    }
    throw;
  }
  ASSERT_EQ(source->Width(), 640);
  ASSERT_EQ(source->Height(), 480);
  std::vector<uint32_t> pixels;
  source->Grab(pixels);
  EXPECT_EQ(pixels[0], 0x3060C0u);
  EXPECT_EQ(pixels[640 * 480 - 1], 0x3060C0u);

  TScreenRecorder recorder(std::move(source), 15);
  std::atomic<int> kept{0};
  recorder.OnPicture = [&](int64_t, bool isNew) { kept += isNew; };
  recorder.Start();
  QDeadlineTimer deadline(20000);
  while (kept < 1 && !deadline.hasExpired()) QThread::yieldCurrentThread();
  ASSERT_TRUE(SetBackground("c06030"));
  while (kept < 2 && !deadline.hasExpired()) QThread::yieldCurrentThread();
  recorder.Stop();
  ASSERT_EQ(recorder.Error(), "");
  std::vector<uint32_t> colors;
  recorder.Frames().Replay([&](size_t, const std::vector<uint32_t>& picture, const TRect&) {
    colors.push_back(picture[320 * 240]);
  });
  EXPECT_EQ(colors, (std::vector<uint32_t>{0x3060C0, 0xC06030}));
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::puts("not inside a Wayland session (run through wayland_session.sh)");
    return 77;
  }
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  return status == 0 && backEndCannotStream ? 77 : status;
}
