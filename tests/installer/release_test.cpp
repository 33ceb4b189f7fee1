// The packaging script: the release folder takes the studio and whatever of the
// files it loads beside itself the build has, and nothing else from the build.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "installer_test_util.h"

TEST(Release, PacksWhatTheBuildHasAndNothingElse) {
  const QString build = QStringLiteral(REELCRAFT_BUILD_DIR);
  struct Case {
    const char* name;
    QStringList extras;    // files beside the studio in the build
    QStringList expected;  // archive entries, in order
  };
  const Case cases[] = {
      {"studio only", {}, {"reelcraft"}},
      {"everything",
       {"giflogo.dat", "Library/Animals/cat.gif", "Library/Arrows/left.gif", "Help/index.htm", "Help/images/a.png",
        "reelcraft-cli", "toolkit_tests", "reelcraft-pictures-emf.so", "reelcraft-pictures-magick.so"},
       {"reelcraft", "reelcraft-pictures-emf.so", "reelcraft-pictures-magick.so", "giflogo.dat", "Library/Animals/cat.gif", "Library/Arrows/left.gif", "Help/images/a.png",
        "Help/index.htm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempHome home;
    const QString bin = home.Path("build/bin");
    QDir().mkpath(bin);
    for (const char* tool : {"Install", "image-pack"})
      ASSERT_TRUE(QFile::copy(build + "/bin/" + tool, bin + "/" + tool)) << tool;
    WriteFile(bin + "/reelcraft", "#!/bin/sh\n");
    QFile::setPermissions(bin + "/reelcraft", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const QString& extra : c.extras) WriteFile(bin + "/" + extra, extra.toUtf8());
    // A link in a packed folder is left out rather than followed.
    if (QFileInfo::exists(bin + "/Library")) QFile::link(home.Path(), bin + "/Library/home");

    int exitCode = 0;
    const QString output = RunProcess(QStringLiteral(REELCRAFT_SOURCE_DIR "/scripts/release"),
                                      {home.Path("build"), home.Path("out")},
                                      QProcessEnvironment::systemEnvironment(), &exitCode);
    ASSERT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_EQ(Tree(home.Path("out")), QStringList({"Install", "image.dat"}));
    QStringList names;
    for (const auto& [name, data] : ArchiveFiles(home.Path("out/image.dat"))) {
      names << name;
      if (name != "reelcraft") {
        EXPECT_EQ(data, name.toUtf8()) << name.toStdString();
      }
    }
    EXPECT_EQ(names, c.expected);
  }
}
