#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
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
  return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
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
  QDir().mkpath(UserDataFolder());
  return user;
}
