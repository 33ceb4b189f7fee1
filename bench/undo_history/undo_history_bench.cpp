// Undo and redo on a long animation, through the window's actions: on 1000 frames of
// 640 x 480, the time of each frame command, of its undo and of its redo, beside
// gifsicle making the same change to the file; and the memory a history of 100 frame
// commands holds, against the memory of the document's pixels.
// Usage: undo_history_bench
#include <malloc.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "gif_document.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "studio_actions.h"
#include "studio_program.h"

namespace {
bool Run(const QString& command) { return std::system(command.toLocal8Bit().constData()) == 0; }

// Two 640 x 480 frames from ImageMagick, repeated by gifsicle.
bool MakeAnimation(const QString& path, int frames) {
  const QString two = path + ".two.gif";
  if (!Run(QString("/usr/bin/convert -size 640x480 \\( xc:'#dde8f0' -fill red -draw 'circle 60,240 110,240' \\)"
                   " \\( xc:'#dde8f0' -fill blue -draw 'circle 160,240 210,240' \\) -set delay 4 -loop 0 '%1'")
               .arg(two)))
    return false;
  QString join = "gifsicle --loopcount=forever";
  for (int i = 0; i < frames / 2; ++i) join += " '" + two + "'";
  return Run(join + " > '" + path + "'");
}

// Bytes the program holds on its heap now (frame pixels live outside it).
double HeapMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Memory the program has in use now, pixels included.
double ResidentMegabytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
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

double Timed(const std::function<void()>& step) {
  QElapsedTimer clock;
  clock.start();
  step();
  // What the window does once the command has returned (list entries, repaints).
  QApplication::processEvents();
  return clock.nsecsElapsed() / 1e6;
}

void Open(TReelcraftForm& form, const QString& path) {
  form.Session().SetModified(false);
  form.RunCommand([&] { form.OpenAnimationFile(path); });
}

struct Step {
  const char* name;
  const char* action;
  int select;
  const char* gifsicle;  // the same change by gifsicle, or null
};
const Step Steps[] = {
    {"Add", "AddFrameAction", -1, "'#999'"},
    {"Delete", "DeleteFrameAction", 500, "--delete '#500'"},
    {"Move up", "MoveUpAction", 500, nullptr},
    {"Move down", "MoveDownAction", 500, nullptr},
    {"Reverse order", "ReverseAction", 0, "'#-1-0'"},
    {"Insert copy of selected frame", "InsertCopySelectedAction", 500, nullptr},
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  SetUserDataFolder(dir.path() + "/user");
  TSettingsStore::SetUserFolder(dir.path() + "/config");
  const QString file = dir.filePath("long.gif");
  std::printf("making the animation ...\n");
  if (!MakeAnimation(file, 1000)) return 1;
  AnswerBoxes();
  TStudioProgram program;
  program.Show();
  TReelcraftForm& form = program.MainForm();
  QApplication::processEvents();
  Open(form, file);

  std::printf("1000 x 640 x 480, milliseconds:\n  %-32s %8s %8s %8s %10s\n", "command", "do", "undo", "redo",
              "gifsicle");
  for (const Step& s : Steps) {
    if (s.select >= 0) form.Session().SelectFrame(s.select);
    const double done = Timed([&] { form.Actions()[s.action]->trigger(); });
    const double undone = Timed([&] { form.Actions()["UndoAction"]->trigger(); });
    const double redone = Timed([&] { form.Actions()["RedoAction"]->trigger(); });
    double peer = -1;
    if (s.gifsicle)
      peer = Timed([&] { Run(QString("gifsicle '%1' %2 > '%3'").arg(file, s.gifsicle, dir.filePath("peer.gif"))); });
    std::printf("  %-32s %8.1f %8.1f %8.1f %10.1f\n", s.name, done, undone, redone, peer);
  }

  // The history's memory: 100 frame commands on a freshly opened document.
  Open(form, file);
  QApplication::processEvents();
  double pixels = 0;
  for (const auto& frame : form.Document->FrameItems()) pixels += double(frame->PixelDataSize());
  pixels /= 1024.0 * 1024.0;
  const double before = HeapMegabytes(), residentBefore = ResidentMegabytes();
  for (int i = 0; i < 100; ++i) {
    const Step& s = Steps[i % std::size(Steps)];
    form.Session().SelectFrame(s.select >= 0 ? s.select : 0);
    form.Actions()[s.action]->trigger();
  }
  QApplication::processEvents();
  const double after = HeapMegabytes(), residentAfter = ResidentMegabytes();
  std::printf("history of %d commands, against the document's %.0f MB of pixels:\n"
              "  heap      %6.0f MB -> %6.0f MB: +%.1f MB, +%.1f %%\n"
              "  resident  %6.0f MB -> %6.0f MB: +%.1f MB, +%.1f %% (new frames' pixels included)\n",
              form.Session().UndoStack().count(), pixels, before, after, after - before,
              100.0 * (after - before) / pixels, residentBefore, residentAfter, residentAfter - residentBefore,
              100.0 * (residentAfter - residentBefore) / pixels);
  form.Session().SetModified(false);
  return 0;
}
