// Helpers for the installer tests: archives made at test time, a temporary home
// with the installer's folders, and small file helpers.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "installation.h"

struct TZipItem {
  QString name;
  QByteArray data;      // for a link: where it points
  unsigned mode = 0644;  // Unix type and permission bits; S_IFLNK makes a link
};

// Writes a ZIP archive with the items in order (no folder entries unless named with "/").
void MakeZip(const QString& fileName, const std::vector<TZipItem>& items);

// A temporary folder standing for the user's home: the installer's places inside it.
class TTempHome {
public:
  TTempHome();
  QString Path(const QString& relative = {}) const;
  const TInstallPlaces& Places() const { return places_; }

private:
  QTemporaryDir dir_;
  TInstallPlaces places_;
};

QByteArray ReadAll(const QString& fileName);
void WriteFile(const QString& fileName, const QByteArray& data);
// Every file and link below folder (relative, sorted); folders end in "/".
QStringList Tree(const QString& folder);

// The archive's file names and contents, in archive order.
std::vector<std::pair<QString, QByteArray>> ArchiveFiles(const QString& fileName);
// Runs a program to its end (at most four minutes); its output, both channels.
QString RunProcess(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment, int* exitCode);
