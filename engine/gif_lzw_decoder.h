// LZW decoding of a GIF image data stream, as published for GIF, reading the data
// sub-blocks one at a time and writing pixels straight into the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class TStream;

class TLZWDecoder {
public:
  // Code sizes above 11 would need codes wider than 12 bits.
  static constexpr int MaxInitialCodeSize = 11;

  using TWarn = std::function<void(const char* message)>;
  TLZWDecoder(TStream& stream, int initialCodeSize, TWarn warn);

  // Fills up to count pixels in stream order; returns how many were decoded before
  // the data ended (the end code, or no more data).
  size_t Decode(uint8_t* out, size_t count);
  // After the pixels: takes one more step (normally the end code) and skips
  // whatever is left of the data sub-blocks, so the next block is read from its start.
  void Finish();

private:
  int GetCode();
  bool LoadSubBlock();
  void ResetTables();
  void AddEntry();
  void SkipRemainingData();
  int Push(uint8_t value);

  TStream& stream_;
  TWarn warn_;
  int64_t streamSize_;

  int initialCodeSize_;
  int clearCode_, endCode_;
  int codeWidth_, nextCode_, codeLimit_;
  int firstCode_ = 0, oldCode_ = 0;

  // Bit input: unread bytes of the current sub-block (after what is left of the
  // previous one), with zero padding so a code can always be read as 3 bytes.
  uint8_t buffer_[8 + 255 + 4] = {};
  int lastByte_ = 0;   // bytes valid in buffer_
  int currentBit_ = 0; // read position in bits
  bool firstCall_ = true;
  bool noMoreData_ = false;
  bool zeroBlockSeen_ = false;
  bool ended_ = false;
  bool afterLastPixel_ = false;  // only the end code is left to read
  bool endReported_ = false;  // a premature end was already reported  // the end code or the end of the data was reached

  uint16_t prefix_[4096];
  uint8_t suffix_[4096];
  uint16_t length_[4096];    // string length of each code
  uint32_t start_[4096];     // where the code's string stands in the output
  bool positional_[4096];    // whether start_ can be copied from
  size_t lastStart_ = 0;     // where the previous code's output begins
  uint8_t stack_[8192];
  int stackTop_ = 0;
};
