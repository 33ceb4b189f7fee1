// The engine's one use of the system's own file calls: a safe replacement needs an
// exclusive create, the old file's permissions, fsync and a rename in one folder,
// which the standard library cannot all give.
#include "replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <vector>

namespace {
// Links followed from name to the file they finally name (or would create).
int ResolveLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    std::vector<char> target(size_t(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    if (size_t(length) >= target.size()) return ENAMETOOLONG;  // grew meanwhile
    const std::string next(target.data(), size_t(length));
    const size_t slash = path.rfind('/');
    if (next.starts_with('/') || slash == std::string::npos)
      path = next;
    else
      path = path.substr(0, slash + 1) + next;
  }
  return ELOOP;
}

std::string RandomSuffix() {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<unsigned> counter{0};
  std::random_device device;
  std::mt19937 generator(device() ^ (counter++ * 2654435761u) ^ unsigned(::getpid()));
  std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
  std::string suffix(8, 'x');
  for (char& c : suffix) c = letters[pick(generator)];
  return suffix;
}

bool IsSingleName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}
}  // namespace

TReplacingFile::TReplacingFile(const std::string& fileName) {
  std::string path = fileName;
  if (path.empty() || path.find('\0') != std::string::npos) {
    openError_ = ENOENT;
    return;
  }
  if ((openError_ = ResolveLinks(path))) return;
  const size_t slash = path.rfind('/');
  folderPath_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!IsSingleName(name_)) {
    openError_ = EISDIR;
    return;
  }
  folder_ = ::open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    openError_ = errno;
    return;
  }
  struct stat old;
  if (::fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    // Private until it has the old file's group and permissions.
    Create(0600);
    if (openError_) return;
    // Its owner and group where this process may give them (root may; a user may
    // give a group of its own); otherwise the permissions still apply.
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0 && ::fchown(fd_, uid_t(-1), old.st_gid) != 0) {
    }
    ::fchmod(fd_, old.st_mode & 0777);
  } else {
    // A new file: the system applies the umask to this mode as for any new file.
    Create(0666);
  }
}

TReplacingFile::TReplacingFile(int folderFd, const std::string& name, unsigned mode) : name_(name) {
  if (!IsSingleName(name_)) {
    openError_ = EINVAL;
    return;
  }
  folder_ = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (folder_ < 0) {
    openError_ = errno;
    return;
  }
  Create(0600);
  // The mode asked for, whatever the process's umask would make of it.
  if (!openError_) ::fchmod(fd_, mode & 0777);
}

void TReplacingFile::Create(unsigned mode) {
  // Hidden, beside the target (a rename cannot cross file systems), never an
  // existing name: a file of the user's called like it is not touched.
  const std::string stem = "." + name_.substr(0, 200) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName_ = stem + RandomSuffix();
    fd_ = ::openat(folder_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0) return;
    if (errno != EEXIST) break;
  }
  openError_ = errno;
  tempName_.clear();
}

TReplacingFile::~TReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempName_.empty()) ::unlinkat(folder_, tempName_.c_str(), 0);
  if (folder_ >= 0) ::close(folder_);
}

std::string TReplacingFile::TempPath() const {
  if (openError_ || folderPath_.empty()) return {};
  return folderPath_ + "/" + tempName_;
}

int TReplacingFile::Write(const void* data, size_t size) {
  if (openError_) return openError_;
  if (fd_ < 0) return EBADF;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, p, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += written;
    size -= size_t(written);
  }
  return 0;
}

int TReplacingFile::Commit() {
  if (openError_) return openError_;
  if (fd_ < 0) return EBADF;
  const int fd = fd_;
  fd_ = -1;
  // On disk before it takes the old file's place, or a crash could leave an empty one.
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (::close(fd) != 0) return errno;
  if (::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) return errno;
  committed_ = true;
  // The rename itself on disk too; a folder that cannot be synced changes nothing.
  ::fsync(folder_);
  return 0;
}
