/*
 * Builds a folder's rows for the file list and orders them. ReadFolder opens the folder, and
 * MakeEntry stats each name into a TFileEntry with attribute bits, texts and upper-cased sort
 * keys, dropping kinds that the query's type bits exclude. The mask patterns then pick the rows,
 * which reach the caller in batches that grow as reading goes on. CompareEntries and SortEntries
 * order finished rows under a TSortState, such as the one SharedSortState returns.
 */
#include "folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <chrono>

// Made on the first call and shared by every caller, so changing it reorders every list that reads
// it.
TSortState& SharedSortState() {
  static TSortState state;
  return state;
}

namespace {
template <typename T>
int Compare3(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareNames(const TFileEntry& a, const TFileEntry& b) {
  // Ordinal on the upper-cased names; the raw name only settles exact ties.
  const int byKey = a.SortKey.compare(b.SortKey);
  if (byKey != 0) return byKey < 0 ? -1 : 1;
  // The compare is ordinal, so "A" comes before "a", and names that differ only in case still get
  // a fixed order.
  return Compare3(a.Name, b.Name);
}
}  // namespace

int CompareEntries(const TFileEntry& a, const TFileEntry& b, const TSortState& state,
                   const std::function<QString(const TFileEntry&)>& typeName) {
  // ".." leads in both directions because this return comes before the Descending flip at the end.
  if (a.IsParent != b.IsParent) return a.IsParent ? -1 : 1;
  if (a.IsParent) return 0;
  int result;
  if (a.IsFolder != b.IsFolder) {
    // Unlike "..", this result is flipped below, so files come before folders when sorting
    // descending.
    result = a.IsFolder ? -1 : 1;
  } else {
    switch (state.Column) {
      case 1: result = Compare3(a.Size, b.Size); break;
      case 2:
        result = typeName ? typeName(a).compare(typeName(b), Qt::CaseInsensitive) : a.TypeKey.compare(b.TypeKey);
        // Clamped so the result is -1, 0 or 1, as the other columns give.
        result = result < 0 ? -1 : (result > 0 ? 1 : 0);
        break;
      case 3: result = Compare3(a.Modified, b.Modified); break;
      case 4: result = Compare3(a.AttributeText, b.AttributeText); break;
      default: result = 0; break;
    }
    // Column 0 and any unknown column give 0 here and so fall through to name order.
    if (result == 0) result = CompareNames(a, b);
  }
  return state.Descending ? -result : result;
}

void SortEntries(std::vector<TFileEntry>& entries, const TSortState& state,
                 const std::function<QString(const TFileEntry&)>& typeName) {
  // The sort is stable, so rows that compare equal keep their reading order.
  std::stable_sort(entries.begin(), entries.end(), [&](const TFileEntry& a, const TFileEntry& b) {
    return CompareEntries(a, b, state, typeName) < 0;
  });
}

QString AttributeLetters(unsigned attributes) {
  QString letters;
  if (attributes & faArchive) letters += 'A';
  if (attributes & faReadOnly) letters += 'R';
  if (attributes & faHidden) letters += 'H';
  if (attributes & faSysFile) letters += 'S';
  return letters;
}

// Rounds down: 1500 bytes give "1kb", and anything under 1024 gives "0kb".
QString SizeText(qint64 size) { return QString::number(size / 1024) + "kb"; }

QString FormatFileTime(qint64 msecsSinceEpochUtc) {
  if (msecsSinceEpochUtc < 0) return QString();
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(msecsSinceEpochUtc, Qt::UTC).toLocalTime();
  if (!time.isValid()) return QString();
  // Built once, from the locale at the first call; the time part is 24-hour with seconds.
  static const QString format = QLocale().dateFormat(QLocale::ShortFormat) + " hh:mm:ss";
  return QLocale().toString(time, format);
}

QStringList MaskPatterns(const QString& mask) {
  QStringList patterns;
  for (const QString& part : mask.split(';')) {
    const QString pattern = part.trimmed();
    if (!pattern.isEmpty()) patterns << pattern;
  }
  // A mask such as " ; ;" gives only empty parts, so it means every name.
  if (patterns.isEmpty()) patterns << "*.*";
  return patterns;
}

namespace {
bool MatchFrom(const QString& name, int n, const QString& pattern, int p) {
  while (p < pattern.size()) {
    const QChar c = pattern[p];
    if (c == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      if (p == pattern.size()) return true;
      // Tries the rest of the pattern at every position up to the end of the name, so a star may
      // match nothing; "*.txt" against "a.txt" fails at position 0 and succeeds at 1.
      for (int i = n; i <= name.size(); ++i)
        if (MatchFrom(name, i, pattern, p)) return true;
      return false;
    }
    if (n == name.size()) return false;
    if (c != '?' && c.toCaseFolded() != name[n].toCaseFolded()) return false;
    ++n;
    ++p;
  }
  return n == name.size();
}
}  // namespace

bool MatchesPattern(const QString& name, const QString& pattern) {
  // These also match names without a dot, such as "README", which the matcher alone would reject
  // for "*.*".
  if (pattern == "*.*" || pattern == "*") return true;
  return MatchFrom(name, 0, pattern, 0);
}

QString WithTrailingSlash(const QString& path) {
  return path.isEmpty() || path.endsWith('/') ? path : path + '/';
}

QByteArray WithTrailingSlash(const QByteArray& path) {
  return path.isEmpty() || path.endsWith('/') ? path : path + '/';
}

QString UpperExtension(const QString& name) {
  const int dot = name.lastIndexOf('.');
  // There is no extension for ".bashrc" or "a."; "x.tar.gz" gives ".GZ".
  if (dot <= 0 || dot == name.size() - 1) return QString();
  return name.mid(dot).toUpper();
}

namespace {
qint64 MSecs(const struct timespec& time) { return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000; }

// The entry for one name of the folder, or false when it is filtered out.
bool MakeEntry(int dirFd, const TFolderQuery& query, const QByteArray& name, TFileEntry& entry) {
  const bool parent = name == "..";
  struct stat st {};
  bool broken = false;
  // Without flags the call follows links, so a link reports its target's type and size.
  if (fstatat(dirFd, name.constData(), &st, 0) != 0) {
    // A link whose target is gone is still an entry of the folder.
    if (fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    broken = true;
  }
  unsigned attributes = 0;
  // A broken link counts as neither folder nor file, so it gets faSysFile.
  const bool folder = !broken && S_ISDIR(st.st_mode);
  if (folder) {
    attributes |= faDirectory;
  } else if (!broken && S_ISREG(st.st_mode)) {
    attributes |= faArchive;
    // Read-only means no write bit is set, whoever the reader is.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= faReadOnly;
  } else {
    attributes |= faSysFile;
  }
  if (!parent && name.startsWith('.')) attributes |= faHidden;
  // Only these three kinds are filtered here; ftArchive plays no part.
  if ((attributes & faHidden) && !(query.Types & ftHidden)) return false;
  if ((attributes & faSysFile) && !(query.Types & ftSysFile)) return false;
  if ((attributes & faReadOnly) && !(query.Types & ftReadOnly)) return false;

  entry.IsFolder = folder;
  entry.IsParent = parent;
  entry.Name = QFile::decodeName(name);
  entry.DisplayName = entry.Name;
  // query.Directory ends in "/" (ReadFolder ensures it), so "/tmp/" + "a" gives "/tmp/a".
  entry.NativePath = query.Directory + name;
  entry.FullPath = QFile::decodeName(entry.NativePath);
  entry.Attributes = attributes;
  entry.Size = folder ? 0 : qint64(st.st_size);
  entry.SizeText = folder ? QString() : SizeText(entry.Size);
  entry.Modified = MSecs(st.st_mtim);
  entry.AttributeText = AttributeLetters(attributes);
  entry.SortKey = entry.Name.toUpper();
  entry.TypeKey = folder ? QString() : UpperExtension(entry.Name);
  entry.BrokenLink = broken;
  return true;
}
}  // namespace

bool ReadFolder(const TFolderQuery& query, const std::function<void(std::vector<TFileEntry>&&)>& batch,
                const std::atomic<bool>* cancel) {
  const QByteArray directory = WithTrailingSlash(query.Directory);
  DIR* dir = opendir(directory.constData());
  if (!dir) return false;
  TFolderQuery effective = query;
  effective.Directory = directory;
  const QStringList patterns = MaskPatterns(query.Mask);
  const bool atRoot = directory == "/";

  using Clock = std::chrono::steady_clock;
  std::vector<TFileEntry> pending;
  size_t batchSize = 64;  // small at first: the first rows show at once
  Clock::time_point lastHandOver = Clock::now();
  auto handOver = [&] {
    if (pending.empty()) return;
    batch(std::move(pending));
    // A moved-from vector's contents are unspecified; this makes it empty for the next batch.
    pending.clear();
    lastHandOver = Clock::now();
    // Sizes go 64, 256, 1024, 4096, then 8192 from there on.
    batchSize = std::min<size_t>(batchSize * 4, 8192);
  };

  const int fd = dirfd(dir);
  while (struct dirent* found = readdir(dir)) {
    // Stopping still closes the folder and hands over what was read, and the call returns true.
    if (cancel && cancel->load(std::memory_order_relaxed)) break;
    const QByteArray name(found->d_name);
    if (name == "." || (name == ".." && atRoot)) continue;
    TFileEntry entry;
    if (!MakeEntry(fd, effective, name, entry)) continue;
    if (entry.IsParent) {
      pending.push_back(std::move(entry));
    } else {
      // Folders come only with the last pattern; a name is listed once however many
      // patterns it matches.
      const int last = patterns.size() - 1;
      for (int i = 0; i <= last; ++i) {
        // With the mask "*.txt;*", "a.txt" stops at the first pattern, and a folder "docs" is
        // tried only against "*".
        if ((!entry.IsFolder || i == last) && MatchesPattern(entry.Name, patterns[i])) {
          pending.push_back(std::move(entry));
          break;
        }
      }
    }
    // The 50 ms check runs only after a name is read, so a stalled readdir sends nothing.
    if (pending.size() >= batchSize || Clock::now() - lastHandOver > std::chrono::milliseconds(50)) handOver();
  }
  closedir(dir);
  // An empty result never calls batch.
  handOver();
  return true;
}

bool ReadFolderEntries(const TFolderQuery& query, std::vector<TFileEntry>& entries) {
  // Cleared first, so an unreadable folder leaves it empty; no cancel flag is passed.
  entries.clear();
  return ReadFolder(query, [&](std::vector<TFileEntry>&& part) {
    entries.insert(entries.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  });
}
