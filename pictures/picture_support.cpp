/*
 * Shared helpers for the picture readers and writers: size checks against TPictureLimits, a
 * bounds-checked reader of big- and little-endian fields over a byte span, palette depth choice,
 * conditional masks, and whole-file reading and writing. Every failure here is raised as
 * EPictureError with a PictureText kind and a detail string. TByteReader keeps only a span and a
 * position, so the bytes it reads, and any span Take returns, must outlive it.
 */
#include "picture_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "replacing_file.h"

void CheckPictureSize(int64_t width, int64_t height, const TPictureLimits& limits) {
  if (width <= 0 || height <= 0)
    throw EPictureError(PictureText::Damaged,
                        "size " + std::to_string(width) + " x " + std::to_string(height));
  // The product is only reached once both sides are within their own maxima, because || stops at
  // the first true operand.
  if (width > limits.MaxWidth || height > limits.MaxHeight ||
      uint64_t(width) * uint64_t(height) > limits.MaxPixels)
    throw EPictureError(PictureText::TooLarge,
                        std::to_string(width) + " x " + std::to_string(height) + " pixels");
}

void TByteReader::Need(uint64_t count) const {
  // Written as count > size - pos rather than pos + count > size, so a huge count cannot wrap
  // around; Seek and Need keep pos_ at most size, so the subtraction never goes below zero.
  if (count > data_.size() - pos_) throw EPictureError(PictureText::Damaged, "unexpected end of data");
}

void TByteReader::Seek(size_t pos) {
  if (pos > data_.size()) throw EPictureError(PictureText::Damaged, "unexpected end of data");
  pos_ = pos;
}

void TByteReader::Skip(uint64_t count) {
  Need(count);
  pos_ += size_t(count);
}

std::span<const uint8_t> TByteReader::Take(uint64_t count) {
  Need(count);
  auto part = data_.subspan(pos_, size_t(count));
  pos_ += size_t(count);
  return part;
}

uint8_t TByteReader::U8() {
  Need(1);
  return data_[pos_++];
}

uint16_t TByteReader::U16BE() {
  Need(2);
  uint16_t v = uint16_t((data_[pos_] << 8) | data_[pos_ + 1]);
  pos_ += 2;
  return v;
}

uint32_t TByteReader::U32BE() {
  // The high half is read in its own statement so it is certainly read first, since the operands
  // of | have no fixed order of evaluation.
  uint32_t hi = U16BE();
  return (hi << 16) | U16BE();
}

uint16_t TByteReader::U16LE() {
  Need(2);
  uint16_t v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

uint32_t TByteReader::U32LE() {
  // The low half is read first for the same ordering reason as in U32BE.
  uint32_t lo = U16LE();
  return lo | (uint32_t(U16LE()) << 16);
}

// For example, 3 entries give 4 and 17 give 8; counts above 256 still give 8.
int IndexedDepthFor(int entries) {
  if (entries <= 2) return 1;
  if (entries <= 16) return 4;
  return 8;
}

void SetMaskIfAny(TBitmap& bitmap, std::vector<uint8_t> mask) {
  if (std::any_of(mask.begin(), mask.end(), [](uint8_t m) { return m != 0; }))
    bitmap.SetMask(std::move(mask));
  else
    bitmap.ClearMask();
}

namespace {
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path, const TPictureLimits& limits) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) throw EPictureError(PictureText::CannotOpen, path + ": " + std::strerror(errno));
  if (std::fseek(file.get(), 0, SEEK_END) != 0)
    throw EPictureError(PictureText::CannotOpen, path + ": not a regular file");
  // After seeking to the end, the position is the file size; a failing seek or a negative position
  // is reported as not a regular file.
  long size = std::ftell(file.get());
  if (size < 0) throw EPictureError(PictureText::CannotOpen, path + ": not a regular file");
  // The size is checked before the buffer is allocated, so an oversized file never reserves its
  // memory.
  if (uint64_t(size) > limits.MaxFileBytes)
    throw EPictureError(PictureText::TooLarge, path + ": " + std::to_string(size) + " bytes");
  std::rewind(file.get());
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // An empty file skips fread and returns an empty vector.
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    throw EPictureError(PictureText::CannotOpen, path + ": read failed");
  return bytes;
}

void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  // Replaced only once the new picture is complete, never written over in place.
  TReplacingFile file(path);
  int error = file.Write(bytes.data(), bytes.size());
  // Commit only runs after a successful write; either error code goes to strerror.
  if (!error) error = file.Commit();
  if (error) throw EPictureError(PictureText::CannotWrite, path + ": " + std::strerror(error));
}
