/*
 * Reads a ZIP archive through libzip so it can be browsed without extracting anything. Open walks
 * every entry once: it normalises each name, counts the unsafe ones and keeps only the last entry
 * of each path. The resulting list backs HasFolder and ListLevel, which build folder items from
 * path prefixes rather than from folder entries. ReadEntry and ReadEntryStart share
 * ReadEntryBytes, which serialises use of the one libzip handle with a mutex.
 */
#include "zip_archive.h"

#include <zip.h>

#include <QSet>
#include <algorithm>
#include <map>

#include "browser_texts.h"

QString NormalizedEntryPath(const QString& rawName, bool* isFolder) {
  QString name = rawName;
  name.replace('\\', '/');
  // Set before the checks, so it reports the trailing slash even when the name is then rejected.
  if (isFolder) *isFolder = name.endsWith('/');
  if (name.startsWith('/')) return QString();
  // A drive letter such as "C:" or "c:x" is refused.
  if (name.size() >= 2 && name[1] == ':' && name[0].isLetter()) return QString();
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return QString();
  QStringList kept;
  for (const QString& segment : name.split('/')) {
    // Empty and "." segments collapse: "a\\b/./c/" gives "a/b/c" with isFolder true.
    if (segment.isEmpty() || segment == ".") continue;
    if (segment == "..") return QString();
    kept << segment;
  }
  return kept.join('/');
}

TZipArchive::~TZipArchive() {
  // zip_discard closes the archive without writing anything back.
  if (archive_) zip_discard(archive_);
}

std::shared_ptr<TZipArchive> TZipArchive::Open(const QByteArray& nativePath, QString* error) {
  int code = 0;
  zip_t* archive = zip_open(nativePath.constData(), ZIP_RDONLY, &code);
  if (!archive) {
    if (error) {
      zip_error_t reason;
      zip_error_init_with_code(&reason, code);
      *error = QString(BrowserText::ArchiveCannotOpen) + ": " + QString::fromUtf8(zip_error_strerror(&reason));
      zip_error_fini(&reason);
    }
    return nullptr;
  }
  std::shared_ptr<TZipArchive> result(new TZipArchive);
  result->nativePath_ = nativePath;
  result->archive_ = archive;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  QSet<QString> seen;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // ZIP_FL_ENC_GUESS lets libzip decide how a name is encoded; entries it cannot stat, or that
    // have no name, are skipped without being counted.
    if (zip_stat_index(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    TZipEntryInfo entry;
    entry.Path = NormalizedEntryPath(QString::fromUtf8(st.name), &entry.IsFolder);
    if (entry.Path.isEmpty()) {
      // Names made only of slashes and dots, such as "./", are skipped without being counted as
      // unsafe.
      if (QString::fromUtf8(st.name).remove('/').remove('.').isEmpty()) continue;  // names nothing
      ++result->unsafeCount_;
      continue;
    }
    // A later entry of the same name hides an earlier one, as unpacking would.
    if (seen.contains(entry.Path)) {
      // Earlier twins are only blanked here and dropped by the erase_if below, so when the same
      // path sits at indexes 2 and 7, only index 7 stays.
      for (auto& old : result->entries_)
        if (old.Path == entry.Path) old.Path.clear();
    }
    seen.insert(entry.Path);
    entry.Size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    entry.CompressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
    // libzip gives seconds; the list keeps milliseconds.
    entry.Modified = (st.valid & ZIP_STAT_MTIME) ? qint64(st.mtime) * 1000 : -1;
    entry.Index = zip_uint64_t(i);
    result->entries_.push_back(entry);
  }
  std::erase_if(result->entries_, [](const TZipEntryInfo& e) { return e.Path.isEmpty(); });
  return result;
}

bool TZipArchive::HasFolder(const QString& innerFolder) const {
  // The top level always exists, even in an empty archive.
  if (innerFolder.isEmpty()) return true;
  const QString prefix = innerFolder + '/';
  // Matching on "a/" keeps "ab/x" from counting as inside "a".
  for (const TZipEntryInfo& entry : entries_)
    if (entry.Path.startsWith(prefix) || (entry.IsFolder && entry.Path == innerFolder)) return true;
  return false;
}

std::vector<TFileEntry> TZipArchive::ListLevel(const QString& innerFolder, const QString& prefix,
                                               const QString& mask) const {
  const QString level = innerFolder.isEmpty() ? QString() : innerFolder + '/';
  const QStringList patterns = MaskPatterns(mask);
  // A map, so each folder appears once and folders come out in ordinal name order.
  std::map<QString, qint64> folders;  // name -> newest time
  std::vector<TFileEntry> files;
  for (const TZipEntryInfo& info : entries_) {
    if (!info.Path.startsWith(level)) continue;
    const QString rest = info.Path.mid(level.size());
    if (rest.isEmpty()) continue;
    const int slash = rest.indexOf('/');
    // In folder "a", "a/b/c.txt" yields folder "b" and "a/d.txt" yields file "d.txt". A folder
    // keeps time -1 unless the archive names it itself ("a/b/").
    if (slash >= 0 || info.IsFolder) {
      const QString name = slash >= 0 ? rest.left(slash) : rest;
      auto [it, added] = folders.emplace(name, -1);
      if (info.IsFolder && slash < 0) it->second = info.Modified;
      continue;
    }
    // The mask filters files only; folders are always listed.
    bool wanted = false;
    for (const QString& pattern : patterns) wanted = wanted || MatchesPattern(rest, pattern);
    if (!wanted) continue;
    TFileEntry entry;
    entry.Name = entry.DisplayName = rest;
    entry.FullPath = prefix + info.Path;
    entry.NativePath = entry.FullPath.toUtf8();
    entry.Size = info.Size;
    entry.SizeText = SizeText(info.Size);
    entry.Modified = info.Modified;
    entry.Attributes = faArchive;
    entry.CompressedSize = info.CompressedSize;
    // The last column shows the packed size inside an archive.
    entry.AttributeText = SizeText(info.CompressedSize);
    entry.SortKey = rest.toUpper();
    entry.TypeKey = UpperExtension(rest);
    files.push_back(std::move(entry));
  }
  std::vector<TFileEntry> result;
  TFileEntry parent;
  // ".." is listed even at the top of the archive; the rows are "..", then folders, then files in
  // archive order, unsorted.
  parent.IsFolder = parent.IsParent = true;
  parent.Name = parent.DisplayName = "..";
  parent.Attributes = faDirectory;
  parent.SortKey = "..";
  result.push_back(parent);
  for (const auto& [name, modified] : folders) {
    TFileEntry entry;
    entry.IsFolder = true;
    entry.Name = entry.DisplayName = name;
    entry.FullPath = prefix + level + name;
    entry.NativePath = entry.FullPath.toUtf8();
    entry.Modified = modified;
    entry.Attributes = faDirectory;
    entry.SortKey = name.toUpper();
    result.push_back(std::move(entry));
  }
  result.insert(result.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  return result;
}

QByteArray TZipArchive::ReadEntry(const QString& innerPath, qint64 maxBytes, QString* error) const {
  return ReadEntryBytes(innerPath, maxBytes, true, error);
}

QByteArray TZipArchive::ReadEntryStart(const QString& innerPath, qint64 count, QString* error) const {
  return ReadEntryBytes(innerPath, count, false, error);
}

QByteArray TZipArchive::ReadEntryBytes(const QString& innerPath, qint64 limit, bool whole, QString* error) const {
  auto fail = [&](const char* text) {
    if (error) *error = QString::fromUtf8(text);
    return QByteArray();
  };
  const TZipEntryInfo* found = nullptr;
  // The last match wins, and after Open's de-duplication it is the only one.
  for (const TZipEntryInfo& entry : entries_)
    if (!entry.IsFolder && entry.Path == innerPath) found = &entry;
  if (!found) return fail(BrowserText::ArchiveEntryMissing);
  // Checked against the stated size before anything is read.
  if (whole && found->Size > limit) return fail(BrowserText::ArchiveEntryTooLarge);

  // One libzip handle serves every caller, so opening, reading and closing all happen under the
  // lock.
  std::lock_guard lock(mutex_);
  zip_file_t* file = zip_fopen_index(archive_, found->Index, 0);
  if (!file) return fail(BrowserText::ArchiveEntryDamaged);
  // A whole entry reads one byte more than it claims: data longer than its stated size
  // is damage, and the buffer never grows past what was checked against the limit.
  QByteArray bytes(whole ? found->Size + 1 : std::min(limit, found->Size), Qt::Uninitialized);
  qint64 total = 0;
  bool broken = false;
  while (total < bytes.size()) {
    const zip_int64_t got = zip_fread(file, bytes.data() + total, zip_uint64_t(bytes.size() - total));
    if (got < 0) broken = true;
    // Zero means the end of the data; a negative count marks the read as failed.
    if (got <= 0) break;
    total += got;
  }
  zip_fclose(file);
  // A start read accepts a short result and returns what was read.
  if (broken || (whole && total != found->Size)) return fail(BrowserText::ArchiveEntryDamaged);
  bytes.truncate(total);
  return bytes;
}
