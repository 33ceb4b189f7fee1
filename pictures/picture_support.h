// Small pieces the readers and writers share: bounded reading of outside bytes,
// whole-file input and output, and building palette bitmaps and masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bitmap.h"
#include "picture_errors.h"
#include "picture_limits.h"

// Reads fixed-size fields from a byte block; running past its end raises
// EPictureError (Damaged) instead of reading outside the block.
class TByteReader {
public:
  explicit TByteReader(std::span<const uint8_t> data) : data_(data) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  void Seek(size_t pos);
  void Skip(uint64_t count);
  std::span<const uint8_t> Take(uint64_t count);

  uint8_t U8();
  uint16_t U16BE();
  uint32_t U32BE();
  uint16_t U16LE();
  uint32_t U32LE();

private:
  void Need(uint64_t count) const;
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// The smallest bitmap depth (1, 4 or 8) whose indexes reach `entries` colours.
int IndexedDepthFor(int entries);

// Sets the mask only when at least one pixel is transparent, so that a picture
// with an alpha channel but no see-through pixel arrives without one.
void SetMaskIfAny(TBitmap& bitmap, std::vector<uint8_t> mask);

std::vector<uint8_t> ReadWholeFile(const std::string& path, const TPictureLimits& limits);
// Writes a user's file through the engine's replace-on-success path; raises
// EPictureError (CannotWrite) naming the file.
void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);
