// The installation steps without the window: the target folder check, shortcuts,
// settings values, a second installation, a renamed installer and a failure part-way.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "desktop_shortcut.h"
#include "install_error.h"
#include "installation.h"
#include "installer_test_util.h"

namespace {
// desktop-file-validate's complaints about a file; empty when it is clean.
QString ValidateDesktopFile(const QString& fileName) {
  QProcess validate;
  validate.start(QStringLiteral("desktop-file-validate"), {fileName});
  // After 30 seconds without an end, the result is a complaint, not an empty string.
  if (!validate.waitForFinished(30000)) return QStringLiteral("desktop-file-validate did not run");
  const QString output = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
  // The result is empty only for exit code 0 with no output on either channel.
  return validate.exitCode() == 0 && output.trimmed().isEmpty() ? QString() : output;
}

// The Exec line of a desktop entry.
QString ExecLine(const QString& fileName) {
  // The first Exec line wins; a file without one gives an empty string.
  for (const QByteArray& line : ReadAll(fileName).split('\n'))
    if (line.startsWith("Exec=")) return QString::fromUtf8(line.mid(5));
  return {};
}

// Every job reads image.dat from the home folder.
TInstallJob Job(const TTempHome& home, const QString& folder, const QString& installer) {
  TInstallJob job;
  job.folder = folder;
  job.installerFile = installer;
  job.archiveFile = home.Path("image.dat");
  job.places = home.Places();
  return job;
}
}  // namespace

TEST(TargetFolder, BadFoldersAreRefusedWithAReason) {
  TTempHome home;
  WriteFile(home.Path("a-file"), "x");
  struct Case {
    const char* name;
    QString folder;
    // The expected reason fragment for a case, matched by contains().
    const char* reasonPart;  // nullptr: accepted
  };
  const Case cases[] = {
      {"empty", "", "Please type the folder"},
      {"blank", "   ", "Please type the folder"},
      {"relative", "Reelcraft", "full path"},
      {"home shorthand", "~/Reelcraft", "full path"},
      {"a file", home.Path("a-file"), "is a file"},
      {"below a file", home.Path("a-file/sub"), "Cannot write"},
      {"new nested folder", home.Path("new/deeper/Tavrin Reelcraft"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString reason = CheckTargetFolder(c.folder, QStringLiteral("/home/me/Reelcraft"));
    if (!c.reasonPart) {
      EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
      // An accepted folder is made with all its missing parents and left empty.
      EXPECT_TRUE(QFileInfo(c.folder).isDir());
      EXPECT_EQ(Tree(c.folder), QStringList());  // the write probe is gone
    } else {
      EXPECT_TRUE(reason.contains(c.reasonPart)) << reason.toStdString();
    }
  }
  // Nothing was made in the process's current folder.
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("Reelcraft")));
}

TEST(Shortcut, QuotesTheCommandAndTakesTheFirstFreeName) {
  TTempHome home;
  const QString menu = home.Path("menu");
  QDir().mkpath(menu);
  // The folder name holds a space, quotes, a dollar sign, a percent sign and a backslash, so every
  // escape rule is exercised.
  const QString target = home.Path("Tavrin Reelcraft/it's \"$5\" 100% \\ done/Install");
  const TShortcutLook look{"Uninstall", "Remove it", "edit-delete", "Utility;"};

  const QString first = MakeShortcut(target, menu + "/Uninstall", {"u"}, look);
  EXPECT_EQ(first, menu + "/Uninstall.desktop");
  EXPECT_EQ(ValidateDesktopFile(first), QString());
  // The Exec value as written: string escapes over the quoted command line.
  const QString quoted = QStringLiteral("\"%1\"").arg(
      QString(target).replace("\\", "\\\\").replace("\"", "\\\"").replace("$", "\\$").replace("%", "%%"));
  // The desktop file's string escape then doubles every backslash again, so that single backslash
  // ends up as four in the file.
  EXPECT_EQ(ExecLine(first), QString(quoted).replace("\\", "\\\\") + " u");
  const QString text = QString::fromUtf8(ReadAll(first));
  // The Path value is the target's folder with a trailing "/", with backslashes doubled by the
  // same string escape.
  EXPECT_TRUE(text.contains("\nPath=" + QString(QFileInfo(target).absolutePath() + "/").replace("\\", "\\\\") + "\n"))
      << text.toStdString();

  // A taken name gets (1), then (2), never overwriting an earlier shortcut.
  EXPECT_EQ(MakeShortcut(target, menu + "/Uninstall", {"u"}, look), menu + "/Uninstall(1).desktop");
  EXPECT_EQ(MakeShortcut(target, menu + "/Uninstall", {"u"}, look), menu + "/Uninstall(2).desktop");
  // A plain path needs no quotes.
  EXPECT_EQ(DesktopExecArgument("/opt/Tavrin/reelcraft"), "/opt/Tavrin/reelcraft");
}

TEST(Installation, SecondInstallationAndARenamedInstaller) {
  TTempHome home;
  MakeZip(home.Path("image.dat"), {{"reelcraft", "studio", 0755}, {"Help/index.htm", "guide"}});
  WriteFile(home.Path("release/Install"), "installer bytes");
  WriteFile(home.Path("release/Setup Reelcraft"), "renamed installer bytes");
  const QString folder = home.Path("opt/Tavrin/Tavrin Reelcraft");
  const QString menu = home.Places().MenuFolder();

  // An empty second argument is enough for a full path; the check also creates the folder.
  ASSERT_TRUE(CheckTargetFolder(folder, {}).isEmpty());
  Job(home, folder, home.Path("release/Install")).Run();
  // Changed files, an older list and leftover shortcuts are all replaced.
  WriteFile(folder + "/reelcraft", "changed");
  WriteFile(folder + "/install.dat", "old line\r\n");
  bool extracted = false;
  // The trailing "/" and the renamed installer must still address the same installation.
  TInstallJob second = Job(home, folder + "/", home.Path("release/Setup Reelcraft"));
  second.onExtracted = [&] { extracted = true; };
  second.Run();
  EXPECT_TRUE(extracted);

  EXPECT_EQ(ReadAll(folder + "/reelcraft"), "studio");
  EXPECT_TRUE(QFileInfo(folder + "/reelcraft").isExecutable());
  // The older list is replaced, not merged, when the second installation succeeds.
  EXPECT_EQ(ReadAll(folder + "/install.dat"), "reelcraft\r\nHelp/index.htm\r\n");
  // The earlier installer copy stays beside the renamed one.
  EXPECT_EQ(ReadAll(folder + "/Install"), "installer bytes");
  EXPECT_EQ(ReadAll(folder + "/Setup Reelcraft"), "renamed installer bytes");
  EXPECT_TRUE(QFileInfo(folder + "/Setup Reelcraft").isExecutable());
  EXPECT_EQ(Tree(menu), QStringList({"Reelcraft.desktop", "Uninstall.desktop"}));
  // The renamed installer names itself in the entry; the shortcut keeps "Install".
  const TRegisteredValues values = ReadRegisteredValues(home.Places());
  EXPECT_EQ(values.displayName, "Tavrin Reelcraft");
  EXPECT_EQ(values.uninstallString, folder + "/Setup Reelcraft u");
  EXPECT_EQ(values.programPath, folder + "/reelcraft");
  EXPECT_EQ(ExecLine(menu + "/Uninstall.desktop"), "\"" + folder + "/Install\" u");
  EXPECT_EQ(ExecLine(menu + "/Reelcraft.desktop"), "\"" + folder + "/reelcraft\"");
}

TEST(Installation, FailurePartWayLeavesAListThatUninstallingUses) {
  TTempHome home;
  MakeZip(home.Path("image.dat"),
          {{"reelcraft", "studio", 0755}, {"Help/index.htm", "guide"}, {"giflogo.dat", "logo"}});
  WriteFile(home.Path("release/Install"), "installer bytes");
  const QString folder = home.Path("target");
  // A folder where a file has to go: that file cannot be written.
  QDir().mkpath(folder + "/Help/index.htm");
  // What an earlier installation listed stays listed.
  WriteFile(folder + "/install.dat", "older.txt\r\n");
  WriteFile(folder + "/older.txt", "x");

  QString error;
  try {
    Job(home, folder, home.Path("release/Install")).Run();
  } catch (const EInstallError& e) {
    error = e.Text();
  }
  // The error names the file that failed and the command that removes what was written.
  EXPECT_TRUE(error.contains(folder + "/Help/index.htm")) << error.toStdString();
  EXPECT_TRUE(error.contains(folder + "/Install u")) << error.toStdString();
  // The list written on failure puts the newly written file first and keeps the older lines after
  // it.
  EXPECT_EQ(ReadAll(folder + "/install.dat"), "reelcraft\r\nolder.txt\r\n");
  EXPECT_EQ(ReadAll(folder + "/Install"), "installer bytes");
  EXPECT_FALSE(QFileInfo::exists(folder + "/giflogo.dat"));
  EXPECT_FALSE(QFileInfo::exists(home.Places().MenuFolder()));

  // Uninstalling then removes both listed files; the folder that blocked the help file stays, as
  // does the installer.
  const TUninstallReport report = RemoveInstalledFiles(folder);
  EXPECT_EQ(report.removed, QStringList({"reelcraft", "older.txt"}));
  EXPECT_EQ(Tree(folder), QStringList({"Help/", "Help/index.htm/", "Install"}));
}

TEST(Installation, InstallingIntoTheInstallersOwnFolderKeepsTheInstaller) {
  TTempHome home;
  WriteFile(home.Path("release/Install"), "installer bytes");
  MakeZip(home.Path("release/image.dat"), {{"reelcraft", "studio", 0755}});
  TInstallJob job = Job(home, home.Path("release"), home.Path("release/Install"));
  job.archiveFile = home.Path("release/image.dat");
  job.Run();
  // Installing into its own folder must not overwrite the installer with itself; the archive stays
  // beside the new files.
  EXPECT_EQ(ReadAll(home.Path("release/Install")), "installer bytes");
  EXPECT_EQ(Tree(home.Path("release")), QStringList({"Install", "image.dat", "install.dat", "reelcraft"}));
}
