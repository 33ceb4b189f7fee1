// The optimization and information dialogs driven through the main window: a window
// with a temporary program folder, files made by other tools, answers for modal
// windows, and ImageMagick's view of a saved file.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "program_folder.h"
#include "reelcraft_form.h"
#include "save_commands.h"
#include "studio_actions.h"
#include "studio_session.h"
#include "settings_store.h"
#include "studio_program.h"
#include "studio_test_window.h"

namespace dialogs_test {

inline bool RunTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return false;
  }
  if (output) *output = process.readAllStandardOutput();
  return true;
}

// Lets the event loop run until the condition holds or ten seconds pass.
inline bool WaitFor(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(10000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Answers the next modal window of class T once it is up and ready (its estimate
// shown, say). Message boxes met first (questions, notices) are answered with OK and
// their texts kept in boxTexts. The look is made at each turn of the event loop and
// never waits there: that turn may come inside a long step's progress report.
template <class T>
void AnswerDialog(std::function<void(T*)> answer, QStringList* boxTexts = nullptr,
                  std::function<bool(T*)> ready = nullptr) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  auto deadline = std::make_shared<QDeadlineTimer>(60000);
  QObject::connect(poll, &QTimer::timeout, [poll, deadline, answer, boxTexts, ready] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (boxTexts) *boxTexts << box->text();
      box->button(QMessageBox::Ok)->click();
      return;
    }
    auto* dialog = qobject_cast<T*>(modal);
    if ((!dialog || (ready && !ready(dialog))) && !deadline->hasExpired()) return;
    poll->stop();
    poll->deleteLater();
    ASSERT_NE(dialog, nullptr) << "no " << T::staticMetaObject.className() << " appeared";
    answer(dialog);
  });
  poll->start();
}

// Answers every message box with OK while it lives, keeping their texts.
class BoxAnswerer {
public:
  explicit BoxAnswerer(QStringList* texts) {
    QObject::connect(&poll_, &QTimer::timeout, [texts] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        *texts << box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    poll_.start(10);
  }

private:
  QTimer poll_;
};

// Frames as ImageMagick shows them after -coalesce, as RGBA bytes; on a canvas of
// the given size when one is given (what lies beyond the file's screen transparent).
inline QByteArray CoalescedFrames(const QString& path, const QSize& canvas = QSize()) {
  QStringList arguments{path, "-coalesce"};
  if (canvas.isValid())
    arguments << "-background" << "none" << "-gravity" << "northwest" << "-extent"
              << QString("%1x%2").arg(canvas.width()).arg(canvas.height());
  arguments << "-depth" << "8" << "rgba:-";
  QByteArray bytes;
  RunTool("/usr/bin/convert", arguments, &bytes);
  return bytes;
}

// Equal pixel for pixel, the colour of fully transparent pixels aside.
inline ::testing::AssertionResult SameFrames(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "sizes differ: " << a.size() << " and " << b.size() << " bytes";
  for (qsizetype i = 0; i + 3 < a.size(); i += 4) {
    const bool clearA = uint8_t(a[i + 3]) == 0, clearB = uint8_t(b[i + 3]) == 0;
    if (clearA && clearB) continue;
    if (a.mid(i, 4) != b.mid(i, 4))
      return ::testing::AssertionFailure() << "pixel " << i / 4 << " differs";
  }
  return ::testing::AssertionSuccess();
}

class DialogsWindow : public TStudioTestWindow {
protected:
  // Runs a command as its menu item does.
  void Trigger(const char* action) {
    QAction* command = Form().Actions()[action];
    ASSERT_NE(command, nullptr) << action;
    ASSERT_TRUE(command->isEnabled()) << action;
    command->trigger();
  }
  void Open(const QString& path) {
    Form().RunCommand([&] {
      Form().OpenAnimationFile(path);
    });
    ASSERT_TRUE(Form().Document) << "could not open " << path.toStdString();
  }
  // Saves to the current file; its size in bytes.
  qint64 Save() {
    EXPECT_TRUE(Form().Family<TSaveCommands>()->SaveActionExecute());
    return QFileInfo(Form().CurrentFileName).size();
  }
};

}  // namespace dialogs_test
