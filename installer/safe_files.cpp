/*
 * Keeps file operations confined to one folder. Path checks split a name into components and
 * refuse ones that could leave the folder. A move-only owner of a folder descriptor opens
 * sub-folders one name at a time with O_NOFOLLOW. ReadFileIn reads a bounded regular file inside
 * an open folder, and a recursive remover deletes folder contents without following links. Callers
 * open a root with TFolderHandle::Open, walk down with Sub, and hand Fd() to the *at system calls,
 * so each name is resolved relative to a folder already reached.
 */
#include "safe_files.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool HasControlCharacter(const QString& text) {
  // Other_Control is the Unicode category for C0, DEL and C1.
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control) return true;
  return false;
}

QString PrintableName(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c.category() == QChar::Other_Control)
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

// Empty parts from doubled or trailing slashes are skipped and "." is dropped, so "a//./b/" gives
// [a, b]. A path of only "." yields nothing.
std::optional<QStringList> ConfinedPath(const QString& path) {
  if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || HasControlCharacter(path)) return std::nullopt;
  QStringList parts;
  for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) return std::nullopt;
    if (part != QLatin1String(".")) parts << part;
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts;
}

// Only bytes below 0x20 and 0x7f are refused here. Bytes 0x80 and up pass, since they occur in any
// multi-byte UTF-8 name.
std::optional<QList<QByteArray>> ConfinedPath(const QByteArray& path) {
  if (path.isEmpty() || path.startsWith('/')) return std::nullopt;
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  QList<QByteArray> parts;
  for (const QByteArray& part : path.split('/')) {
    if (part == "..") return std::nullopt;
    if (!part.isEmpty() && part != ".") parts << part;
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts;
}

namespace {
// One component as the system takes it: no NUL to cut it short, no slash to go on.
bool IsSingleName(const QByteArray& name) {
  // ".." is refused here, while "." would reopen the same folder.
  return !name.isEmpty() && !name.contains('\0') && !name.contains('/') && name != "..";
}
}  // namespace

TFolderHandle::~TFolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// The self-move check keeps the descriptor from being closed and then adopted back.
TFolderHandle& TFolderHandle::operator=(TFolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

TFolderHandle TFolderHandle::Open(const QString& folder, int& error, bool noLink) {
  const QByteArray encoded = QFile::encodeName(folder);
  // An empty or NUL-containing name cannot be passed to open, so EINVAL is returned without a
  // system call.
  if (encoded.isEmpty() || encoded.contains('\0')) {
    error = EINVAL;
    return {};
  }
  // O_NOFOLLOW covers only the last component; links earlier in the path are followed. O_CLOEXEC
  // keeps the descriptor out of programs started later.
  const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noLink ? O_NOFOLLOW : 0));
  error = fd < 0 ? errno : 0;
  return TFolderHandle(fd);
}

TFolderHandle TFolderHandle::Sub(const QString& name, bool create, int& error) const {
  return Sub(QFile::encodeName(name), create, error);
}

TFolderHandle TFolderHandle::Sub(const QByteArray& encoded, bool create, int& error) const {
  if (!IsSingleName(encoded)) {
    error = EINVAL;
    return {};
  }
  // EEXIST is accepted so an existing entry is reused; the openat below decides whether it really
  // is a folder and not a link.
  if (create && ::mkdirat(fd_, encoded.constData(), 0755) != 0 && errno != EEXIST) {
    error = errno;
    return {};
  }
  const int fd = ::openat(fd_, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  return TFolderHandle(fd);
}

QByteArray ReadFileIn(const TFolderHandle& folder, const QByteArray& name, qint64 maxSize, int& error) {
  if (!IsSingleName(name)) {
    error = EINVAL;
    return {};
  }
  // Non-blocking, so a named pipe in its place cannot hold the reader.
  const int fd = ::openat(folder.Fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return {};
  }
  QByteArray bytes;
  struct stat info;
  // fstat checks the object actually opened, not whatever the name points to afterwards.
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  } else if (info.st_size > maxSize) {
    error = EFBIG;
  } else {
    error = 0;
    char block[8192];
    for (;;) {
      const ssize_t got = ::read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = errno;
        break;
      }
      if (got == 0) break;
      // The size is checked again while reading, since the file can grow after fstat.
      if (bytes.size() + got > maxSize) {
        error = EFBIG;
        break;
      }
      bytes.append(block, got);
    }
  }
  ::close(fd);
  // Any error yields empty bytes, and an empty file also reads as empty with error 0, so callers
  // must test error.
  return error ? QByteArray() : bytes;
}

namespace {
bool RemoveContents(int folderFd, int depth) {
  // The depth limit bounds recursion; beyond 64 levels the folder is left and false returned.
  if (depth > 64) return false;
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is used
  // and folderFd stays open for the *at calls.
  const int listFd = ::dup(folderFd);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return false;
  }
  // All names are collected before any removal, so the listing is not read while its folder
  // changes.
  QList<QByteArray> names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names << name;
  }
  ::closedir(dir);
  bool all = true;
  for (const QByteArray& name : names) {
    struct stat info;
    if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      all = false;
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      // Opened without following, so a folder swapped for a link now is left alone.
      const int sub = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        all = false;
        continue;
      }
      // The recursive call comes first in the expression, so it still runs after an earlier
      // failure, and one failure does not stop the rest.
      all = RemoveContents(sub, depth + 1) && all;
      ::close(sub);
      // Removing the sub-folder fails when anything inside it remained, which makes the result
      // false.
      all = ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0 && all;
    } else {
      all = ::unlinkat(folderFd, name.constData(), 0) == 0 && all;
    }
  }
  return all;
}
}  // namespace

bool RemoveFolderContents(const TFolderHandle& folder) { return folder.IsOpen() && RemoveContents(folder.Fd(), 0); }

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
