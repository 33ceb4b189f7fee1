// File system steps that stay inside one folder: paths are walked component by
// component from an open folder, never through a symbolic link, and files are
// replaced by renaming a finished copy over them (so a link in the way is replaced,
// not written through, and a failed write leaves the old file).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The components of a relative path that stays inside its folder ("a/./b" is a, b),
// or nothing when the path is empty, absolute or has a ".." component.
std::optional<QStringList> ConfinedPath(const QString& path);

// An open folder (a file descriptor) closed with the object.
class TFolderHandle {
public:
  TFolderHandle() = default;
  explicit TFolderHandle(int fd) : fd_(fd) {}
  ~TFolderHandle();
  TFolderHandle(TFolderHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TFolderHandle& operator=(TFolderHandle&& other) noexcept;
  TFolderHandle(const TFolderHandle&) = delete;
  TFolderHandle& operator=(const TFolderHandle&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  // The folder itself, following links in the path the user gave.
  static TFolderHandle Open(const QString& folder, int& error);
  // A sub-folder by name, never through a link; created first when create is set.
  TFolderHandle Sub(const QString& name, bool create, int& error) const;

private:
  int fd_ = -1;
};

// A new file written beside its final name and renamed over it on Commit.
class TReplacingFile {
public:
  TReplacingFile(const TFolderHandle& folder, const QString& name, unsigned mode);
  ~TReplacingFile();  // removes the unfinished copy unless committed
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // 0 on success, else the system's error number.
  int OpenError() const { return openError_; }
  int Write(const char* data, qint64 size);
  int Commit();

private:
  int folder_;
  QByteArray name_, tempName_;
  int fd_ = -1;
  int openError_ = 0;
  bool committed_ = false;
};

// The system's text for an error number.
QString SystemErrorText(int error);
