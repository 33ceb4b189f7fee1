// Removing an installation: only regular files listed in "install.dat" that lie
// inside the folder go; hostile lines are skipped and reported.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <thread>

#include "installation.h"
#include "installer_test_util.h"

namespace {
// Every entry below folder except those under skip, with its kind, permissions and
// content or link target: two equal canaries mean nothing there changed.
QStringList Canary(const QString& folder, const QString& skip) {
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    const QString relative = QDir(folder).relativeFilePath(info.filePath());
    if (relative == skip || relative.startsWith(skip + "/")) continue;
    QString line = relative + " " + QString::number(int(info.permissions()), 16);
    if (info.isSymLink())
      line += " -> " + info.symLinkTarget();
    else if (info.isDir())
      line += "/";
    else
      line += " = " + QString::fromLatin1(ReadAll(info.filePath()).toHex());
    entries << line;
  }
  entries.sort();
  return entries;
}
}  // namespace

// Hostile lists, each read by a fresh uninstall; outside the folder not a byte changes.
TEST(Uninstall, HostileListsChangeNothingOutsideTheFolder) {
  enum TWhere { Plain, ListIsLink, FolderIsLink };
  struct Case {
    const char* name;
    QByteArray line;  // after "reelcraft", which goes; HOME stands for the home folder
    TWhere where = Plain;
  };
  const Case cases[] = {
      {"NUL making the first step ..", QByteArray("..\0/notes.txt", 13)},
      {"NUL twice, two folders up", QByteArray("..\0/..\0/notes.txt", 17)},
      {"NUL after a real folder", QByteArray("Help/..\0/..\0/notes.txt", 22)},
      {"control character", "..\x01/notes.txt"},
      {"carriage return inside", "reelcraft\r/../../notes.txt"},
      {"escape and delete", "\x1b..\x7f/notes.txt"},
      {"climbing", "../notes.txt"},
      {"climbing inside a path", "Help/../../../notes.txt"},
      {"absolute", "HOME/notes.txt"},
      {"folder link out", "outlink/victim"},
      {"file link out", "victimlink"},
      {"link deeper down", "Help/up/notes.txt"},
      {"the list is a link", "../notes.txt", ListIsLink},
      {"the folder is a link", "victim", FolderIsLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempHome home;
    const QString folder = home.Path("opt/target");
    WriteFile(home.Path("notes.txt"), "home notes");
    WriteFile(home.Path("opt/notes.txt"), "beside notes");
    WriteFile(home.Path("opt/target/notes.txt"), "inside");
    WriteFile(home.Path("outside/victim"), "precious");
    WriteFile(home.Path("outside/sub/deep.txt"), "deep");
    WriteFile(folder + "/reelcraft", "x");
    WriteFile(folder + "/Help/index.htm", "x");
    QFile::link(home.Path("outside"), folder + "/outlink");
    QFile::link(home.Path("outside/victim"), folder + "/victimlink");
    QFile::link("../..", folder + "/Help/up");
    QByteArray line = c.line;
    line.replace("HOME", QFile::encodeName(home.Path()));
    const QByteArray list = "reelcraft\r\n" + line + "\r\n";
    QString removeFrom = folder;
    if (c.where == ListIsLink) {
      WriteFile(home.Path("outside/list.txt"), list);
      QFile::link(home.Path("outside/list.txt"), folder + "/install.dat");
    } else if (c.where == FolderIsLink) {
      // A folder swapped for a link to another with a list of its own.
      WriteFile(home.Path("outside/install.dat"), list);
      removeFrom = home.Path("opt/swapped");
      QFile::link(home.Path("outside"), removeFrom);
    } else {
      WriteFile(folder + "/install.dat", list);
    }
    const QStringList before = Canary(home.Path(), "opt/target");

    const TUninstallReport report = RemoveInstalledFiles(removeFrom);
    EXPECT_EQ(Canary(home.Path(), "opt/target"), before);
    EXPECT_EQ(ReadAll(folder + "/notes.txt"), "inside");
    EXPECT_TRUE(QFileInfo(folder + "/outlink").isSymLink());
    if (c.where == Plain) {
      EXPECT_TRUE(report.listError.isEmpty()) << report.listError.toStdString();
      EXPECT_EQ(report.removed, QStringList({"reelcraft"}));
      EXPECT_EQ(report.skipped, QStringList({QString::fromUtf8(line)}));
      EXPECT_FALSE(QFileInfo::exists(folder + "/install.dat"));
    } else {
      // Refused whole: not a file of the folder's own.
      EXPECT_FALSE(report.listError.isEmpty());
      EXPECT_TRUE(report.removed.isEmpty());
      EXPECT_TRUE(QFileInfo::exists(folder + "/reelcraft"));
    }
  }
}

// The folder swapped for a link to another while the uninstaller runs (as a hostile
// process could): whatever moment the swap comes, nothing in the other folder goes.
TEST(Uninstall, FolderSwappedForALinkMeanwhileRemovesNothingElsewhere) {
  TTempHome home;
  const QString folder = home.Path("target");
  const QString swap = home.Path("swap");
  const QStringList names = {"a", "b", "c", "d", "e", "f", "g", "h"};
  for (const QString& name : names) WriteFile(home.Path("elsewhere/") + name, "precious");
  const QStringList before = Canary(home.Path("elsewhere"), {});
  QFile::link(home.Path("elsewhere"), swap);
  const QByteArray folderName = QFile::encodeName(folder), swapName = QFile::encodeName(swap);
  for (int round = 0; round < 300; ++round) {
    // The real folder under its name, the link under the other.
    QFileInfo info(folder);
    if (info.isSymLink()) ::renameat2(AT_FDCWD, folderName.constData(), AT_FDCWD, swapName.constData(), RENAME_EXCHANGE);
    for (const QString& name : names) WriteFile(folder + "/" + name, "x");
    SaveInstallList(folder + "/install.dat", names);
    std::atomic<bool> done{false};
    std::thread swapper([&] {
      // Exchanged atomically, back and forth, an odd number of times at the end.
      for (int i = 0; !done || i % 2 == 0; ++i)
        ::renameat2(AT_FDCWD, folderName.constData(), AT_FDCWD, swapName.constData(), RENAME_EXCHANGE);
    });
    RemoveInstalledFiles(folder);
    done = true;
    swapper.join();
    ASSERT_EQ(Canary(home.Path("elsewhere"), {}), before) << "round " << round;
  }
}

// A menu folder reached through a link belongs to someone else; a link in its
// place goes itself.
TEST(Uninstall, MenuFolderIsNeverRemovedThroughALink) {
  TTempHome home;
  const QString applications = home.Places().applications;
  WriteFile(home.Path("other/Reelcraft/precious.desktop"), "precious");
  QDir().mkpath(applications);
  QFile::link(home.Path("other"), applications + "/Tavrin");
  RemoveMenuFolder(home.Places());
  EXPECT_EQ(ReadAll(home.Path("other/Reelcraft/precious.desktop")), "precious");
  EXPECT_TRUE(QFileInfo(applications + "/Tavrin").isSymLink());

  QFile::remove(applications + "/Tavrin");
  QDir().mkpath(applications + "/Tavrin");
  QFile::link(home.Path("other/Reelcraft"), applications + "/Tavrin/Reelcraft");
  RemoveMenuFolder(home.Places());
  EXPECT_EQ(ReadAll(home.Path("other/Reelcraft/precious.desktop")), "precious");
  EXPECT_EQ(Tree(applications), QStringList({"Tavrin/"}));

  // The real folder goes with everything in it, links themselves included.
  WriteFile(applications + "/Tavrin/Reelcraft/Reelcraft.desktop", "x");
  WriteFile(applications + "/Tavrin/Reelcraft/sub/more.desktop", "x");
  QFile::link(home.Path("other"), applications + "/Tavrin/Reelcraft/sub/link");
  RemoveMenuFolder(home.Places());
  EXPECT_EQ(Tree(applications), QStringList({"Tavrin/"}));
  EXPECT_EQ(ReadAll(home.Path("other/Reelcraft/precious.desktop")), "precious");
}

TEST(Uninstall, RemovesListedFilesInsideTheFolderOnly) {
  TTempHome home;
  const QString outside = home.Path("outside");
  const QString folder = home.Path("opt/target");
  WriteFile(outside + "/victim", "precious");
  WriteFile(home.Path("opt/victim"), "precious too");
  for (const char* name : {"reelcraft", "Install", "Help/index.htm", "Help/shot.png", "notes.txt"})
    WriteFile(folder + "/" + name, "x");
  QFile::link(outside, folder + "/outlink");                  // a folder link pointing out
  QFile::link(outside + "/victim", folder + "/victimlink");  // a file link pointing out

  const QStringList lines = {
      "reelcraft", "Help/index.htm", "./Help/shot.png",  // inside: removed
      "missing.txt",                                     // not there: passed over quietly
      "../victim", "Help/../../victim", outside + "/victim", "outlink/victim",
      "victimlink", "Help",  // leave the folder, pass or are a link, or are no file
  };
  SaveInstallList(folder + "/install.dat", lines);

  const TUninstallReport report = RemoveInstalledFiles(folder);
  EXPECT_TRUE(report.listError.isEmpty());
  EXPECT_EQ(report.removed, QStringList({"reelcraft", "Help/index.htm", "./Help/shot.png"}));
  EXPECT_EQ(report.skipped, QStringList({"../victim", "Help/../../victim", outside + "/victim",
                                         "outlink/victim", "victimlink", "Help"}));
  // The uninstaller, unlisted files, folders and links stay; the list goes.
  EXPECT_EQ(Tree(folder), QStringList({"Help/", "Install", "notes.txt", "outlink", "victimlink"}));
  EXPECT_EQ(ReadAll(outside + "/victim"), "precious");
  EXPECT_EQ(ReadAll(home.Path("opt/victim")), "precious too");
}

TEST(Uninstall, MissingListIsReportedAndNothingIsRemoved) {
  TTempHome home;
  const QString folder = home.Path("target");
  WriteFile(folder + "/reelcraft", "x");
  const TUninstallReport report = RemoveInstalledFiles(folder);
  EXPECT_TRUE(report.listError.contains("install.dat")) << report.listError.toStdString();
  EXPECT_TRUE(report.removed.isEmpty());
  EXPECT_EQ(Tree(folder), QStringList({"reelcraft"}));
}

TEST(Uninstall, InstallListHasCrLfLinesAndALinkInItsPlaceIsReplaced) {
  TTempHome home;
  const QString folder = home.Path("target");
  WriteFile(home.Path("outside.txt"), "precious");
  QDir().mkpath(folder);
  QFile::link(home.Path("outside.txt"), folder + "/install.dat");
  SaveInstallList(folder + "/install.dat", {"reelcraft", "Library/Animals/cat.gif"});
  EXPECT_EQ(ReadAll(folder + "/install.dat"), "reelcraft\r\nLibrary/Animals/cat.gif\r\n");
  EXPECT_FALSE(QFileInfo(folder + "/install.dat").isSymLink());
  EXPECT_EQ(ReadAll(home.Path("outside.txt")), "precious");
}
