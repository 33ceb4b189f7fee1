// The folder the program's data files live in: the executable's folder unless a
// test or the installer sets another.
#pragma once

#include <QString>

QString ProgramFolder();
void SetProgramFolder(const QString& folder);
