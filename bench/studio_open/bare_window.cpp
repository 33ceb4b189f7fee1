// The peer for the studio's start-up: a Qt program that shows one empty main window.
// Run as `bare_window --startup-child START` (by studio_open_bench --startup); prints
// the microseconds from START to main() and to the window painted.
#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {
long long MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

class TPainted : public QObject {
public:
  long long At = -1;

protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (At < 0 && event->type() == QEvent::Paint && object->inherits("QMainWindow")) At = MonotonicMicroseconds();
    return false;
  }
};
}  // namespace

int main(int argc, char** argv) {
  const long long inMain = MonotonicMicroseconds();
  if (argc != 3) return 2;
  const long long started = std::atoll(argv[2]);
  QApplication app(argc, argv);
  TPainted painted;
  app.installEventFilter(&painted);
  QMainWindow window;
  window.resize(800, 600);
  window.show();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (painted.At >= 0) app.quit();
  });
  poll.start(1);
  app.exec();
  std::printf("%lld %lld\n", inMain - started, painted.At - started);
  return 0;
}
