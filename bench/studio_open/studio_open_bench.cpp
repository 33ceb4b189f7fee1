// Opening a long animation in the studio: time until the first frame is on the
// screen, time until the document is ready (frames re-reduced), the longest stretch
// in which the window handled no events, and peak memory.
// Usage: studio_open_bench [FILE.gif]  (without a file, a 1000-frame 640 x 480 GIF
// is made in a temporary folder).
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "frame_view.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "studio_program.h"

namespace {
bool MakeLongAnimation(const QString& path) {
  // Two 640 x 480 frames from ImageMagick, repeated to 1000 by gifsicle (ImageMagick
  // itself holds every frame in 16-bit RGBA and runs out of memory).
  const QString two = path + ".two.gif";
  QString make = "/usr/bin/convert -size 640x480 \\( xc:'#dde8f0' -fill red -draw 'circle 60,240 110,240' \\)"
                 " \\( xc:'#dde8f0' -fill blue -draw 'circle 160,240 210,240' \\) -set delay 4 -loop 0 '" +
                 two + "'";
  if (std::system(make.toLocal8Bit().constData()) != 0) return false;
  QString join = "gifsicle --loopcount=forever";
  for (int i = 0; i < 500; ++i) join += " '" + two + "'";
  join += " > '" + path + "'";
  return std::system(join.toLocal8Bit().constData()) == 0;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Notes the first time a widget paints.
class TFirstPaint : public QObject {
public:
  TFirstPaint(QWidget* widget, const QElapsedTimer& clock) : clock_(clock) { widget->installEventFilter(this); }
  qint64 At = -1;
  bool armed = false;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (armed && At < 0 && event->type() == QEvent::Paint) At = clock_.elapsed();
    return false;
  }

private:
  const QElapsedTimer& clock_;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  SetUserDataFolder(dir.path() + "/user");
  TSettingsStore::SetUserFolder(dir.path() + "/config");
  QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.path() + "/long.gif";
  if (argc <= 1) {
    std::printf("making %s ...\n", qPrintable(path));
    if (!MakeLongAnimation(path)) return 1;
  }
  const double baseline = PeakMegabytes();
  TStudioProgram program;
  program.Show();
  TReelcraftForm& form = program.MainForm();
  QApplication::processEvents();
  QElapsedTimer clock;
  qint64 firstFrame = -1;
  TFirstPaint firstPaint(form.FrameView().FrameImage, clock);
  QObject::connect(&form.FrameView(), &TFrameView::FrameShown, [&] {
    if (firstFrame < 0) firstFrame = clock.elapsed();
    firstPaint.armed = true;
  });
  // A timer that fires whenever the event loop gets a turn: the longest time between
  // two of its shots is the longest the window stood still.
  qint64 lastTick = 0, longestGap = 0;
  int ticks = 0;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
    ++ticks;
  });
  tick.start();
  clock.start();
  form.RunCommand([&] {
    form.CurrentFileName = path;
    form.OpenAnimationFile(path);
  });
  const qint64 ready = clock.elapsed();
  longestGap = std::max(longestGap, ready - lastTick);
  tick.stop();
  // A window that stood still paints its first frame only now.
  QApplication::processEvents();
  const int frames = form.Document ? form.Document->FrameItems().ItemCount() : 0;
  std::printf("frames               %d\n", frames);
  std::printf("first frame shown    %lld ms\n", static_cast<long long>(firstFrame));
  std::printf("first frame painted  %lld ms\n", static_cast<long long>(firstPaint.At));
  std::printf("document ready       %lld ms\n", static_cast<long long>(ready));
  std::printf("longest still        %lld ms (%d turns of the event loop)\n", static_cast<long long>(longestGap),
              ticks);
  std::printf("peak memory          %.0f MB (%.0f MB before opening)\n", PeakMegabytes(), baseline);
  form.Session().SetModified(false);
  return frames > 0 ? 0 : 1;
}
