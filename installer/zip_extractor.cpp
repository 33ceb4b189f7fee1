/*
 * Unpacks a ZIP archive into DestDir with libzip in two passes. First every entry is read and
 * checked for its name, confined path and link type; only then are folders made and files written.
 * Each file is reached through its folder chain by handle, with Sub creating and opening each
 * level without following links. It is written into a TReplacingFile and committed only after
 * exactly its stated size arrived. Entries() holds each file entry's path once the checks pass,
 * while WrittenFiles() gains a path only after a commit, so after a failure part-way it names what
 * landed. Two TProgress objects report file and total percentages.
 */
#include "zip_extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "install_error.h"
#include "install_texts.h"
#include "safe_files.h"

namespace {
struct TArchiveCloser {
  // zip_discard closes the archive without writing anything back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TEntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using TArchive = std::unique_ptr<zip_t, TArchiveCloser>;
using TEntryFile = std::unique_ptr<zip_file_t, TEntryCloser>;

struct TEntry {
  zip_uint64_t index;
  QString name;
  QStringList parts;
  bool folder;
  zip_uint64_t size;
  unsigned mode;
};

// The Unix file type and permission bits a ZIP made on Unix keeps in its external
// attributes; 0 when the archive was made elsewhere.
unsigned UnixMode(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return 0;
  // The upper 16 bits hold st_mode: attributes 0x81ED0000 give 0100755, a regular file with mode
  // 755.
  return system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
}

QString ArchiveError(zip_t* archive) { return QString::fromLocal8Bit(zip_strerror(archive)); }

// Every entry checked before anything is written.
std::vector<TEntry> ReadDirectory(zip_t* archive) {
  std::vector<TEntry> entries;
  // A negative count leaves the loop empty, which gives an empty directory.
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // An entry without a name stops the whole install before anything is written.
    if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
      throw EInstallError(QString::fromLatin1(InstallText::ArchiveReadFailed)
                              .arg(QString::number(i), ArchiveError(archive)));
    const QString name = QString::fromUtf8(stat.name);
    // A newline in a name would split its line of "install.dat" in two.
    if (HasControlCharacter(name))
      throw EInstallError(QString::fromLatin1(InstallText::EntryNameRefused).arg(PrintableName(name)));
    // The path is refused when it is empty, absolute or has a ".." part.
    const auto parts = ConfinedPath(name);
    if (!parts) throw EInstallError(QString::fromLatin1(InstallText::EntryRefused).arg(name));
    const unsigned mode = UnixMode(archive, zip_uint64_t(i));
    if (S_ISLNK(mode)) throw EInstallError(QString::fromLatin1(InstallText::EntryLinkRefused).arg(name));
    // A trailing slash or a Unix folder mode makes a folder. The size counts only when libzip
    // reports one; otherwise it is 0.
    const bool folder = name.endsWith(QLatin1Char('/')) || S_ISDIR(mode);
    entries.push_back({zip_uint64_t(i), name, *parts, folder,
                       (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0, mode});
  }
  return entries;
}

class TProgress {
public:
  explicit TProgress(const std::function<void(int)>& report) : report_(report) {}
  void Set(zip_uint64_t done, zip_uint64_t total) {
    // A total of 0 counts as done. 3 of 8 bytes gives 37, and the callback fires only when the
    // percent changes.
    const int percent = total == 0 ? 100 : int(done * 100 / total);
    if (percent != last_ && report_) report_(percent);
    last_ = percent;
  }

private:
  // report_ is a reference, so the callback it names must outlive this object; here those are the
  // extractor's own members.
  const std::function<void(int)>& report_;
  int last_ = -1;
};
}  // namespace

void TZipExtractor::Extract() {
  // Both lists are cleared so a second call starts from nothing.
  entries_.clear();
  written_.clear();
  int error = 0;
  TArchive archive(zip_open(QFile::encodeName(ZipName).constData(), ZIP_RDONLY, &error));
  if (!archive) {
    zip_error_t zipError;
    // zip_open gives only an error code, so it is turned into text through a zip_error_t.
    zip_error_init_with_code(&zipError, error);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&zipError));
    zip_error_fini(&zipError);
    throw EInstallError(QString::fromLatin1(InstallText::ArchiveOpenFailed).arg(ZipName, text));
  }
  const std::vector<TEntry> entries = ReadDirectory(archive.get());
  zip_uint64_t totalBytes = 0;
  // Folder entries count neither toward the byte total nor toward Entries().
  for (const TEntry& entry : entries)
    if (!entry.folder) {
      totalBytes += entry.size;
      entries_ << entry.parts.join(QLatin1Char('/'));
    }

  const TFolderHandle root = TFolderHandle::Open(DestDir, error);
  if (!root.IsOpen())
    throw EInstallError(QString::fromLatin1(InstallText::FileOpenFailed).arg(DestDir, SystemErrorText(error)));

  TProgress total(OnTotalPercentDone);
  zip_uint64_t doneBytes = 0;
  total.Set(0, totalBytes);
  std::vector<char> buffer(64 * 1024);
  for (const TEntry& entry : entries) {
    // Down the folders of the entry, creating each; a link on the way stops here.
    const int folderCount = entry.folder ? entry.parts.size() : entry.parts.size() - 1;
    TFolderHandle folder;
    const TFolderHandle* current = &root;
    QString path = DestDir;
    for (int i = 0; i < folderCount; ++i) {
      path += QLatin1Char('/') + entry.parts[i];
      // Sub runs on the current handle before the assignment closes it, and current then points at
      // the new level.
      folder = current->Sub(entry.parts[i], true, error);
      if (!folder.IsOpen()) {
        struct stat info;
        // A link in the folder's place gets its own message; any other failure reports the path
        // and the system error.
        if (::fstatat(current->Fd(), QFile::encodeName(entry.parts[i]).constData(), &info,
                      AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
          throw EInstallError(QString::fromLatin1(InstallText::EntryThroughLink).arg(entry.name));
        throw EInstallError(
            QString::fromLatin1(InstallText::CreateFolderFailed).arg(path, SystemErrorText(error)));
      }
      current = &folder;
    }
    if (entry.folder) continue;

    const QString fileName = DestDir + QLatin1Char('/') + entry.parts.join(QLatin1Char('/'));
    TEntryFile source(zip_fopen_index(archive.get(), entry.index, 0));
    if (!source)
      throw EInstallError(QString::fromLatin1(InstallText::ArchiveReadFailed)
                              .arg(entry.name, ArchiveError(archive.get())));
    // Permission bits as stored (executables stay executable), never set-id bits.
    const unsigned mode = entry.mode ? ((entry.mode & 0777) | 0600) : 0644;
    TReplacingFile target(current->Fd(), QFile::encodeName(entry.parts.last()).toStdString(), mode);
    if (target.OpenError())
      throw EInstallError(QString::fromLatin1(InstallText::FileCreateFailed)
                              .arg(fileName, SystemErrorText(target.OpenError())));
    TProgress file(OnFilePercentDone);
    file.Set(0, entry.size);
    zip_uint64_t fileBytes = 0;
    for (;;) {
      const zip_int64_t got = zip_fread(source.get(), buffer.data(), buffer.size());
      if (got < 0)
        throw EInstallError(QString::fromLatin1(InstallText::ArchiveReadFailed)
                                .arg(entry.name, QString::fromLocal8Bit(zip_file_strerror(source.get()))));
      if (got == 0) break;
      if (const int writeError = target.Write(buffer.data(), got))
        throw EInstallError(QString::fromLatin1(InstallText::FileWriteFailed)
                                .arg(fileName, SystemErrorText(writeError)));
      fileBytes += zip_uint64_t(got);
      doneBytes += zip_uint64_t(got);
      // The clamp keeps percentages at 100 or below if more bytes arrive than stated; the size
      // check after the loop then refuses the entry.
      file.Set(std::min(fileBytes, entry.size), entry.size);
      total.Set(std::min(doneBytes, totalBytes), totalBytes);
    }
    // A stream shorter or longer than stated stops the job before Commit, so any file it would
    // replace stays as it was.
    if (fileBytes != entry.size)
      throw EInstallError(QString::fromLatin1(InstallText::ArchiveReadFailed)
                              .arg(entry.name, QStringLiteral("size mismatch")));
    if (const int commitError = target.Commit())
      throw EInstallError(QString::fromLatin1(InstallText::FileWriteFailed)
                              .arg(fileName, SystemErrorText(commitError)));
    // (1, 1) forces a final 100 for this file, even for an empty entry.
    file.Set(1, 1);
    // A file is recorded only after Commit put it in place.
    written_ << entry.parts.join(QLatin1Char('/'));
  }
  total.Set(1, 1);
}
