// Byte streams the engine reads from and writes to: an in-memory stream and a file
// stream, plus the sub-block writer that cuts compressed data into 255-byte blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

enum class SeekOrigin { Begin, Current, End };

class TStream {
public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Size() = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, SeekOrigin::Begin); }
  // One byte, or -1 at the end of the data.
  int ReadByte() {
    uint8_t b;
    return Read(&b, 1) == 1 ? b : -1;
  }
  void WriteByte(uint8_t b) { Write(&b, 1); }
  void WriteWord(uint16_t w) {
    uint8_t b[2] = {uint8_t(w & 0xFF), uint8_t(w >> 8)};
    Write(b, 2);
  }
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  TMemoryStream(const uint8_t* data, size_t size) : bytes_(data, data + size) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return int64_t(bytes_.size()); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> TakeBytes() { position_ = 0; return std::move(bytes_); }
  void Clear() { bytes_.clear(); position_ = 0; }

private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

// A file opened for reading (others may read too) or created/emptied for writing.
class TFileStream : public TStream {
public:
  enum Mode { OpenRead, Create };
  TFileStream(const std::string& fileName, Mode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;
  // Flushes and reports a failed write as an error.
  void Close();

private:
  std::FILE* file_ = nullptr;
  std::string name_;
};

// A file read through a buffer of its own, for reading a document straight from the
// disk: only the buffer is held, never the whole file. Writing is not supported.
class TFileReader : public TStream {
public:
  explicit TFileReader(const std::string& fileName);
  ~TFileReader() override;
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return size_; }

private:
  bool Fill();

  std::FILE* file_ = nullptr;
  std::string name_;
  int64_t size_ = 0;
  std::vector<uint8_t> buffer_;
  int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  size_t bufferLength_ = 0;  // valid bytes in buffer_
  size_t bufferPos_ = 0;     // read position inside buffer_
};

// Reads a whole file into memory; errors name the file.
std::vector<uint8_t> ReadWholeFile(const std::string& fileName);
// Writes bytes into a fresh file beside the target and renames it over the target
// once complete (TReplacingFile), so the old file stays intact until then: every
// file the program writes for the user goes through here. Raises EStreamError.
void WriteFileReplacing(const std::string& fileName, std::span<const uint8_t> bytes);

// Output for compressed pixel data: collects bytes into data sub-blocks of up to
// 255 bytes, each written with its length byte in one write. Reading and seeking
// are not supported.
class TGifWriter : public TStream {
public:
  explicit TGifWriter(TStream& target) : target_(target) {}
  ~TGifWriter() override;  // writes what is left as a last sub-block
  TGifWriter(const TGifWriter&) = delete;
  TGifWriter& operator=(const TGifWriter&) = delete;

  size_t Read(void*, size_t) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t, SeekOrigin) override;
  int64_t Size() override;

  void PutByte(uint8_t b) {
    buffer_[fill_++] = b;
    if (fill_ == 256) FlushBlock();
  }
  void FlushBlock();

private:
  TStream& target_;
  uint8_t buffer_[256];  // byte 0 holds the sub-block length
  unsigned fill_ = 1;
};
