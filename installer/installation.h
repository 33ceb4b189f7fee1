// What Install does, without its window: the folders it uses, the target folder
// check, the installation steps and the removal steps.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Where an installation puts things besides the program folder.
struct TInstallPlaces {
  QString programFiles;  // the folder the default install folder is made in
  QString applications;  // the user's menu entries (the Start menu's Programs)
  QString configFolder;  // the settings store's folder; empty: the user's own

  // The current user's folders (nothing needs administrator rights).
  static TInstallPlaces User();
  // programFiles + "/Tavrin/Tavrin Reelcraft".
  QString DefaultFolder() const;
  // applications + "/Tavrin/Reelcraft": the folder holding both shortcuts.
  QString MenuFolder() const;
};

// An empty text when folder can be installed into (it is made when missing), else
// the reason it cannot, for the user.
QString CheckTargetFolder(const QString& folder, const QString& example);

// folder with a "/" added when it does not end in one.
QString WithSlash(const QString& folder);

// A byte copy of the installer into destination (a folder takes the source's file
// name); copying a file onto itself does nothing. Raises EInstallError.
QString CopyInstaller(const QString& source, const QString& destination);

// "install.dat": one line per file, each ending in CR LF. Raises EInstallError.
void SaveInstallList(const QString& fileName, const QStringList& lines);

struct TInstallJob {
  QString folder;         // as checked by CheckTargetFolder
  QString installerFile;  // the running installer
  QString archiveFile;    // "image.dat"
  TInstallPlaces places;
  std::function<void(int)> onFilePercent;
  std::function<void(int)> onTotalPercent;
  std::function<void()> onExtracted;  // the point from which closing no longer asks

  // Extracts the archive, then lists the files in "install.dat", makes the menu
  // folder and both shortcuts, copies the installer and writes the uninstall entry
  // and "Program Path". Raises EInstallError; when extraction stops part-way the
  // files already written are listed and the uninstaller is copied beside them.
  void Run();
};

// The values an installation writes to the settings store.
struct TRegisteredValues {
  QString displayName;
  QString uninstallString;
  QString programPath;
};
TRegisteredValues ReadRegisteredValues(const TInstallPlaces& places);

struct TUninstallReport {
  QStringList removed;  // files deleted, relative to the folder
  QStringList skipped;  // lines refused: outside the folder, links, not files
  QString listError;    // why "install.dat" could not be read; empty when it was
};

// Deletes the regular files "install.dat" in folder lists that lie inside folder,
// then "install.dat" itself. Lines that would leave the folder, pass a symbolic
// link or name something other than a file are skipped and reported.
TUninstallReport RemoveInstalledFiles(const QString& folder);
// The menu folder with both shortcuts and the uninstall entry.
void RemoveMenuFolder(const TInstallPlaces& places);
void RemoveUninstallEntry(const TInstallPlaces& places);
