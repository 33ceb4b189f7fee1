// The Install window: page flow, the exit question, refused folders, the argument
// that uninstalls, and a whole round trip with the real release package.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>

#include "install_form.h"
#include "installer_test_util.h"
#include "toolkit_test_util.h"

namespace {
template <class T>
T* Find(QWidget& form, const char* name) {
  // A missing child fails the test and names the object it looked for.
  T* widget = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// The caption of the current page, read from the llStepInfo label.
QString Step(QWidget& form) { return Find<QLabel>(form, "llStepInfo")->text(); }
bool Showing(QWidget& form, const char* panel) { return Find<QWidget>(form, panel)->isVisible(); }

// Answers the next message box with button, after checking its text.
void AnswerBox(const QString& textPart, QMessageBox::StandardButton button, std::function<void()> then = {}) {
  // A whole installation may run before the box shows: a generous deadline.
  AnswerNextModal(
      "QMessageBox",
      [=](QWidget* widget) {
        // The cast rests on the class name passed to AnswerNextModal just above.
        auto* box = static_cast<QMessageBox*>(widget);
        EXPECT_TRUE(box->text().contains(textPart)) << box->text().toStdString();
        // then runs while the box is still open, so it can check the form's state at that moment
        // or queue the answer to a box that follows this one.
        if (then) then();
        box->button(button)->click();
      },
      std::chrono::seconds(120));
}

// The installer and archive paths point into the home's release folder; tests that never install
// need neither file.
TInstallSetup FormSetup(const TTempHome& home, QStringList arguments = {}) {
  TInstallSetup setup;
  setup.installerFile = home.Path("release/Install");
  setup.archiveFile = home.Path("release/image.dat");
  setup.arguments = arguments;
  setup.places = home.Places();
  return setup;
}

// Five event-loop passes give work that show() queued the chance to open a modal box; if none
// appears, the form stayed in install mode.
bool NoModalAfterQueuedWork() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  return QApplication::activeModalWidget() == nullptr;
}

// The explicit length of 35 keeps the zero bytes in the data, since a plain C-string constructor
// would stop at the first one.
const QByteArray OnePixelGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00"
                             "\x01\x00\x00\x02\x02D\x01\x00;",
                             35);
}  // namespace

TEST(InstallForm, PagesCaptionsAndRefusedFolders) {
  TTempHome home;
  TInstallForm form(FormSetup(home));
  form.show();
  EXPECT_EQ(form.windowTitle(), "Install Tavrin Reelcraft");
  // The window has a fixed size.
  EXPECT_EQ(form.size(), QSize(464, 322));
  auto* back = Find<QPushButton>(form, "BackButton");
  auto* next = Find<QPushButton>(form, "NextButton");
  auto* editDir = Find<QLineEdit>(form, "EditDir");
  EXPECT_EQ(Step(form), "Welcome to Tavrin Reelcraft Installation");
  EXPECT_TRUE(Showing(form, "Panel2"));
  EXPECT_FALSE(back->isEnabled());
  // The default folder joins the home's programFiles place (".local/opt") with "Tavrin/Tavrin
  // Reelcraft".
  EXPECT_EQ(editDir->text(), home.Path(".local/opt/Tavrin/Tavrin Reelcraft"));

  // Back does nothing on the first page, and Back stays disabled there.
  form.BackButtonClick();  // nothing on the welcome page
  EXPECT_TRUE(Showing(form, "Panel2"));
  form.NextButtonClick();
  EXPECT_TRUE(Showing(form, "Panel3"));
  EXPECT_EQ(Step(form), "Select directory");
  // On the folder page, Next becomes Copy >>, and Back leads back to the welcome page with its
  // caption restored.
  EXPECT_EQ(next->text(), "Copy >>");
  EXPECT_TRUE(back->isEnabled());
  form.BackButtonClick();
  EXPECT_TRUE(Showing(form, "Panel2"));
  EXPECT_EQ(Step(form), "Welcome to Tavrin Reelcraft Installation");
  EXPECT_EQ(next->text(), "Next >>");
  form.NextButtonClick();

  // A refused folder keeps the folder page and writes nothing.
  for (const char* folder : {"", "Reelcraft"}) {
    // An empty name gets the please-type message and the relative "Reelcraft" gets the full-path
    // message; the answer is queued before the click because the modal box would otherwise block
    // it.
    editDir->setText(folder);
    AnswerBox(folder[0] ? "full path" : "Please type the folder", QMessageBox::Ok);
    form.NextButtonClick();
    EXPECT_TRUE(Showing(form, "Panel3"));
    EXPECT_TRUE(next->isVisible());
  }
  // A relative name is never resolved against the process's current folder.
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("Reelcraft/install.dat")));

  // Return in the folder box is Copy >>, as the default button promises.
  editDir->setText("Reelcraft");
  bool asked = false;
  // The flag shows that the box really opened from the key press, not from a click.
  AnswerBox("full path", QMessageBox::Ok, [&] { asked = true; });
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(editDir, &enter);
  // The box opens from the key event's handling, so the test waits for the answer instead of
  // checking at once.
  EXPECT_TRUE(WaitUntil([&] { return asked; }));
  EXPECT_TRUE(Showing(form, "Panel3"));

  // Leaving is asked once; Cancel stays.
  AnswerBox("Do you really want to exit?", QMessageBox::Cancel);
  // Cancel on the exit question leaves the form open; Ok closes it.
  form.ExitButtonClick();
  EXPECT_TRUE(form.isVisible());
  AnswerBox("Do you really want to exit?", QMessageBox::Ok);
  form.ExitButtonClick();
  EXPECT_FALSE(form.isVisible());
}

TEST(InstallForm, OnlyAFirstArgumentOfExactlyUUninstalls) {
  // Each of these stays in install mode: another letter, upper-case U, an option spelling, a whole
  // word, and "u" that comes second.
  const QStringList installing[] = {{"x"}, {"U"}, {"-u"}, {"uninstall"}, {"", "u"}};
  for (const QStringList& arguments : installing) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    TTempHome home;
    TInstallForm form(FormSetup(home, arguments));
    form.show();
    EXPECT_TRUE(NoModalAfterQueuedWork());
    EXPECT_TRUE(Showing(form, "Panel2"));
    EXPECT_FALSE(form.Working());
  }
  // "u" with more after it uninstalls; declining leaves everything and ends.
  TTempHome home;
  // A listed file gives the uninstaller something it could remove, so declining can be seen to
  // keep it.
  WriteFile(home.Path("release/reelcraft"), "x");
  SaveInstallList(home.Path("release/install.dat"), {"reelcraft"});
  TInstallForm form(FormSetup(home, {"u", "x"}));
  // The question comes without any click, so its answer is queued before show().
  AnswerBox("You really want to remove Tavrin Reelcraft?", QMessageBox::Cancel);
  form.show();
  // Declining ends the form without uninstalling.
  EXPECT_TRUE(WaitUntil([&] { return !form.isVisible(); }));
  EXPECT_TRUE(QFileInfo::exists(home.Path("release/reelcraft")));
}

// The release folder made by the packaging script, installed into a temporary home,
// started, installed again and removed.
TEST(InstallForm, RealPackageRoundTrip) {
  const QString build = QStringLiteral(REELCRAFT_BUILD_DIR);
  // The round trip needs a built studio and is skipped without one.
  if (!QFileInfo(build + "/bin/reelcraft").isExecutable()) GTEST_SKIP() << "the studio is not built";
  TTempHome home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // HOME and the XDG folders point into the temporary home, so the packaging, the installed studio
  // and the tools write nothing into the real user's folders.
  environment.insert("HOME", home.Path());
  environment.insert("XDG_CONFIG_HOME", home.Path(".config"));
  environment.insert("XDG_DATA_HOME", home.Path(".local/share"));
  environment.remove("QT_QPA_PLATFORM");
  int exitCode = 0;
  const QString packaging = RunProcess(QStringLiteral(REELCRAFT_SOURCE_DIR "/scripts/release"),
                                       {build, home.Path("release")}, environment, &exitCode);
  ASSERT_EQ(exitCode, 0) << packaging.toStdString();
  // The release folder holds only the installer and the archive.
  EXPECT_EQ(Tree(home.Path("release")), QStringList({"Install", "image.dat"}));
  const auto files = ArchiveFiles(home.Path("release/image.dat"));
  QStringList names;
  for (const auto& file : files) names << file.first;
  ASSERT_FALSE(names.isEmpty());
  EXPECT_EQ(names.first(), "reelcraft");
  EXPECT_TRUE(names.contains("Help/index.htm"));
  // Optional files are checked only where the build has them; a folder counts as present when any
  // entry starts with its name and "/".
  for (const char* optional : {"giflogo.dat", "Library"}) {
    if (!QFileInfo::exists(build + "/bin/" + optional)) continue;
    EXPECT_TRUE(names.contains(optional) || !names.filter(QString(optional) + "/").isEmpty()) << optional;
  }

  const QString folder = home.Path("My Programs/Tavrin Reelcraft");
  QStringList started;
  auto install = [&] {
    TInstallSetup setup = FormSetup(home);
    // The stub records what would be started instead of launching the studio.
    setup.startProgram = [&](const QString& program, const QString& in) {
      started = {program, in};
      return true;
    };
    TInstallForm form(setup);
    form.show();
    form.NextButtonClick();
    Find<QLineEdit>(form, "EditDir")->setText(folder);
    // When the completion question shows, the form is on its last page with Next and Exit hidden
    // and the progress bar full.
    AnswerBox("Installation complete. Run Tavrin Reelcraft?", QMessageBox::Ok, [&] {
      EXPECT_TRUE(Showing(form, "Panel5"));
      EXPECT_EQ(Step(form), "Install...");
      EXPECT_FALSE(Find<QPushButton>(form, "NextButton")->isVisible());
      EXPECT_FALSE(Find<QPushButton>(form, "ExitButton")->isVisible());
      EXPECT_EQ(Find<QProgressBar>(form, "ProgressBar2")->value(), 100);
    });
    // Copy >> on the folder page runs the whole installation before the question; answering Ok
    // then hides the form.
    form.NextButtonClick();
    EXPECT_FALSE(form.isVisible());
  };
  install();
  // The studio is started from its installed path, with the installation folder as its working
  // folder.
  EXPECT_EQ(started, QStringList({folder + "/reelcraft", folder}));

  // Every file of the archive, the uninstaller and the list; nothing else.
  QStringList expected = names;
  // Every ancestor folder of every name is added once with a trailing "/":
  // "Library/Animals/cat.gif" adds "Library/Animals/" and then "Library/", and the walk stops when
  // path() returns ".".
  for (const QString& name : names)
    for (QString parent = QFileInfo(name).path(); parent != "."; parent = QFileInfo(parent).path())
      if (!expected.contains(parent + "/")) expected << parent + "/";
  expected << "Install" << "install.dat";
  expected.sort();
  EXPECT_EQ(Tree(folder), expected);
  for (const auto& [name, data] : files) EXPECT_EQ(ReadAll(folder + "/" + name), data) << name.toStdString();
  // The list holds the archive names in archive order, each ending in CRLF.
  EXPECT_EQ(ReadAll(folder + "/install.dat"), names.join("\r\n").toUtf8() + "\r\n");
  // The installer copies itself into the folder and stays executable there, so the uninstall
  // shortcut has something to run.
  EXPECT_EQ(ReadAll(folder + "/Install"), ReadAll(home.Path("release/Install")));
  EXPECT_TRUE(QFileInfo(folder + "/Install").isExecutable());

  const QString menu = home.Places().MenuFolder();
  EXPECT_EQ(Tree(menu), QStringList({"Reelcraft.desktop", "Uninstall.desktop"}));
  for (const char* shortcut : {"Reelcraft.desktop", "Uninstall.desktop"}) {
    const QString output = RunProcess("desktop-file-validate", {menu + "/" + shortcut}, environment, &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_EQ(output.trimmed(), QString()) << shortcut;
  }
  const QString programEntry = QString::fromUtf8(ReadAll(menu + "/Reelcraft.desktop"));
  // The program path is quoted in Exec, Path is the folder with a trailing "/", and the uninstall
  // entry runs the copied installer with the argument u.
  EXPECT_TRUE(programEntry.contains("\nExec=\"" + folder + "/reelcraft\"\n")) << programEntry.toStdString();
  EXPECT_TRUE(programEntry.contains("\nPath=" + folder + "/\n"));
  EXPECT_TRUE(QString::fromUtf8(ReadAll(menu + "/Uninstall.desktop")).contains("\nExec=\"" + folder + "/Install\" u\n"));
  const TRegisteredValues values = ReadRegisteredValues(home.Places());
  EXPECT_EQ(values.displayName, "Tavrin Reelcraft");
  EXPECT_EQ(values.uninstallString, folder + "/Install u");
  EXPECT_EQ(values.programPath, folder + "/reelcraft");

  // The installed studio needs only the system's libraries and opens a GIF.
  const QString libraries = RunProcess("ldd", {folder + "/reelcraft"}, environment, &exitCode);
  EXPECT_FALSE(libraries.contains("not found")) << libraries.toStdString();
  WriteFile(home.Path("pixel.gif"), OnePixelGif);
  // Exit code 0 from the studio on this picture counts as a successful open.
  const QString opened = RunProcess(REELCRAFT_STUDIO_OPENS, {folder + "/reelcraft", home.Path("pixel.gif")},
                                    environment, &exitCode);
  EXPECT_EQ(exitCode, 0) << opened.toStdString();
  // A BMP is read through a picture module, which must have come along.
  QImage bmp(4, 3, QImage::Format_RGB32);
  bmp.fill(Qt::red);
  ASSERT_TRUE(bmp.save(home.Path("red.bmp"), "BMP"));
  const QString openedBmp = RunProcess(REELCRAFT_STUDIO_OPENS, {folder + "/reelcraft", home.Path("red.bmp")},
                                       environment, &exitCode);
  EXPECT_EQ(exitCode, 0) << openedBmp.toStdString();

  // A second installation over the first repairs a changed file and keeps one pair of shortcuts.
  WriteFile(folder + "/Help/index.htm", "changed");
  install();
  EXPECT_EQ(ReadAll(folder + "/Help/index.htm"), ReadAll(build + "/bin/Help/index.htm"));
  EXPECT_EQ(Tree(menu), QStringList({"Reelcraft.desktop", "Uninstall.desktop"}));

  // The uninstaller in the folder removes what it listed, the shortcuts and the entry;
  // lines that would leave the folder are reported and touch nothing.
  WriteFile(home.Path("My Programs/victim"), "precious");
  QFile list(folder + "/install.dat");
  ASSERT_TRUE(list.open(QIODevice::Append));
  // Two lines that would leave the folder are appended: one that climbs up and one absolute path
  // to the same file.
  list.write("../victim\r\n" + home.Path("My Programs/victim").toUtf8() + "\r\n");
  list.close();
  TInstallSetup uninstall = FormSetup(home, {"u"});
  uninstall.installerFile = folder + "/Install";
  TInstallForm form(uninstall);
  // Three boxes come in turn: the confirmation, a report of the skipped lines joined by newlines,
  // and the completion message; each answer is queued inside the one before, while that box is
  // still open.
  AnswerBox("You really want to remove Tavrin Reelcraft?", QMessageBox::Ok, [&] {
    AnswerBox("../victim\n" + home.Path("My Programs/victim"), QMessageBox::Ok,
              [] { AnswerBox("Uninstalling is completed.", QMessageBox::Ok); });
  });
  form.show();
  EXPECT_TRUE(WaitUntil([&] { return !form.isVisible(); }, std::chrono::seconds(30)));
  EXPECT_EQ(ReadAll(home.Path("My Programs/victim")), "precious");

  // Folders and the uninstaller stay after uninstalling; only the listed files and the list go.
  QStringList remaining = expected.filter(QRegularExpression("/$"));
  remaining << "Install";
  remaining.sort();
  QStringList left = Tree(folder);
  left.removeAll("rcsettings.dat");  // the studio's own layout file, written when it ran
  EXPECT_EQ(left, remaining);
  // The vendor folder under applications survives while the menu folder itself is removed.
  EXPECT_TRUE(QFileInfo(home.Places().applications + "/Tavrin").isDir());
  EXPECT_FALSE(QFileInfo::exists(menu));
  const TRegisteredValues after = ReadRegisteredValues(home.Places());
  EXPECT_EQ(after.displayName, QString());
  EXPECT_EQ(after.uninstallString, QString());
  // The display name and uninstall string are cleared, but the program path is kept.
  EXPECT_EQ(after.programPath, folder + "/reelcraft");
}
