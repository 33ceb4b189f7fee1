// Extracting the installer's archive: folder structure, permissions, progress, and
// hostile archives that try to write outside the installation folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "install_error.h"
#include "installer_test_util.h"
#include "zip_extractor.h"

namespace {
// Everything one extraction reported: the files written, in order, every percent from the two
// progress callbacks, and the error text if it failed.
struct TExtraction {
  QStringList written;
  std::vector<int> filePercents, totalPercents;
  QString error;
};

TExtraction Extract(const QString& archive, const QString& folder) {
  TExtraction result;
  TZipExtractor zipper;
  zipper.ZipName = archive;
  zipper.DestDir = folder;
  // The callbacks hold a reference to result, which lives past zipper inside this function.
  zipper.OnFilePercentDone = [&](int percent) { result.filePercents.push_back(percent); };
  zipper.OnTotalPercentDone = [&](int percent) { result.totalPercents.push_back(percent); };
  try {
    zipper.Extract();
  } catch (const EInstallError& error) {
    result.error = error.Text();
  }
  // Read even after an error, so tests see what was written before the refusal.
  result.written = zipper.WrittenFiles();
  return result;
}
}  // namespace

TEST(Extraction, RecreatesFoldersKeepsPermissionsAndReportsProgress) {
  TTempHome home;
  const QString archive = home.Path("image.dat");
  // 300 KiB spans several read blocks, so the file's progress passes through values between 0 and
  // 100.
  const QByteArray big(300 * 1024, 'x');  // several read blocks: progress in steps
  // Entries carry a name, data and an optional mode; 0755 is what must mark the script executable
  // after extraction.
  MakeZip(archive, {{"reelcraft", "#!/bin/sh\n", 0755},
                    {"Library/Animals/", {}},
                    {"Library/Animals/cat.gif", "GIF89a"},
                    {"Help/index.htm", big}});
  const QString folder = home.Path("target");
  QDir().mkpath(folder);
  WriteFile(folder + "/Help/index.htm", "old page");  // always overwritten

  const TExtraction result = Extract(archive, folder);
  ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
  // Folder entries make folders but are not listed as written; files come in archive order.
  EXPECT_EQ(result.written, QStringList({"reelcraft", "Library/Animals/cat.gif", "Help/index.htm"}));
  // Tree lists folders with a trailing slash.
  EXPECT_EQ(Tree(folder), QStringList({"Help/", "Help/index.htm", "Library/", "Library/Animals/",
                                       "Library/Animals/cat.gif", "reelcraft"}));
  EXPECT_EQ(ReadAll(folder + "/Help/index.htm"), big);
  EXPECT_TRUE(QFileInfo(folder + "/reelcraft").isExecutable());
  EXPECT_FALSE(QFileInfo(folder + "/Library/Animals/cat.gif").isExecutable());

  ASSERT_FALSE(result.filePercents.empty());
  EXPECT_EQ(result.filePercents.back(), 100);
  ASSERT_FALSE(result.totalPercents.empty());
  // The total bar never goes backwards and runs from 0 to 100.
  EXPECT_TRUE(std::is_sorted(result.totalPercents.begin(), result.totalPercents.end()));
  EXPECT_EQ(result.totalPercents.front(), 0);
  EXPECT_EQ(result.totalPercents.back(), 100);
  // The big file passes through intermediate values on both bars.
  EXPECT_GT(result.totalPercents.size(), 3u);
  EXPECT_GT(std::count_if(result.filePercents.begin(), result.filePercents.end(),
                          [](int p) { return p > 0 && p < 100; }),
            1);
}

TEST(Extraction, RefusesHostileArchivesWritingNothing) {
  struct Case {
    const char* name;
    std::vector<TZipItem> items;  // "OUTSIDE" in a name stands for the outside folder
  };
  // The target is two levels down, at deep/target, so both ../evil and Help/../../evil would land
  // in deep/evil, which the checks below look for.
  const Case cases[] = {
      {"climbing entry", {{"readme.txt", "ok"}, {"../evil", "x"}}},
      {"climbing inside a path", {{"readme.txt", "ok"}, {"Help/../../evil", "x"}}},
      {"absolute entry", {{"readme.txt", "ok"}, {"OUTSIDE/evil", "x"}}},
      {"link entry", {{"readme.txt", "ok"}, {"link", "OUTSIDE", S_IFLNK | 0777}, {"link/evil", "x"}}},
      // A newline would split the name's line of "install.dat" into two other names.
      {"newline in a name", {{"readme.txt", "ok"}, {"notes\nreelcraft", "x"}}},
      {"tab in a name", {{"readme.txt", "ok"}, {"Help/\tindex.htm", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempHome home;
    const QString outside = home.Path("outside");
    const QString folder = home.Path("deep/target");
    QDir().mkpath(outside);
    QDir().mkpath(folder);
    std::vector<TZipItem> items = c.items;
    for (TZipItem& item : items) {
      // Each temp home has its own path, so the outside folder is filled in per case; for the link
      // entry, the data is the link's target.
      item.name.replace("OUTSIDE", outside);
      item.data.replace("OUTSIDE", outside.toUtf8());
    }
    MakeZip(home.Path("image.dat"), items);

    const TExtraction result = Extract(home.Path("image.dat"), folder);
    EXPECT_FALSE(result.error.isEmpty());
    // Even readme.txt, listed first and harmless, is not written: the whole archive is checked
    // before anything is extracted.
    EXPECT_TRUE(result.written.isEmpty());
    // Refused before anything is written, inside the folder or out of it.
    EXPECT_EQ(Tree(folder), QStringList());
    EXPECT_EQ(Tree(outside), QStringList());
    EXPECT_FALSE(QFileInfo::exists(home.Path("deep/evil")));
    EXPECT_FALSE(QFileInfo::exists(home.Path("evil")));
  }
}

TEST(Extraction, NeverWritesThroughLinksAlreadyInTheFolder) {
  TTempHome home;
  const QString outside = home.Path("outside");
  const QString folder = home.Path("target");
  WriteFile(outside + "/victim", "precious");
  QDir().mkpath(folder);
  // A file entry whose name is a link to a file outside replaces the link.
  QFile::link(outside + "/victim", folder + "/reelcraft");
  MakeZip(home.Path("one.dat"), {{"reelcraft", "program"}});
  TExtraction result = Extract(home.Path("one.dat"), folder);
  EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
  // The victim keeps its contents: the link itself was replaced by a regular file.
  EXPECT_EQ(ReadAll(outside + "/victim"), "precious");
  EXPECT_FALSE(QFileInfo(folder + "/reelcraft").isSymLink());
  EXPECT_EQ(ReadAll(folder + "/reelcraft"), "program");

  // A folder of an entry that is a link out stops the extraction there.
  QFile::link(outside, folder + "/Library");
  // first.txt comes before the entry under the linked folder and last.txt after it.
  MakeZip(home.Path("two.dat"), {{"first.txt", "1"}, {"Library/victim", "overwritten"}, {"last.txt", "3"}});
  result = Extract(home.Path("two.dat"), folder);
  EXPECT_TRUE(result.error.contains("symbolic link")) << result.error.toStdString();
  // Extraction stops at the linked folder: first.txt is kept, last.txt is never reached and the
  // victim is untouched.
  EXPECT_EQ(result.written, QStringList({"first.txt"}));
  EXPECT_EQ(ReadAll(outside + "/victim"), "precious");
  EXPECT_EQ(Tree(outside), QStringList({"victim"}));
}

TEST(Extraction, DamagedOrMissingArchiveIsAnError) {
  TTempHome home;
  QDir().mkpath(home.Path("target"));
  // A file that starts like an archive but holds no valid one; missing.dat is never created.
  WriteFile(home.Path("damaged.dat"), QByteArray("PK\x03\x04 not really a zip", 24));
  for (const char* name : {"damaged.dat", "missing.dat"}) {
    SCOPED_TRACE(name);
    const TExtraction result = Extract(home.Path(name), home.Path("target"));
    // Both errors name the archive's full path and leave the target empty.
    EXPECT_TRUE(result.error.contains(home.Path(name))) << result.error.toStdString();
    EXPECT_EQ(Tree(home.Path("target")), QStringList());
  }
}
