#include "safe_files.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

std::optional<QStringList> ConfinedPath(const QString& path) {
  if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return std::nullopt;
  QStringList parts;
  for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) return std::nullopt;
    if (part != QLatin1String(".")) parts << part;
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts;
}

TFolderHandle::~TFolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

TFolderHandle TFolderHandle::Open(const QString& folder, int& error) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  return TFolderHandle(fd);
}

TFolderHandle TFolderHandle::Sub(const QString& name, bool create, int& error) const {
  const QByteArray encoded = QFile::encodeName(name);
  if (create && ::mkdirat(fd_, encoded.constData(), 0755) != 0 && errno != EEXIST) {
    error = errno;
    return {};
  }
  const int fd = ::openat(fd_, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  return TFolderHandle(fd);
}

namespace {
std::atomic<unsigned> tempCounter{0};
}

TReplacingFile::TReplacingFile(const TFolderHandle& folder, const QString& name, unsigned mode)
    : folder_(folder.Fd()), name_(QFile::encodeName(name)) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName_ = "." + name_.left(200) + ".part-" + QByteArray::number(::getpid()) + "-" +
                QByteArray::number(tempCounter++);
    fd_ = ::openat(folder_, tempName_.constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    openError_ = errno;
    return;
  }
  // The mode asked for, whatever the process's umask made of it.
  ::fchmod(fd_, mode & 0777);
}

TReplacingFile::~TReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !openError_) ::unlinkat(folder_, tempName_.constData(), 0);
}

int TReplacingFile::Write(const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size_t(size));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= written;
  }
  return 0;
}

int TReplacingFile::Commit() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return errno;
  if (::renameat(folder_, tempName_.constData(), folder_, name_.constData()) != 0) return errno;
  committed_ = true;
  return 0;
}

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
