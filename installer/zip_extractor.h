// Extraction of a ZIP archive (libzip) into a folder with its folder structure,
// always overwriting, reporting progress within each file and over the archive.
//
// The archive is outside input: an entry whose path is absolute or climbs out of
// the folder, or that is a symbolic link, refuses the whole archive before anything
// is written; a link met inside the folder on the way to a file stops extraction.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TZipExtractor {
public:
  QString ZipName;
  QString DestDir;
  std::function<void(int)> OnFilePercentDone;
  std::function<void(int)> OnTotalPercentDone;

  // Extracts every entry under DestDir; raises EInstallError on the first failure.
  void Extract();

  // The file entries of the last Extract in archive order (folder path followed by
  // file name, relative to DestDir), and those of them that were written completely.
  const QStringList& Entries() const { return entries_; }
  const QStringList& WrittenFiles() const { return written_; }

private:
  QStringList entries_;
  QStringList written_;
};
