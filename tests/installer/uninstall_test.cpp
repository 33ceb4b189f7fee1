// Removing an installation: only regular files listed in "install.dat" that lie
// inside the folder go; hostile lines are skipped and reported.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "installation.h"
#include "installer_test_util.h"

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
