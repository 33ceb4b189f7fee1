// The idle studio: CPU seconds the program uses over 10 s of doing nothing, after the
// open dialog has once shown a folder whose files keep changing (a busy /tmp).
// Three runs in one process, each over the same busy folder:
//   fresh studio     the window up, no file dialog ever shown;
//   after a dialog   Open shown on the busy folder and cancelled, then idle;
//   kept dialog      the peer: a Qt file dialog shown on the folder and then hidden
//                    but kept, as a program that keeps its dialogs between showings.
// Usage: studio_idle_bench [SECONDS]  (10 by default)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "program_folder.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "studio_actions.h"
#include "studio_program.h"

namespace {
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunEvents(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// CPU seconds this process spends in `seconds` of an idle event loop.
double IdleCpu(int seconds) {
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  const double before = CpuSeconds();
  loop.exec();
  return CpuSeconds() - before;
}

// A child process that makes and removes files in the folder every 10 ms, as builds
// and programs do in /tmp (its CPU is its own).
pid_t StartChurn(const QString& folder) {
  const QByteArray script = ("cd '" + folder + "' && i=0; while :; do i=$(( (i + 1) % 50 )); echo $i > churn$i.tmp; "
                             "rm -f churn$(( (i + 25) % 50 )).tmp; sleep 0.01; done")
                                .toLocal8Bit();
  char* args[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script.constData()),
                  nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, args, environ) != 0) return 0;
  return child;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  SetUserDataFolder(dir.path() + "/user");
  TSettingsStore::SetUserFolder(dir.path() + "/config");
  // A busy folder: a few thousand files, and some made and removed all the time.
  const QString busy = dir.path() + "/busy";
  QDir().mkpath(busy);
  for (int i = 0; i < 3000; ++i) {
    QFile file(QString("%1/file%2.gif").arg(busy).arg(i));
    if (file.open(QIODevice::WriteOnly)) file.write("GIF89a");
  }
  const pid_t churn = StartChurn(busy);
  if (!churn) return 1;

  TStudioProgram program;
  program.Show();
  TReelcraftForm& form = program.MainForm();
  RunEvents(1000);
  const double fresh = IdleCpu(seconds);

  // Open, shown on the busy folder for a second, then cancelled.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog->property("benchSeen").toBool()) return;
    dialog->setProperty("benchSeen", true);
    dialog->setDirectory(busy);
    QTimer::singleShot(1000, dialog, &QDialog::reject);
  });
  answer.start(20);
  form.Actions()["OpenAction"]->trigger();
  answer.stop();
  RunEvents(500);
  const double afterDialog = IdleCpu(seconds);

  // The peer: a dialog kept after it was shown.
  auto* kept = new QFileDialog(&form, QString(), busy);
  kept->setOption(QFileDialog::DontUseNativeDialog);
  kept->show();
  RunEvents(1000);
  kept->hide();
  RunEvents(500);
  const double keptDialog = IdleCpu(seconds);
  delete kept;

  kill(churn, SIGTERM);
  waitpid(churn, nullptr, 0);
  double load = 0;
  getloadavg(&load, 1);
  std::printf("idle CPU over %d s, a folder of 3000 files, one made and one removed every 10 ms (load average %.2f)\n", seconds,
              load);
  std::printf("fresh studio        %.2f CPU s\n", fresh);
  std::printf("after a dialog      %.2f CPU s\n", afterDialog);
  std::printf("kept dialog (peer)  %.2f CPU s\n", keptDialog);
  form.Session().SetModified(false);
  return 0;
}
