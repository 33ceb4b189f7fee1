/*
 * Finds, for a file extension, a MIME type name, description, icon and default open command from
 * the shared MIME database and the freedesktop mimeapps.list and .desktop files. It also caches
 * the icon and type text per extension for the file list. TFileTypeCache::Lookup answers the
 * parent entry, folders and broken links from fixed entries. It answers every other entry through
 * a TFileTypeInfo filled by LookupAssociation.
 */
#include "file_type_info.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QStandardPaths>

#include "browser_texts.h"
#include "folder_listing.h"

// A new extension clears every looked-up field, so old results never pair with it; setting the
// same extension keeps them.
void TFileTypeInfo::SetExtension(const QString& extension) {
  if (extension == extension_) return;
  extension_ = extension;
  Icon = QIcon();
  FileTypeName.clear();
  Description.clear();
  OpenProgram.clear();
  OpenParameters.clear();
}

// A quoted program runs to the closing quote; otherwise it runs to the first space. Example: a
// command of /usr/bin/app followed by a quoted %f gives program /usr/bin/app and parameters %f. An
// unclosed quote makes the rest the program, with no parameters.
void SplitOpenCommand(const QString& command, QString& program, QString& parameters) {
  program.clear();
  parameters.clear();
  const QString text = command.trimmed();
  if (text.startsWith('"')) {
    const int close = text.indexOf('"', 1);
    if (close < 0) {
      program = text.mid(1);
      return;
    }
    program = text.mid(1, close - 1);
    parameters = text.mid(close + 1).trimmed();
  } else {
    const int space = text.indexOf(' ');
    if (space < 0) {
      program = text;
      return;
    }
    program = text.left(space);
    parameters = text.mid(space + 1).trimmed();
  }
  // Strips the outer quotes only when the final character is the only other quote, so two quoted
  // words separated by a space keep theirs.
  if (parameters.size() >= 2 && parameters.startsWith('"') && parameters.endsWith('"') &&
      parameters.indexOf('"', 1) == parameters.size() - 1)
    parameters = parameters.mid(1, parameters.size() - 2);
}

namespace {
// The desktop file named as the default application for a MIME type in the first
// mimeapps.list that names one (user settings before the system's).
QString DefaultDesktopFile(const QString& mimeName) {
  // Search order: each config location's mimeapps.list, then each applications folder's
  // mimeapps.list and defaults.list.
  QStringList lists;
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
    lists << dir + "/mimeapps.list";
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
    lists << dir + "/mimeapps.list" << dir + "/defaults.list";
  for (const QString& list : lists) {
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
    QString group;
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine()).trimmed();
      if (line.startsWith('[')) {
        group = line;
        continue;
      }
      // Only these two groups name applications for a type; lines in other groups are skipped.
      if (group != "[Default Applications]" && group != "[Added Associations]") continue;
      const int equals = line.indexOf('=');
      if (equals < 0 || line.left(equals).trimmed() != mimeName) continue;
      // The value lists desktop files separated by semicolons, and the first one is taken:
      // "image/png=viewer.desktop;other.desktop;" gives viewer.desktop.
      const QString first = line.mid(equals + 1).section(';', 0, 0).trimmed();
      if (!first.isEmpty()) return first;
    }
  }
  return QString();
}

QString DesktopExecLine(const QString& desktopFile) {
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
    QFile file(dir + "/" + desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
    bool inEntry = false;
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine()).trimmed();
      // Only Exec in the [Desktop Entry] group counts; Exec lines in other groups are ignored.
      if (line.startsWith('[')) inEntry = line == "[Desktop Entry]";
      else if (inEntry && line.startsWith("Exec=")) return line.mid(5);
    }
  }
  return QString();
}
}  // namespace

namespace {
// Without a desktop's platform theme Qt looks only in "hicolor", which holds few
// MIME icons; the desktop's usual theme fills in where it is installed.
void EnsureIconFallback() {
  // The static initialiser makes the theme check run once per process.
  static const bool done = [] {
    const QString fallback = QIcon::fallbackThemeName();
    if (fallback.isEmpty() || fallback == "hicolor")
      for (const QString& dir : QIcon::themeSearchPaths())
        if (QFileInfo::exists(dir + "/Adwaita/index.theme")) {
          QIcon::setFallbackThemeName("Adwaita");
          break;
        }
    return true;
  }();
  (void)done;
}
}  // namespace

bool TFileTypeInfo::LookupAssociation() {
  EnsureIconFallback();
  QString extension = extension_;
  if (extension.startsWith('.')) extension.remove(0, 1);
  if (extension.isEmpty()) return false;
  static const QMimeDatabase database;
  // Matches a made-up name by extension alone, so no file is read. An unknown extension gives the
  // default type, and the lookup returns false.
  const QMimeType type = database.mimeTypeForFile("x." + extension, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return false;
  FileTypeName = type.name();
  Description = type.comment();
  // Tries the specific icon name, then the generic one, then the plain file icon.
  Icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (Icon.isNull()) Icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
  const QString desktopFile = DefaultDesktopFile(type.name());
  if (!desktopFile.isEmpty()) SplitOpenCommand(DesktopExecLine(desktopFile), OpenProgram, OpenParameters);
  return true;
}

const TExtInfo& TFileTypeCache::Lookup(const TFileEntry& entry) {
  if (entry.IsParent) return parent_;  // ".." has no icon
  if (entry.IsFolder || entry.BrokenLink) {
    // The folder and broken-link entries are built together the first time either is needed.
    if (!folderKnown_) {
      folderKnown_ = true;
      QFileIconProvider provider;
      folder_.Icon = provider.icon(QAbstractFileIconProvider::Folder);
      folder_.TypeName = BrowserText::FolderType;
      brokenLink_.Icon = provider.icon(QAbstractFileIconProvider::File);
      brokenLink_.TypeName = BrowserText::BrokenLinkType;
    }
    return entry.IsFolder ? folder_ : brokenLink_;
  }
  // Each extension is looked up once, and later entries share the cached result.
  auto found = byExtension_.find(entry.TypeKey);
  if (found != byExtension_.end()) return *found;
  TFileTypeInfo info;
  info.SetExtension(entry.TypeKey);
  TExtInfo made;
  if (info.LookupAssociation()) {
    made.Icon = info.Icon;
    // Prefers the description and uses the MIME name only when the description is empty.
    made.TypeName = info.Description.isEmpty() ? info.FileTypeName : info.Description;
  } else {
    // Unknown extensions are cached too, with the plain file icon and the generic type text.
    made.Icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    made.TypeName = BrowserText::FileType;
  }
  return *byExtension_.insert(entry.TypeKey, made);
}
