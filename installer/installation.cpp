/*
 * Installs into a chosen folder for the current user and undoes that installation, building on the
 * folder-handle helpers and the ZIP extractor. TInstallJob::Run extracts the archive into the
 * target folder and saves the install list. It then makes the menu folder and two shortcuts,
 * copies the installer beside the files, and records the uninstall entry and the program path.
 * Removal is split into RemoveInstalledFiles, RemoveMenuFolder and RemoveUninstallEntry.
 * RemoveInstalledFiles reads the list through one folder handle and deletes only regular files
 * inside that folder. Files are written through TReplacingFile on an open folder handle, so a
 * failed write leaves the earlier file in place. When configFolder is set, both settings stores
 * are redirected there.
 */
#include "installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "desktop_shortcut.h"
#include "install_error.h"
#include "install_texts.h"
#include "safe_files.h"
#include "settings_store.h"
#include "zip_extractor.h"

namespace {
// Turns the Latin-1 text constants into QString.
QString Text(const char* text) { return QString::fromLatin1(text); }

// The uninstall entry's key kept the way the settings store keeps
// "Software\Tavrin\Reelcraft": the two names after "Software" name the store,
// the rest is the group inside it.
struct TKeyStore {
  std::unique_ptr<QSettings> settings;
  QString group;
};

// The key is split at backslashes. Part 0 is dropped, parts 1 and 2 name the store, and the parts
// from 3 on, joined with '/', form the group. For example, "Software\A\B\C\D" gives store A/B and
// group "C/D". The key must have at least three parts for names[1] and names[2] to exist.
TKeyStore UninstallStore(const TInstallPlaces& places) {
  const QStringList names = Text(InstallText::UninstallKey).split(QLatin1Char('\\'));
  TKeyStore store;
  store.group = names.mid(3).join(QLatin1Char('/'));
  if (!places.configFolder.isEmpty())
    store.settings = std::make_unique<QSettings>(
        QStringLiteral("%1/%2/%3.ini").arg(places.configFolder, names[1], names[2]), QSettings::IniFormat);
  else
#ifdef Q_OS_WIN
    store.settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, names[1], names[2]);
#else
    store.settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, names[1], names[2]);
#endif
  // With fallbacks off, value() and allKeys() see only this one store. RemoveUninstallEntry relies
  // on that when it decides the store is empty.
  store.settings->setFallbacksEnabled(false);
  return store;
}

std::unique_ptr<TSettingsStore> StudioStore(const TInstallPlaces& places) {
  // The folder is set on the class before the store object is constructed, and only when
  // configFolder is non-empty.
  if (!places.configFolder.isEmpty()) TSettingsStore::SetUserFolder(places.configFolder);
  return std::make_unique<TSettingsStore>();
}

// Splits on LF, drops one trailing CR per line and skips empty lines, so "a\r\n\r\nb" gives ["a",
// "b"]. When the file can't be opened, the result is an empty list, and the reason goes into error
// if one was passed.
QStringList ReadLines(const QString& fileName, QString* error = nullptr) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return {};
  }
  QStringList lines;
  for (QByteArray line : file.readAll().split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (!line.isEmpty()) lines << QString::fromUtf8(line);
  }
  return lines;
}

// Missing is not reported at all, while Refused lines end up in the report's skipped list.
enum class TRemoval { Removed, Missing, Refused };

// "install.dat" is a short list; anything far larger is not one.
constexpr qint64 MaxInstallListBytes = 16 << 20;

// One listed file, reached from the install folder one component at a time as the
// system sees the name, without passing a link.
TRemoval RemoveListed(const TFolderHandle& root, const QByteArray& line) {
  // ConfinedPath refuses empty, absolute, "..", and control-byte lines before any file call, so
  // "../x" is Refused.
  const auto parts = ConfinedPath(line);
  if (!parts) return TRemoval::Refused;
  TFolderHandle holder;
  const TFolderHandle* current = &root;
  int error = 0;
  // Walks every component but the last. Sub opens without following links, so a link or file in a
  // folder's place fails the open. Only ENOENT counts as Missing.
  for (int i = 0; i + 1 < parts->size(); ++i) {
    TFolderHandle next = current->Sub((*parts)[i], false, error);
    if (!next.IsOpen()) return error == ENOENT ? TRemoval::Missing : TRemoval::Refused;
    // holder owns the current intermediate handle, and moving the next one in closes the previous
    // one. current always points at root or holder.
    holder = std::move(next);
    current = &holder;
  }
  const QByteArray& name = parts->last();
  struct stat info;
  if (::fstatat(current->Fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? TRemoval::Missing : TRemoval::Refused;
  // Only regular files are deleted; a folder, link, pipe or device under a listed name is Refused.
  if (!S_ISREG(info.st_mode)) return TRemoval::Refused;
  // Should the name be swapped for a link meanwhile, unlinkat removes the link only.
  return ::unlinkat(current->Fd(), name.constData(), 0) == 0 ? TRemoval::Removed : TRemoval::Refused;
}
}  // namespace

// configFolder stays empty, so the user's own settings stores are used. The menu folder falls back
// to ~/.local/share/applications when Qt reports no applications location.
TInstallPlaces TInstallPlaces::User() {
  TInstallPlaces places;
  places.programFiles = QDir::homePath() + QStringLiteral("/.local/opt");
  places.applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  if (places.applications.isEmpty())
    places.applications = QDir::homePath() + QStringLiteral("/.local/share/applications");
  return places;
}

QString TInstallPlaces::DefaultFolder() const {
  return programFiles + QLatin1Char('/') + Text(InstallText::DefaultFolderTail);
}

QString TInstallPlaces::MenuFolder() const {
  return QStringLiteral("%1/%2/%3").arg(applications, Text(InstallText::MenuVendorFolder),
                                        Text(InstallText::MenuProgramFolder));
}

// "a" becomes "a/" and "a/" stays as it is; an empty folder gives "/".
QString WithSlash(const QString& folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The checks run in order: blank, relative (the message shows example), an existing non-folder,
// then creating the folder with all missing parents. The folder is therefore made as a side effect
// even if the caller goes no further.
QString CheckTargetFolder(const QString& folder, const QString& example) {
  if (folder.trimmed().isEmpty()) return Text(InstallText::FolderEmpty);
  if (!QDir::isAbsolutePath(folder)) return Text(InstallText::FolderRelative).arg(example);
  const QFileInfo info(folder);
  if (info.exists() && !info.isDir()) return Text(InstallText::FolderNotFolder).arg(folder);
  if (!QDir().mkpath(folder))
    return Text(InstallText::FolderUnwritable).arg(folder, QStringLiteral("the folder cannot be made"));
  // Asking for write access is not enough (a read-only file system, or root, says
  // yes): write a file there.
  QTemporaryFile probe(WithSlash(folder) + QStringLiteral(".install-probe-XXXXXX"));
  // QTemporaryFile deletes the probe when it goes out of scope, so only the created folder
  // remains.
  if (!probe.open()) return Text(InstallText::FolderUnwritable).arg(folder, probe.errorString());
  return {};
}

QString CopyInstaller(const QString& source, const QString& destination) {
  const QFileInfo target(destination);
  // When destination is an existing folder, the source's name is appended: "/tmp/setup" into
  // "/opt/x" gives "/opt/x/setup".
  const QString fileName = target.isDir()
      ? WithSlash(target.absoluteFilePath()) + QFileInfo(source).fileName()
      : target.absoluteFilePath();
  // canonicalFilePath is empty for a missing file, so the early return applies only when both
  // files exist and resolve to the same path. That is the case of running the copy that already
  // sits in the target.
  const QString sourcePath = QFileInfo(source).canonicalFilePath();
  if (!sourcePath.isEmpty() && sourcePath == QFileInfo(fileName).canonicalFilePath()) return fileName;

  QFile input(source);
  if (!input.open(QIODevice::ReadOnly))
    throw EInstallError(Text(InstallText::FileOpenFailed).arg(source, input.errorString()));
  int error = 0;
  const TFolderHandle folder = TFolderHandle::Open(QFileInfo(fileName).absolutePath(), error);
  if (!folder.IsOpen())
    throw EInstallError(Text(InstallText::FileCreateFailed).arg(fileName, SystemErrorText(error)));
  // The copy gets mode 0755 so it stays runnable, and the existing file stays in place until
  // Commit.
  TReplacingFile output(folder.Fd(), QFile::encodeName(QFileInfo(fileName).fileName()).toStdString(), 0755);
  if (output.OpenError())
    throw EInstallError(Text(InstallText::FileCreateFailed).arg(fileName, SystemErrorText(output.OpenError())));
  char block[8192];
  for (;;) {
    const qint64 got = input.read(block, sizeof block);
    if (got < 0) throw EInstallError(Text(InstallText::FileOpenFailed).arg(source, input.errorString()));
    if (const int writeError = output.Write(block, got))
      throw EInstallError(Text(InstallText::FileWriteFailed).arg(fileName, SystemErrorText(writeError)));
    // A short read ends the loop. A source whose size is an exact multiple of 8192 takes one more
    // read that returns 0 and writes nothing.
    if (got < qint64(sizeof block)) break;
  }
  // Commit puts the new file in place; an exception thrown earlier leaves the old one.
  if (const int commitError = output.Commit())
    throw EInstallError(Text(InstallText::FileWriteFailed).arg(fileName, SystemErrorText(commitError)));
  return fileName;
}

// Every line ends in CR LF, which the readers strip again. An empty list writes an empty file with
// mode 0644.
void SaveInstallList(const QString& fileName, const QStringList& lines) {
  QByteArray text;
  for (const QString& line : lines) text += line.toUtf8() + "\r\n";
  int error = 0;
  const TFolderHandle folder = TFolderHandle::Open(QFileInfo(fileName).absolutePath(), error);
  if (!folder.IsOpen())
    throw EInstallError(Text(InstallText::FileCreateFailed).arg(fileName, SystemErrorText(error)));
  TReplacingFile file(folder.Fd(), QFile::encodeName(QFileInfo(fileName).fileName()).toStdString(), 0644);
  if (file.OpenError())
    throw EInstallError(Text(InstallText::FileCreateFailed).arg(fileName, SystemErrorText(file.OpenError())));
  if (const int writeError = file.Write(text.constData(), text.size()))
    throw EInstallError(Text(InstallText::FileWriteFailed).arg(fileName, SystemErrorText(writeError)));
  if (const int commitError = file.Commit())
    throw EInstallError(Text(InstallText::FileWriteFailed).arg(fileName, SystemErrorText(commitError)));
}

void TInstallJob::Run() {
  // cleanPath drops trailing slashes and "." parts, so "/opt/x/" becomes "/opt/x" before the list
  // and shortcut paths are built from it.
  const QString target = QDir::cleanPath(folder);
  const QString listFile = WithSlash(target) + Text(InstallText::InstallList);
  const QString installerName = QFileInfo(installerFile).fileName();

  TZipExtractor zipper;
  zipper.ZipName = archiveFile;
  zipper.DestDir = target;
  zipper.OnFilePercentDone = onFilePercent;
  zipper.OnTotalPercentDone = onTotalPercent;
  try {
    zipper.Extract();
  } catch (const EInstallError& error) {
    // If nothing was written there is nothing to clean up, so the extraction error passes on
    // unchanged.
    if (zipper.WrittenFiles().isEmpty()) throw;
    // Leave a way to remove what landed: the list (keeping what an earlier
    // installation listed) and the uninstaller beside it.
    QStringList lines = zipper.WrittenFiles();
    // Names from an earlier list that are not already present are appended, so a later uninstall
    // still reaches them without listing anything twice.
    for (const QString& line : ReadLines(listFile))
      if (!lines.contains(line)) lines << line;
    // Errors while writing the list or copying are swallowed, so the extraction error is the one
    // raised.
    try {
      SaveInstallList(listFile, lines);
      CopyInstaller(installerFile, WithSlash(target));
    } catch (const EInstallError&) {
    }
    throw EInstallError(error.Text() + QStringLiteral("\n\n") +
                        Text(InstallText::PartialInstall).arg(listFile, WithSlash(target) + installerName));
  }
  // Extraction succeeded past this point. The list saved next is Entries(), every file entry of
  // the archive, and it replaces any earlier list instead of merging with it.
  if (onExtracted) onExtracted();

  // The list first, so whatever fails later can still be removed.
  SaveInstallList(listFile, zipper.Entries());

  const QString menuFolder = places.MenuFolder();
  // mkpath makes the applications, vendor and program folders as needed. A failure stops the job
  // before any shortcut is made.
  if (!QDir().mkpath(menuFolder))
    throw EInstallError(Text(InstallText::CreateFolderFailed).arg(menuFolder, QStringLiteral("mkdir failed")));

  const QString programLink = menuFolder + QLatin1Char('/') + Text(InstallText::ProgramShortcut);
  // Any earlier shortcut file with the extension is removed first. The result is ignored, so a
  // missing file is fine.
  QFile::remove(programLink + Text(InstallText::ShortcutExtension));
  MakeShortcut(target + QLatin1Char('/') + Text(InstallText::ProgramFile), programLink, {},
               {QStringLiteral("Tavrin Reelcraft"), QStringLiteral("Make and optimize animated GIF pictures"),
                QStringLiteral("applications-graphics"), QStringLiteral("Graphics;2DGraphics;RasterGraphics;")});

  // The uninstall entry below names this copy through installerName inside the target folder.
  CopyInstaller(installerFile, WithSlash(target));

  const QString uninstallLink = menuFolder + QLatin1Char('/') + Text(InstallText::UninstallShortcut);
  QFile::remove(uninstallLink + Text(InstallText::ShortcutExtension));
  MakeShortcut(target + QLatin1Char('/') + Text(InstallText::UninstallerFile), uninstallLink,
               {Text(InstallText::UninstallArgument)},
               {QStringLiteral("Uninstall Tavrin Reelcraft"), QStringLiteral("Remove Tavrin Reelcraft"),
                QStringLiteral("edit-delete"), QStringLiteral("Utility;")});

  // sync writes the entry now instead of when the QSettings object is destroyed.
  TKeyStore entry = UninstallStore(places);
  entry.settings->beginGroup(entry.group);
  entry.settings->setValue(Text(InstallText::DisplayName), Text(InstallText::DisplayNameValue));
  entry.settings->setValue(Text(InstallText::UninstallString),
                           WithSlash(target) + installerName + QLatin1Char(' ') + Text(InstallText::UninstallArgument));
  entry.settings->endGroup();
  entry.settings->sync();

  auto studio = StudioStore(places);
  studio->WriteString(QString::fromLatin1(SettingsKey::Option), Text(InstallText::ProgramPath),
                      WithSlash(target) + Text(InstallText::ProgramFile));
  // Flush writes the program path to the program's settings store.
  studio->Flush();
}

// Reads from the same stores Run writes to; values that were never written come back empty.
TRegisteredValues ReadRegisteredValues(const TInstallPlaces& places) {
  TKeyStore entry = UninstallStore(places);
  entry.settings->beginGroup(entry.group);
  TRegisteredValues values;
  values.displayName = entry.settings->value(Text(InstallText::DisplayName)).toString();
  values.uninstallString = entry.settings->value(Text(InstallText::UninstallString)).toString();
  auto studio = StudioStore(places);
  values.programPath = studio->ReadString(QString::fromLatin1(SettingsKey::Option), Text(InstallText::ProgramPath), {});
  return values;
}

TUninstallReport RemoveInstalledFiles(const QString& folder) {
  TUninstallReport report;
  const QString listFile = WithSlash(folder) + Text(InstallText::InstallList);
  // The folder is opened once and everything after goes from that handle, so the
  // folder swapped for a link meanwhile leads nowhere else.
  int error = 0;
  // Every later step works from this one handle, so a folder renamed or swapped afterwards cannot
  // redirect the deletions.
  const TFolderHandle root = TFolderHandle::Open(folder, error, true);
  if (!root.IsOpen()) {
    report.listError = Text(InstallText::InstallListMissing).arg(listFile, SystemErrorText(error));
    return report;
  }
  const QByteArray listName = QByteArray(InstallText::InstallList);
  // A list that is a link, is not a regular file, or is larger than MaxInstallListBytes (16 MiB)
  // leaves error set. In that case nothing is removed and listError explains why.
  const QByteArray list = ReadFileIn(root, listName, MaxInstallListBytes, error);
  if (error) {
    report.listError = Text(InstallText::InstallListMissing).arg(listFile, SystemErrorText(error));
    return report;
  }
  // The same line rules as ReadLines, but the bytes are kept raw so each name reaches the system
  // byte for byte.
  for (QByteArray line : list.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    switch (RemoveListed(root, line)) {
      case TRemoval::Removed: report.removed << QString::fromUtf8(line); break;
      case TRemoval::Refused: report.skipped << QString::fromUtf8(line); break;
      case TRemoval::Missing: break;
    }
  }
  // The list is removed last, after its entries, and its own result is not reported. The folder
  // itself is not removed here.
  RemoveListed(root, listName);
  return report;
}

// Every failure along the walk returns silently, leaving whatever is there.
void RemoveMenuFolder(const TInstallPlaces& places) {
  // Walked from the user's menu folder without passing a link: a vendor folder that
  // is a link belongs to someone else, and a program folder that is a link goes
  // itself, never what it points to.
  int error = 0;
  const TFolderHandle applications = TFolderHandle::Open(places.applications, error);
  if (!applications.IsOpen()) return;
  const TFolderHandle vendor = applications.Sub(Text(InstallText::MenuVendorFolder), false, error);
  if (!vendor.IsOpen()) return;
  const QByteArray name = QFile::encodeName(Text(InstallText::MenuProgramFolder));
  struct stat info;
  if (::fstatat(vendor.Fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  // A link in the program folder's place is unlinked, and its target is left untouched.
  if (S_ISLNK(info.st_mode)) {
    ::unlinkat(vendor.Fd(), name.constData(), 0);
    return;
  }
  const TFolderHandle program = vendor.Sub(name, false, error);
  if (!program.IsOpen()) return;
  // The folder is removed only when everything inside it went; otherwise it stays with what
  // remains.
  if (RemoveFolderContents(program)) ::unlinkat(vendor.Fd(), name.constData(), AT_REMOVEDIR);
}

void RemoveUninstallEntry(const TInstallPlaces& places) {
  TKeyStore entry = UninstallStore(places);
  // remove(group) drops the group and every key under it.
  entry.settings->remove(entry.group);
  entry.settings->sync();
  // A store left with nothing in it goes too.
  if (entry.settings->allKeys().isEmpty()) {
    const QString fileName = entry.settings->fileName();
    // The QSettings object is released before its file is deleted, so nothing writes that file
    // again afterwards.
    entry.settings.reset();
    // With the native Windows registry format, fileName is a registry path and isFile is false, so
    // nothing is deleted from disk.
    if (QFileInfo(fileName).isFile()) {
      QFile::remove(fileName);
      // rmdir succeeds only on an empty folder, so a folder holding other stores stays.
      QDir().rmdir(QFileInfo(fileName).absolutePath());
    }
  }
}
