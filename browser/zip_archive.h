// A ZIP archive browsed in place: its entries listed level by level and read into
// memory. Nothing is ever extracted to a path, and entry names that would climb out
// of the archive (absolute paths, drive letters, "..") are left out of the listing.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "folder_listing.h"

struct TZipEntryInfo {
  QString Path;  // normalised: segments joined by "/", no trailing slash
  bool IsFolder = false;
  qint64 Size = 0;
  qint64 CompressedSize = 0;
  qint64 Modified = -1;  // milliseconds since the epoch (UTC)
  quint64 Index = 0;     // the entry's index in the archive
};

// An entry name made safe to list, or an empty text when the name is unsafe (absolute,
// a drive letter, a ".." segment, control characters) or names nothing. Backslashes
// count as separators, as archives made on some systems use them.
QString NormalizedEntryPath(const QString& rawName, bool* isFolder = nullptr);

class TZipArchive {
public:
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  // Opens the archive for reading; null with the reason in error when it is not one.
  static std::shared_ptr<TZipArchive> Open(const QByteArray& nativePath, QString* error);

  const QByteArray& NativePath() const { return nativePath_; }
  // The listable entries; folders only where the archive names them.
  const std::vector<TZipEntryInfo>& Entries() const { return entries_; }
  // How many entries were left out for their names.
  int UnsafeEntryCount() const { return unsafeCount_; }

  // True when the inner folder ("" for the top, "a/b" below) holds anything.
  bool HasFolder(const QString& innerFolder) const;
  // The entries one level below the inner folder: a folder item per next segment and
  // a file item per file there. Paths are prefix + inner path.
  std::vector<TFileEntry> ListLevel(const QString& innerFolder, const QString& prefix, const QString& mask) const;

  // The entry's bytes. Empty with the reason in error when it is missing, larger than
  // maxBytes, damaged (its data disagrees with its size or checksum) or unreadable.
  // Safe to call from several threads.
  QByteArray ReadEntry(const QString& innerPath, qint64 maxBytes, QString* error) const;
  // The entry's first bytes, at most `count` (a header to look at before the whole
  // entry is read); empty with the reason in error when it is missing or unreadable.
  QByteArray ReadEntryStart(const QString& innerPath, qint64 count, QString* error) const;

private:
  TZipArchive() = default;
  // The entry's bytes: whole (refused beyond limit), or its first limit bytes.
  QByteArray ReadEntryBytes(const QString& innerPath, qint64 limit, bool whole, QString* error) const;
  QByteArray nativePath_;
  struct zip* archive_ = nullptr;
  std::vector<TZipEntryInfo> entries_;
  int unsafeCount_ = 0;
  mutable std::mutex mutex_;
};
