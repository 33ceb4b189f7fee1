// Opening a long animation in the studio: time until the first frame is on the
// screen, time until the document is ready (frames re-reduced), the longest stretch
// in which the window handled no events, and peak memory.
// Usage: studio_open_bench [FILE.gif]  (without a file, a 1000-frame 640 x 480 GIF
// is made in a temporary folder).
//
//        studio_open_bench --startup [RUNS] [BARE_WINDOW]
// Start-up: the time from starting the program (the shared libraries it loads
// included) to the splash and to the main window painted on the screen, the median of
// RUNS runs; with BARE_WINDOW (bench's bare_window program), the same for a Qt
// program that shows one empty main window, in the same run.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_view.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "small_forms.h"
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
int64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Notes when a top-level window of the given class first paints.
class TFirstWindowPaint : public QObject {
public:
  explicit TFirstWindowPaint(const char* className) : className_(className) {}
  int64_t At = -1;

protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (At < 0 && event->type() == QEvent::Paint && object->inherits(className_)) At = MonotonicMicroseconds();
    return false;
  }

private:
  const char* className_;
};

// The child of --startup: the studio as its main() starts it, without a file; prints
// the microseconds from `started` to main(), to the application made, to the studio's
// windows made, to the splash painted (-1000 when it never was) and to the main window
// painted, then quits.
int StartupChild(int argc, char** argv, int64_t started) {
  const int64_t inMain = MonotonicMicroseconds();
  QApplication app(argc, argv);
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  SetUserDataFolder(dir.path() + "/user");
  TSettingsStore::SetUserFolder(dir.path() + "/config");
  TFirstWindowPaint splash("TLoadingForm"), window("TReelcraftForm");
  app.installEventFilter(&splash);
  app.installEventFilter(&window);
  const int64_t appMade = MonotonicMicroseconds();
  TStudioProgram program;
  const int64_t programMade = MonotonicMicroseconds();
  program.Show();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (window.At >= 0) app.quit();
  });
  poll.start(1);
  app.exec();
  const int64_t splashAt = splash.At < 0 ? started - 1000 : splash.At;
  for (int64_t at : {inMain, appMade, programMade, splashAt, window.At})
    std::printf("%lld ", static_cast<long long>(at - started));
  std::printf("\n");
  program.MainForm().Session().SetModified(false);
  return 0;
}

// One run of program with `--startup-child START`: its figures in milliseconds.
std::vector<double> RunOnce(const char* program) {
  const std::string started = std::to_string(MonotonicMicroseconds());
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  char* args[] = {const_cast<char*>(program), const_cast<char*>("--startup-child"),
                  const_cast<char*>(started.c_str()), nullptr};
  pid_t child = 0;
  const int failed = posix_spawn(&child, program, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  close(pipeEnds[0]);
  if (failed) return {};
  int status = 0;
  waitpid(child, &status, 0);
  std::vector<double> figures;
  for (const char* p = out.c_str(); *p;) {
    char* end = nullptr;
    const long long value = std::strtoll(p, &end, 10);
    if (end == p) break;
    figures.push_back(double(value) / 1000.0);
    p = end;
  }
  return figures;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Startup(const char* self, int runs, const char* bare) {
  std::vector<std::vector<double>> ours(5), peer(2);
  for (int i = 0; i < runs; ++i) {
    const std::vector<double> o = RunOnce(self);
    if (o.size() != 5) return 1;
    for (size_t k = 0; k < 5; ++k) ours[k].push_back(o[k]);
    if (bare) {
      const std::vector<double> p = RunOnce(bare);
      if (p.size() != 2) return 1;
      for (size_t k = 0; k < 2; ++k) peer[k].push_back(p[k]);
    }
  }
  double load = 0;
  getloadavg(&load, 1);
  std::printf("start-up, medians of %d runs (load average %.2f), ms from starting the program\n", runs, load);
  std::printf("studio: main() %.1f  application %.1f  windows made %.1f  splash painted %.1f  "
              "main window painted %.1f\n",
              Median(ours[0]), Median(ours[1]), Median(ours[2]), Median(ours[3]), Median(ours[4]));
  if (bare)
    std::printf("bare Qt window: main() %.1f  window painted %.1f  (studio / bare: %.2f)\n", Median(peer[0]),
                Median(peer[1]), Median(ours[4]) / Median(peer[1]));
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--startup-child") == 0)
    return StartupChild(argc, argv, std::atoll(argv[2]));
  if (argc >= 2 && std::strcmp(argv[1], "--startup") == 0)
    return Startup(argv[0], argc > 2 ? std::atoi(argv[2]) : 11, argc > 3 ? argv[3] : nullptr);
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
  // The open starts with the window up and painted, as when a user chooses Open.
  QElapsedTimer up;
  up.start();
  while (!(form.windowHandle() && form.windowHandle()->isExposed()) && up.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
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
  // A file the studio refuses (beyond the pixel budget, say) ends in an error box:
  // its text is reported and the box closed, so the run ends.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::printf("message box at %lld ms: %s\n", static_cast<long long>(clock.elapsed()), qPrintable(box->text()));
      box->accept();
    }
  });
  answer.start(50);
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
