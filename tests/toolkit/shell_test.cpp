// What the program hands to the desktop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "shell.h"

namespace {
// The class records each URL instead of opening it and always reports success, so the tests see
// exactly what would reach the desktop.
class RecordingShell : public TShell {
public:
  bool OpenUrl(const QUrl& url) override {
    opened.append(url);
    return true;
  }
  QList<QUrl> opened;
};

class ShellTest : public ::testing::Test {
protected:
  // SetShell installs the recorder for each test; SetShell(nullptr) puts back a different default,
  // as the last test checks.
  void SetUp() override { SetShell(&shell_); }
  void TearDown() override { SetShell(nullptr); }
  RecordingShell shell_;
};

TEST_F(ShellTest, HelpHomePageMailAndFiles) {
  struct Case {
    const char* label;
    std::function<bool()> open;
    QUrl url;
  };
  const QString appDir = QCoreApplication::applicationDirPath();
  // Relative paths resolve against the current directory, a path with a space still becomes a file
  // URL, and an address with a scheme passes unchanged.
  const Case cases[] = {
      {"help page beside the program", OpenHelpPage, QUrl::fromLocalFile(appDir + "/Help/index.htm")},
      {"home page", OpenHomePage, QUrl(HomePageAddress)},
      {"mail link", OpenSupportMail, QUrl(QString("mailto:") + SupportMailAddress)},
      {"relative file", [] { return ShellOpen("anim.gif"); }, QUrl::fromLocalFile(QDir::current().absoluteFilePath("anim.gif"))},
      {"absolute file", [] { return ShellOpen("/tmp/x y.gif"); }, QUrl::fromLocalFile("/tmp/x y.gif")},
      {"address", [] { return ShellOpen("https://example.org/a?b=c"); }, QUrl("https://example.org/a?b=c")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The list is cleared for each case, so each call must open exactly one URL.
    shell_.opened.clear();
    EXPECT_TRUE(c.open());
    ASSERT_EQ(shell_.opened.size(), 1);
    EXPECT_EQ(shell_.opened[0], c.url) << shell_.opened[0].toString().toStdString();
  }
  shell_.opened.clear();
  // An empty path returns false without reaching the shell.
  EXPECT_FALSE(ShellOpen(""));
  EXPECT_TRUE(shell_.opened.isEmpty());
}

TEST_F(ShellTest, ReplacedShellCanBeRestored) {
  EXPECT_EQ(&Shell(), &shell_);
  SetShell(nullptr);
  EXPECT_NE(&Shell(), &shell_);
}
}  // namespace
