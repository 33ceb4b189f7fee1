// Playback timing: how late the studio shows each frame of a 300-frame animation
// against the file's own timing (frame i is due at the first frame's time plus the
// delays before it), and the speed that makes. The peer, in the same run, is Qt's own
// GIF player (QMovie in a label) on the same file.
// Usage: studio_playback_bench [FRAMES] [DELAY]  (300 frames of 4 hundredths by default)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "play_options_panel.h"
#include "program_folder.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "studio_actions.h"
#include "studio_program.h"

namespace {
struct TLateness {
  double meanMs = 0, lastMs = 0, speed = 0;
};

// Times (ms) at which frames 0, 1, ... went on show, against a delay of delayMs each.
TLateness Measure(const std::vector<double>& shown, double delayMs) {
  TLateness result;
  if (shown.size() < 2) return result;
  double sum = 0;
  for (size_t i = 1; i < shown.size(); ++i) sum += shown[i] - (shown[0] + double(i) * delayMs);
  result.meanMs = sum / double(shown.size() - 1);
  result.lastMs = shown.back() - (shown[0] + double(shown.size() - 1) * delayMs);
  result.speed = double(shown.size() - 1) * delayMs / (shown.back() - shown[0]);
  return result;
}

void Print(const char* name, const TLateness& l) {
  std::printf("%-22s mean lateness %7.1f ms per frame, last frame %8.1f ms late, speed %.3f x\n", name, l.meanMs,
              l.lastMs, l.speed);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  const int delay = argc > 2 ? std::atoi(argv[2]) : 4;
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  SetUserDataFolder(dir.path() + "/user");
  TSettingsStore::SetUserFolder(dir.path() + "/config");
  const QString path = dir.path() + "/play.gif";
  const QString make = QString("/usr/bin/convert -size 200x150 xc:skyblue -fill red -draw 'circle 50,75 80,75' "
                               "\\( +clone -fill yellow -draw 'rectangle 100,40 160,110' \\) -duplicate %1 "
                               "-set delay %2 -loop 0 '%3'")
                           .arg(frames / 2 - 1)
                           .arg(delay)
                           .arg(path);
  if (std::system(make.toLocal8Bit().constData()) != 0) return 1;
  const double delayMs = delay * 10.0;

  std::vector<double> studio;
  {
    TStudioProgram program;
    program.Show();
    TReelcraftForm& form = program.MainForm();
    form.RunCommand([&] { form.OpenAnimationFile(path); });
    form.Session().SetModified(false);
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&form.Session(), &TStudioSession::PainterFrame, [&](int active, int, bool ended) {
      if (ended || active < 0) return;
      if (studio.empty()) clock.start();
      studio.push_back(double(clock.nsecsElapsed()) / 1e6);
      if (int(studio.size()) > frames) loop.quit();
    });
    QTimer::singleShot(0, [&] { form.Actions()["PlayAnimationAction"]->trigger(); });
    QTimer::singleShot(frames * delayMs * 3 + 5000, &loop, &QEventLoop::quit);
    loop.exec();
    form.Actions()["StopAnimationAction"]->trigger();
    form.Session().SetModified(false);
  }

  std::vector<double> peer;
  {
    QLabel label;
    QMovie movie(path);
    label.setMovie(&movie);
    label.show();
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&movie, &QMovie::frameChanged, [&] {
      if (peer.empty()) clock.start();
      peer.push_back(double(clock.nsecsElapsed()) / 1e6);
      if (int(peer.size()) > frames) loop.quit();
    });
    movie.start();
    QTimer::singleShot(frames * delayMs * 3 + 5000, &loop, &QEventLoop::quit);
    loop.exec();
    movie.stop();
  }

  double load = 0;
  getloadavg(&load, 1);
  std::printf("%d frames of %d hundredths, %zu and %zu shown (load average %.2f)\n", frames, delay,
              studio.size() - (studio.empty() ? 0 : 1), peer.size() - (peer.empty() ? 0 : 1), load);
  Print("studio", Measure(studio, delayMs));
  Print("QMovie (peer)", Measure(peer, delayMs));
  return 0;
}
