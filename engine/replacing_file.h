// The one way a file is replaced: the new content goes into a fresh file of its
// own beside the target and is renamed over it only once it is complete and on
// disk, so a failure at any point leaves the old file as it was and no stray file.
#pragma once

#include <cstddef>
#include <string>

class TReplacingFile {
public:
  // Replaces fileName. A symbolic link is followed to the file it finally names,
  // which is replaced in its own folder (the link stays a link); an existing file
  // keeps its permissions, a new one gets the usual 0666 less the umask.
  explicit TReplacingFile(const std::string& fileName);
  // Replaces name inside the open folder folderFd (used, not taken over). A link
  // of that name is replaced itself, never followed; the file gets mode.
  TReplacingFile(int folderFd, const std::string& name, unsigned mode);
  ~TReplacingFile();  // removes the unfinished file unless committed
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // 0 when the new file is open, else the system's error number.
  int OpenError() const { return openError_; }
  // The new file's path, for writers that open it by name themselves (the first
  // constructor only); whatever they write there is what Commit puts in place.
  std::string TempPath() const;
  // 0 on success, else the system's error number.
  int Write(const void* data, size_t size);
  // Flushes the new file to disk and renames it over the target; 0 on success,
  // else the system's error number (the old file then stays).
  int Commit();

private:
  void Create(unsigned mode);

  int folder_ = -1;  // owned: a duplicate or the target's folder
  std::string folderPath_, name_, tempName_;
  int fd_ = -1;
  int openError_ = 0;
  bool committed_ = false;
};
