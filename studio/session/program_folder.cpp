/*
 * Finds where the program's data files are read and written. Each folder can be set from outside;
 * when it is not, the program folder is searched for next to the executable and the user folder is
 * the platform's per-user data location. Reading prefers a copy the user already has, and writing
 * goes beside the program only when that folder can be written.
 */
#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// A function-local static, made on first use, so it can be set before any other static needs it;
// an empty value means not set.
QString& ProgramFolderOverride() {
  static QString folder;
  return folder;
}
QString& UserFolderOverride() {
  static QString folder;
  return folder;
}
}  // namespace

QString ProgramFolder() {
  const QString& folder = ProgramFolderOverride();
  if (!folder.isEmpty()) return folder;
  // Beside the executable as built or unpacked by Install; a system package keeps the
  // programs in <prefix>/libexec/reelcraft or <prefix>/bin and the files in <prefix>/share.
  const QDir executable(QCoreApplication::applicationDirPath());
  // The first candidate holding either data file wins: an executable in /usr/bin finds
  // /usr/share/reelcraft; with none found the executable's folder is used.
  for (const char* candidate : {".", "../share/reelcraft", "../../share/reelcraft"}) {
    const QString data = QDir::cleanPath(executable.filePath(QString::fromLatin1(candidate)));
    if (QFileInfo::exists(data + "/giflogo.dat") || QFileInfo::exists(data + "/Help/index.htm")) return data;
  }
  return executable.path();
}

void SetProgramFolder(const QString& folder) { ProgramFolderOverride() = folder; }

QString UserDataFolder() {
  const QString& folder = UserFolderOverride();
  return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : folder;
}

void SetUserDataFolder(const QString& folder) { UserFolderOverride() = folder; }

QString DataFileToRead(const QString& name) {
  const QString user = QDir(UserDataFolder()).filePath(name);
  if (QFileInfo::exists(user)) return user;
  return QDir(ProgramFolder()).filePath(name);
}

QString DataFileToWrite(const QString& name) {
  const QString user = QDir(UserDataFolder()).filePath(name);
  if (QFileInfo::exists(user)) return user;
  const QFileInfo program(ProgramFolder());
  if (program.isDir() && program.isWritable()) return QDir(ProgramFolder()).filePath(name);
  // The per-user folder may not exist yet, so it is created before its path is handed out for
  // writing.
  QDir().mkpath(UserDataFolder());
  return user;
}
