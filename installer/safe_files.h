// File system steps that stay inside one folder: paths are walked component by
// component from an open folder, never through a symbolic link, and files are
// replaced by renaming a finished copy over them (TReplacingFile on the folder's
// handle: a link in the way is replaced, not written through, and a failed write
// leaves the old file).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "replacing_file.h"

// The components of a relative path that stays inside its folder ("a/./b" is a, b),
// or nothing when the path is empty, absolute, has a ".." component or holds a
// control character (a NUL would cut the name short where the system reads it).
std::optional<QStringList> ConfinedPath(const QString& path);
// The same for a name as the system will see it, byte for byte.
std::optional<QList<QByteArray>> ConfinedPath(const QByteArray& path);

// Whether text holds a control character (C0, DEL or C1).
bool HasControlCharacter(const QString& text);
// text with each control character shown as \xNN, for messages.
QString PrintableName(const QString& text);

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

  // The folder itself, following links in the path the user gave; with noLink set
  // the folder's own name must not be a link.
  static TFolderHandle Open(const QString& folder, int& error, bool noLink = false);
  // A sub-folder by name, never through a link; created first when create is set.
  TFolderHandle Sub(const QString& name, bool create, int& error) const;
  TFolderHandle Sub(const QByteArray& name, bool create, int& error) const;

private:
  int fd_ = -1;
};

// The whole of a regular file in folder, not through a link and at most maxSize
// bytes; error is the system's error number (EFBIG when larger).
QByteArray ReadFileIn(const TFolderHandle& folder, const QByteArray& name, qint64 maxSize, int& error);

// Removes everything inside folder, links themselves and never what they point to.
// False when something could not be removed.
bool RemoveFolderContents(const TFolderHandle& folder);

// The system's text for an error number.
QString SystemErrorText(int error);
