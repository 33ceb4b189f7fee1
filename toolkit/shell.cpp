#include "shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>

namespace {
// Whether the desktop names a program for the file's type. Handing a file over
// succeeds as soon as the opener starts, even when it then finds nothing to show it
// with; asked first, the caller can show it another way.
bool DesktopHasHandlerFor(const QUrl& url) {
  const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (query.isEmpty()) return true;  // not a desktop that says: let the opener try
  const QString type = QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
  QProcess process;
  process.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(1000);
    return true;
  }
  return !process.readAllStandardOutput().trimmed().isEmpty();
}

class TDesktopShell : public TShell {
public:
  bool OpenUrl(const QUrl& url) override {
    if (url.isLocalFile() && !DesktopHasHandlerFor(url)) return false;
    return QDesktopServices::openUrl(url);
  }
};

TDesktopShell desktopShell;
std::atomic<TShell*> currentShell{nullptr};

// "C:\x.gif" or "/tmp/x.gif" are files; "https://..." and "MailTo:..." are addresses.
bool IsAddress(const QString& text) {
  const int colon = text.indexOf(QLatin1Char(':'));
  return colon > 1 && !QDir::isAbsolutePath(text) && QUrl(text).isValid() && !QUrl(text).scheme().isEmpty();
}
}  // namespace

TShell& Shell() {
  TShell* shell = currentShell;
  return shell ? *shell : desktopShell;
}

void SetShell(TShell* shell) { currentShell = shell; }

bool ShellOpen(const QString& fileOrAddress) {
  if (fileOrAddress.isEmpty()) return false;
  if (IsAddress(fileOrAddress)) return Shell().OpenUrl(QUrl(fileOrAddress));
  return Shell().OpenUrl(QUrl::fromLocalFile(QFileInfo(fileOrAddress).absoluteFilePath()));
}

bool OpenHelpPage() {
  const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                      : QDir::currentPath();
  return ShellOpen(QDir(folder).filePath(QString::fromLatin1(HelpPageFile)));
}

bool OpenHomePage() { return ShellOpen(QString::fromLatin1(HomePageAddress)); }

bool OpenSupportMail() {
  return ShellOpen(QStringLiteral("MailTo:") + QString::fromLatin1(SupportMailAddress));
}
