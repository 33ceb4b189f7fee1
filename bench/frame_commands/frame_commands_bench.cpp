// The frame and whole-animation commands on long animations, through the window's
// actions: the time of each command and the peak memory it reached, against
// gifsicle doing the same job on the same file; "Save options" on an 80-frame
// animation; and how punctually the painter shows 100 frames of 20 ms.
// Usage: frame_commands_bench [playback]   (run under a real X server for the playback
// figures; "playback" measures only those)
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gif_painter.h"
#include "option_panel.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "studio_actions.h"
#include "studio_program.h"

namespace {
bool Run(const QString& command) { return std::system(command.toLocal8Bit().constData()) == 0; }

// Two 640 x 480 frames of `delay` hundredths from ImageMagick, repeated by gifsicle.
bool MakeAnimation(const QString& path, int frames, int delay) {
  const QString two = path + ".two.gif";
  if (!Run(QString("/usr/bin/convert -size 640x480 \\( xc:'#dde8f0' -fill red -draw 'circle 60,240 110,240' \\)"
                   " \\( xc:'#dde8f0' -fill blue -draw 'circle 160,240 210,240' \\) -set delay %1 -loop 0 '%2'")
               .arg(delay)
               .arg(two)))
    return false;
  QString join = "gifsicle --loopcount=forever";
  for (int i = 0; i < frames / 2; ++i) join += " '" + two + "'";
  return Run(join + " > '" + path + "'");
}

double ResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Presses OK on every message box that comes up while a command runs.
void AnswerBoxes() {
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
  });
  poll->start();
}

qint64 Timed(const std::function<void()>& step) {
  QElapsedTimer clock;
  clock.start();
  step();
  return clock.elapsed();
}

void Open(TReelcraftForm& form, const QString& path) {
  form.Session().SetModified(false);
  form.RunCommand([&] {
    form.CurrentFileName = path;
    form.OpenAnimationFile(path);
  });
}
void CommandFigures(TReelcraftForm& form, QTemporaryDir& dir, const QString& longFile, const QString& shortFile) {
  const double beforeOpen = ResidentMegabytes();
  const qint64 openTime = Timed([&] { Open(form, longFile); });
  const double afterOpen = ResidentMegabytes();
  std::printf("1000 x 640 x 480: open %lld ms, peak memory %.0f MB (%.0f MB before opening)\n",
              static_cast<long long>(openTime), afterOpen, beforeOpen);
  struct Step {
    const char* name;
    const char* action;
    int select;
  } steps[] = {
      {"Add", "AddFrameAction", -1},         {"Delete", "DeleteFrameAction", 500},
      {"Move up", "MoveUpAction", 500},      {"Move down", "MoveDownAction", 500},
      {"Reverse order", "ReverseAction", 0}, {"Insert copy of selected frame", "InsertCopySelectedAction", 500},
  };
  for (const Step& s : steps) {
    if (s.select >= 0) form.Session().SelectFrame(s.select);
    const qint64 ms = Timed([&] { form.Actions()[s.action]->trigger(); });
    std::printf("  %-32s %6lld ms   peak memory %.0f MB\n", s.name, static_cast<long long>(ms), ResidentMegabytes());
  }

  // Whole-animation commands against gifsicle on the same file.
  Open(form, longFile);
  const qint64 crop = Timed([&] { form.Actions()["OptimizeFrameSizeAction"]->trigger(); });
  const qint64 gifsicleCrop = Timed([&] { Run("gifsicle -O2 '" + longFile + "' > '" + dir.filePath("o2.gif") + "'"); });
  Open(form, longFile);
  const qint64 palette = Timed([&] { form.Actions()["OnePaletteAction"]->trigger(); });
  const qint64 gifsiclePalette =
      Timed([&] { Run("gifsicle --colors 256 '" + longFile + "' > '" + dir.filePath("c256.gif") + "'"); });
  std::printf("  %-32s %6lld ms   gifsicle -O2          %6lld ms\n", "Optimize frames size",
              static_cast<long long>(crop), static_cast<long long>(gifsicleCrop));
  std::printf("  %-32s %6lld ms   gifsicle --colors 256 %6lld ms\n", "Create one global palette",
              static_cast<long long>(palette), static_cast<long long>(gifsiclePalette));
  std::printf("  peak memory %.0f MB\n", ResidentMegabytes());

  // "Save options" on 80 frames.
  Open(form, shortFile);
  form.Session().SelectFrame(40);
  const qint64 saveOptions = Timed([&] { form.OptionPanel().ApplyButton->click(); });
  std::printf("80 x 640 x 480: Save options %lld ms\n", static_cast<long long>(saveOptions));
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  SetUserDataFolder(dir.path() + "/user");
  TSettingsStore::SetUserFolder(dir.path() + "/config");
  const QString longFile = dir.filePath("long.gif"), shortFile = dir.filePath("eighty.gif"),
                playFile = dir.filePath("play.gif");
  std::printf("making the animations ...\n");
  if (!MakeAnimation(longFile, 1000, 4) || !MakeAnimation(shortFile, 80, 4) || !MakeAnimation(playFile, 100, 2))
    return 1;
  AnswerBoxes();
  TStudioProgram program;
  program.Show();
  TReelcraftForm& form = program.MainForm();
  QApplication::processEvents();

  const bool playbackOnly = argc > 1 && QString(argv[1]) == "playback";
  if (!playbackOnly) CommandFigures(form, dir, longFile, shortFile);

  // Playback: when the painter shows each frame against when it is due.
  Open(form, playFile);
  std::vector<qint64> shown;
  QElapsedTimer clock;
  QObject::connect(&form.Session(), &TStudioSession::PainterFrame, [&](int, int, bool ended) {
    if (!ended) shown.push_back(clock.nsecsElapsed() / 1000);
  });
  clock.start();
  form.Session().SetPlaying(true);
  QElapsedTimer limit;
  limit.start();
  while (shown.size() < 101 && limit.elapsed() < 20000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  form.Session().SetPlaying(false);
  if (shown.size() > 1) {
    // The painter's rules: a delay of 2 hundredths is raised to the minimum, and a
    // unit lasts DelayUnitMs at speed 100.
    const double due = double(std::max(2, MinimumFrameDelay) * DelayUnitMs);
    std::vector<double> gaps, late;
    for (size_t i = 1; i < shown.size(); ++i) gaps.push_back((shown[i] - shown[i - 1]) / 1000.0);
    for (size_t i = 0; i < shown.size(); ++i) late.push_back((shown[i] - shown[0]) / 1000.0 - due * double(i));
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double g : gaps) sum += g;
    std::printf("playback (frames of 20 ms, each due %.0f ms after the one before by the painter's rules): %zu frames "
                "shown, interval mean %.2f ms, median %.2f, min %.2f, max %.2f; frame 100 due at %.0f ms, shown "
                "%.1f ms late\n",
                due, shown.size(), sum / gaps.size(), sorted[sorted.size() / 2], sorted.front(), sorted.back(),
                due * double(shown.size() - 1), late.back());
  } else {
    std::printf("playback: %zu frames shown\n", shown.size());
  }
  form.Session().SetModified(false);
  return 0;
}
