// One folder's entries as the file list shows them: the entry record, the attribute
// letters, the masks, the order, and reading a local folder in batches (on any thread).
//
// Attributes follow the letters users know from other systems, mapped onto POSIX:
// archive = a regular file, read-only = no write bit for anyone, hidden = a name
// with a leading dot, system = anything that is neither a file nor a folder (devices,
// sockets, pipes, broken symbolic links).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

enum TSearchFileType : unsigned {
  ftArchive = 0x1,
  ftHidden = 0x2,
  ftSysFile = 0x4,
  ftReadOnly = 0x8,
};
using TSearchFileTypes = unsigned;
inline constexpr TSearchFileTypes AllSearchFileTypes = ftArchive | ftHidden | ftSysFile | ftReadOnly;
// What setting a folder resets the filter to: everything but hidden entries.
inline constexpr TSearchFileTypes DefaultSearchFileTypes = ftArchive | ftSysFile | ftReadOnly;

enum TFileAttribute : unsigned {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faDirectory = 0x10,
  faArchive = 0x20,
};

struct TFileEntry {
  bool IsFolder = false;
  bool IsParent = false;
  QString FullPath;     // Directory + name
  QString Name;         // as found
  QString DisplayName;  // without any folder part
  qint64 Size = 0;      // 0 for folders
  unsigned Attributes = 0;
  qint64 Modified = -1;  // milliseconds since the epoch (UTC); -1 when unknown
  bool Marked = false;
  QString SizeText;
  QString AttributeText;
  // The modified text (FormatFileTime of Modified) is made when a row is drawn: local
  // time conversion is the dearest step of reading a large folder.

  // The path as the file system spells it: names need not be valid UTF-8, so the
  // text above may not lead back to the file.
  QByteArray NativePath;
  QString SortKey;             // the name in upper case
  QString TypeKey;             // the extension in upper case with its dot; "" for none
  bool BrokenLink = false;
  qint64 CompressedSize = -1;  // archive entries only
};

struct TSortState {
  int Column = 0;
  bool Descending = false;
};
// The order every file list shares.
TSortState& SharedSortState();

// -1, 0 or 1: ".." first, folders before files, then by the sort column (0 name, 1
// size, 2 type, 3 modified, 4 attributes; ties broken by name), reversed when
// descending (".." stays first).
int CompareEntries(const TFileEntry& a, const TFileEntry& b, const TSortState& state,
                   const std::function<QString(const TFileEntry&)>& typeName = {});
void SortEntries(std::vector<TFileEntry>& entries, const TSortState& state,
                 const std::function<QString(const TFileEntry&)>& typeName = {});

// "A", "R", "H", "S" in that order for the attributes present.
QString AttributeLetters(unsigned attributes);
// size div 1024 followed by "kb".
QString SizeText(qint64 size);
// The local date and time in the user's short date format; empty when unknown.
QString FormatFileTime(qint64 msecsSinceEpochUtc);

// The patterns of a mask separated by ";"; an empty mask is "*.*".
QStringList MaskPatterns(const QString& mask);
// Wildcards "*" and "?", without regard to case; "*.*" matches every name.
bool MatchesPattern(const QString& name, const QString& pattern);

// "dir" -> "dir/"; "" stays "".
QString WithTrailingSlash(const QString& path);
QByteArray WithTrailingSlash(const QByteArray& path);
// The upper-cased extension with its dot (".GIF"), "" for none.
QString UpperExtension(const QString& name);

struct TFolderQuery {
  QByteArray Directory;  // native path, with a trailing slash
  QString Mask;
  TSearchFileTypes Types = AllSearchFileTypes;
};

// Reads the folder, handing over the entries in batches (the first one small, so a
// list can show rows at once). Folders are listed only by the last pattern; an entry
// matching several patterns is listed once; ".." comes with the folders except at
// "/". Returns false when the folder cannot be read; stops early (returning true)
// when cancel becomes true.
bool ReadFolder(const TFolderQuery& query, const std::function<void(std::vector<TFileEntry>&&)>& batch,
                const std::atomic<bool>* cancel = nullptr);
// The same, all at once, unsorted; false when the folder cannot be read.
bool ReadFolderEntries(const TFolderQuery& query, std::vector<TFileEntry>& entries);
