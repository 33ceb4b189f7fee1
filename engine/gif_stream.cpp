/*
 * Implements the engine's byte streams: a growable in-memory buffer, a plain stdio file, a
 * read-only file behind its own 64 KiB buffer, and a writer that packs bytes into GIF data
 * sub-blocks for another stream. Failures are raised as EStreamError, and file errors carry the
 * file name and the C library's errno text. The sub-block writer passes each block to its target
 * once 255 data bytes collect. Errors from the last partial block are seen only if FlushBlock is
 * called before destruction.
 */
#include "gif_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "gif_errors.h"
#include "replacing_file.h"

// Reading at or past the end returns 0, which can happen after Seek has moved the position beyond
// the data.
size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= bytes_.size()) return 0;
  size_t n = std::min(count, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

// Writing past the end grows the vector, and resize zero-fills any gap left by an earlier Seek
// beyond the end.
void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
  std::memcpy(bytes_.data() + position_, buffer, count);
  position_ += count;
}

// Any non-negative target is accepted, even one past the end; only a negative target throws.
int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0
                 : origin == SeekOrigin::Current ? int64_t(position_)
                                                 : int64_t(bytes_.size());
  int64_t target = base + offset;
  if (target < 0) throw EStreamError("Stream seek before the start");
  position_ = size_t(target);
  return target;
}

namespace {
// Reads errno, so it must be built right after the failing call, before anything else can change
// errno.
std::string SystemError(const std::string& what, const std::string& name) {
  return what + " \"" + name + "\": " + std::strerror(errno);
}
}  // namespace

TFileStream::TFileStream(const std::string& fileName, Mode mode) : name_(fileName) {
  file_ = std::fopen(fileName.c_str(), mode == OpenRead ? "rb" : "wb");
  if (!file_)
    throw EStreamError(SystemError(mode == OpenRead ? "Cannot open file" : "Cannot create file",
                                   fileName));
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

size_t TFileStream::Read(void* buffer, size_t count) { return std::fread(buffer, 1, count, file_); }

void TFileStream::Write(const void* buffer, size_t count) {
  if (count && std::fwrite(buffer, 1, count, file_) != count)
    throw EStreamError(SystemError("Cannot write file", name_));
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  if (std::fseek(file_, long(offset), whence) != 0) throw EStreamError(SystemError("Cannot seek in file", name_));
  return std::ftell(file_);
}

int64_t TFileStream::Size() {
  long here = std::ftell(file_);
  std::fseek(file_, 0, SEEK_END);
  long size = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return size;
}

// Flush and close both run even if one fails, and file_ is cleared before throwing so the
// destructor does not close it a second time.
void TFileStream::Close() {
  if (!file_) return;
  bool failed = std::fflush(file_) != 0 || std::ferror(file_);
  failed = (std::fclose(file_) != 0) || failed;
  file_ = nullptr;
  if (failed) throw EStreamError(SystemError("Cannot write file", name_));
}

TFileReader::TFileReader(const std::string& fileName) : name_(fileName) {
  file_ = std::fopen(fileName.c_str(), "rb");
  if (!file_) throw EStreamError(SystemError("Cannot open file", fileName));
  // Our own buffer is the only one: reads larger than it go straight to the caller.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  // If seeking to the end fails or ftell returns -1, size_ stays 0; the rewind afterwards makes
  // reads start at offset 0.
  if (std::fseek(file_, 0, SEEK_END) == 0) {
    long size = std::ftell(file_);
    size_ = size > 0 ? size : 0;
  }
  std::fseek(file_, 0, SEEK_SET);
  buffer_.resize(size_t(1) << 16);
}

TFileReader::~TFileReader() { std::fclose(file_); }

// Moves bufferStart_ past the consumed buffer before refilling, so it stays the file offset of
// buffer_[0]; returns false at end of file or on error.
bool TFileReader::Fill() {
  bufferStart_ += int64_t(bufferLength_);
  bufferPos_ = 0;
  bufferLength_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  return bufferLength_ > 0;
}

size_t TFileReader::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (bufferPos_ == bufferLength_) {
      // Bypasses the buffer only when it is drained and the rest of the request is at least a full
      // buffer: a 100000-byte read goes straight to the caller, a 1000-byte read calls Fill.
      if (count - done >= buffer_.size()) {
        // A large read: no need to pass through the buffer.
        bufferStart_ += int64_t(bufferLength_);
        bufferLength_ = bufferPos_ = 0;
        size_t n = std::fread(out + done, 1, count - done, file_);
        bufferStart_ += int64_t(n);
        done += n;
        break;
      }
      if (!Fill()) break;
    }
    size_t n = std::min(count - done, bufferLength_ - bufferPos_);
    std::memcpy(out + done, buffer_.data() + bufferPos_, n);
    bufferPos_ += n;
    done += n;
  }
  return done;
}

void TFileReader::Write(const void*, size_t) {
  throw EStreamError("Cannot write file \"" + name_ + "\": opened for reading");
}

// Targets inside the buffered range, its end included, only move bufferPos_. Other targets seek
// the file and empty the buffer, so the next Read refills from there. End is measured from size_
// as taken at open.
int64_t TFileReader::Seek(int64_t offset, SeekOrigin origin) {
  int64_t here = bufferStart_ + int64_t(bufferPos_);
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? here : size_;
  int64_t target = base + offset;
  if (target < 0) throw EStreamError("Stream seek before the start");
  if (target >= bufferStart_ && target <= bufferStart_ + int64_t(bufferLength_)) {
    bufferPos_ = size_t(target - bufferStart_);
    return target;
  }
  if (std::fseek(file_, long(target), SEEK_SET) != 0)
    throw EStreamError(SystemError("Cannot seek in file", name_));
  bufferStart_ = target;
  bufferLength_ = bufferPos_ = 0;
  return target;
}

std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
  TFileStream file(fileName, TFileStream::OpenRead);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = file.Read(chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  return bytes;
}

// Commit is tried only after a successful write; a nonzero error number from either step becomes
// the thrown message.
void WriteFileReplacing(const std::string& fileName, std::span<const uint8_t> bytes) {
  TReplacingFile file(fileName);
  int error = file.Write(bytes.data(), bytes.size());
  if (!error) error = file.Commit();
  if (error) throw EStreamError("Cannot write file \"" + fileName + "\": " + std::strerror(error));
}

TGifWriter::~TGifWriter() {
  // A destructor must not throw; callers that need errors call FlushBlock first.
  try {
    FlushBlock();
  } catch (...) {
  }
}

// Sub-block output only moves forward, so reading, seeking and sizing all throw.
size_t TGifWriter::Read(void*, size_t) { throw EStreamError(GifText::InvalidStreamOperation); }
int64_t TGifWriter::Seek(int64_t, SeekOrigin) { throw EStreamError(GifText::InvalidStreamOperation); }
int64_t TGifWriter::Size() { throw EStreamError(GifText::InvalidStreamOperation); }

void TGifWriter::Write(const void* buffer, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) PutByte(p[i]);
}

// fill_ counts the length byte, so 1 means no data. For example, 10 data bytes give fill_ 11, a
// length byte of 10 and an 11-byte write. fill_ is reset before the write, so a throwing target
// does not get the block again from the destructor.
void TGifWriter::FlushBlock() {
  if (fill_ <= 1) return;
  buffer_[0] = uint8_t(fill_ - 1);
  unsigned n = fill_;
  fill_ = 1;
  target_.Write(buffer_, n);
}
