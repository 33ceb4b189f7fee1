// The folder the program's data files live in: the executable's folder, or for a
// system-wide installation <prefix>/share/reelcraft, unless a test or the installer
// sets another.
#pragma once

#include <QString>

QString ProgramFolder();
void SetProgramFolder(const QString& folder);
// Where the user's own data files go when the program's folder cannot be written
// (an installed program): the per-user data folder, or as set for tests.
QString UserDataFolder();
void SetUserDataFolder(const QString& folder);

// A data file the program writes beside itself ("rcsettings.dat"): read from the
// per-user data folder when it is there, else from the program's folder.
QString DataFileToRead(const QString& name);
// Written where it was found in the per-user folder, else beside the program when
// that folder can be written, else in the per-user folder (made when missing).
QString DataFileToWrite(const QString& name);
