#include "gif_lzw_decoder.h"

#include <algorithm>
#include <cstring>

#include "gif_errors.h"
#include "gif_extension.h"
#include "gif_stream.h"

namespace {
constexpr int TableSize = 4096;

// Copies a string from earlier output. The source ends before the destination
// begins, so eight bytes at a time are safe while the room allows: what is written
// past the string is overwritten by the pixels that follow.
[[gnu::always_inline]] inline void CopyString(uint8_t* dst, const uint8_t* src, size_t length, size_t room) {
  if (length + 8 <= room) {
    for (size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
  } else {
    std::memcpy(dst, src, length);
  }
}
constexpr int NoData = -1;
constexpr int EndOfImage = -2;
}  // namespace

TLZWDecoder::TLZWDecoder(TStream& stream, int initialCodeSize, TWarn warn)
    : stream_(stream), warn_(std::move(warn)), streamSize_(stream.Size()),
      initialCodeSize_(initialCodeSize) {
  clearCode_ = 1 << initialCodeSize;
  endCode_ = clearCode_ + 1;
  // The single-pixel codes never change. Codes from the first free one up are read
  // only once AddEntry has written them (the decoder tells undefined codes by their
  // number), so the rest of the tables is left as it is: a file of a thousand small
  // frames would otherwise spend more time here than decoding.
  for (int i = 0; i < clearCode_; ++i) {
    prefix_[i] = 0;
    suffix_[i] = uint8_t(i);
    length_[i] = 1;
    positional_[i] = false;
  }
  for (int i = clearCode_; i < clearCode_ + 2; ++i) {
    prefix_[i] = 0;
    suffix_[i] = 0;
    length_[i] = 2;
    positional_[i] = false;
  }
  ResetTables();
}

// Codes at or above the next free code are not defined since the clear: they read
// as two zero pixels, so a damaged stream decodes the same way every time. They are
// recognised by their number, so a clear costs nothing.
void TLZWDecoder::ResetTables() {
  codeWidth_ = initialCodeSize_ + 1;
  codeLimit_ = 2 * clearCode_;
  nextCode_ = clearCode_ + 2;
  stackTop_ = 0;
}

// Appends the next data sub-block to the bit buffer; false when there is no more.
bool TLZWDecoder::LoadSubBlock() {
  // Keep the bytes not yet fully read at the front.
  int keepFrom = currentBit_ >> 3;
  int keep = lastByte_ - keepFrom;
  if (keep > 0) std::memmove(buffer_, buffer_ + keepFrom, size_t(keep));
  else keep = 0;
  currentBit_ &= 7;
  if (keepFrom > lastByte_) currentBit_ += (keepFrom - lastByte_) * 8;
  lastByte_ = keep;

  int size = stream_.ReadByte();
  if (size < 0) {
    // The file ends inside the image data, without the terminating zero block.
    if (!endReported_) warn_(GifText::PrematureEnd);
    endReported_ = true;
    noMoreData_ = true;
    size = 0;
  } else if (size == 0) {
    zeroBlockSeen_ = true;
    noMoreData_ = true;
  } else {
    int64_t left = streamSize_ - stream_.Position();
    if (size > left) {
      warn_(GifText::PrematureEnd);
      endReported_ = true;
      size = int(std::max<int64_t>(left, 0));
    }
    ReadExact(stream_, buffer_ + lastByte_, size_t(size));
  }
  lastByte_ += size;
  std::memset(buffer_ + lastByte_, 0, 4);
  return size > 0;
}

[[gnu::always_inline]] inline int TLZWDecoder::GetCode() {
  if (firstCall_) {
    firstCall_ = false;
    return clearCode_;
  }
  int lastBit = lastByte_ * 8;
  if (currentBit_ + codeWidth_ >= lastBit) {
    if (noMoreData_) {
      if (currentBit_ >= lastBit && !endReported_ && !afterLastPixel_) warn_(GifText::BitBufferUnderrun);
      return NoData;
    }
    // Sub-blocks may be as short as one byte: read on until the code is complete.
    do {
      LoadSubBlock();
      lastBit = lastByte_ * 8;
    } while (currentBit_ + codeWidth_ > lastBit && !noMoreData_);
    if (currentBit_ + codeWidth_ > lastBit) {
      if (!endReported_ && !afterLastPixel_) warn_(GifText::BitBufferUnderrun);
      return NoData;
    }
  }
  const uint8_t* p = buffer_ + (currentBit_ >> 3);
  uint32_t bits = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  int code = int((bits >> (currentBit_ & 7)) & ((1u << codeWidth_) - 1));
  currentBit_ += codeWidth_;
  return code;
}

void TLZWDecoder::SkipRemainingData() {
  if (zeroBlockSeen_) return;
  int size;
  uint8_t skip[256];
  while ((size = stream_.ReadByte()) > 0) {
    if (stream_.Read(skip, size_t(size)) != size_t(size)) break;
  }
  zeroBlockSeen_ = true;
  noMoreData_ = true;
}

[[gnu::always_inline]] inline void TLZWDecoder::AddEntry() {
  if (nextCode_ >= TableSize) return;
  prefix_[nextCode_] = uint16_t(oldCode_);
  suffix_[nextCode_] = uint8_t(firstCode_);
  int oldLength = oldCode_ < nextCode_ ? length_[oldCode_] : 2;
  length_[nextCode_] = uint16_t(std::min(oldLength + 1, 0xFFFF));
  // The new string is the previous code's output plus the first pixel of this one,
  // which stand together in the output: later uses copy them from there. That holds
  // only while the previous code's string cannot change before the next clear.
  start_[nextCode_] = uint32_t(lastStart_);
  positional_[nextCode_] = oldCode_ < nextCode_;
  ++nextCode_;
  if (nextCode_ == codeLimit_ && codeLimit_ < TableSize) {
    codeLimit_ *= 2;
    ++codeWidth_;
  }
}

int TLZWDecoder::Push(uint8_t value) {
  // No valid string is longer than the table; a longer one is a loop in the table.
  if (stackTop_ >= int(sizeof stack_)) RaiseEngineError(GifText::CircularDecoderEntry);
  stack_[stackTop_++] = value;
  return stackTop_;
}

size_t TLZWDecoder::Decode(uint8_t* out, size_t count) {
  size_t pos = 0;
  while (pos < count) {
    if (stackTop_ > 0) {
      size_t n = std::min(size_t(stackTop_), count - pos);
      for (size_t i = 0; i < n; ++i) out[pos++] = stack_[--stackTop_];
      continue;
    }
    if (ended_) break;
    int code = GetCode();
    if (code < 0) {
      ended_ = true;
      break;
    }
    if (code == clearCode_) {
      ResetTables();
      do code = GetCode();
      while (code == clearCode_);
      if (code < 0) {
        ended_ = true;
        break;
      }
      if (code == endCode_) {
        SkipRemainingData();
        ended_ = true;
        break;
      }
      // The first code after a clear is a pixel value as it stands.
      firstCode_ = oldCode_ = code;
      lastStart_ = pos;
      out[pos++] = uint8_t(code);
      continue;
    }
    if (code == endCode_) {
      SkipRemainingData();
      ended_ = true;
      break;
    }

    const int incoming = code;
    const size_t start = pos;
    const size_t room = count - pos;
    if (code < clearCode_) {
      firstCode_ = suffix_[code];
      out[pos++] = uint8_t(firstCode_);
      AddEntry();
      oldCode_ = incoming;
      lastStart_ = start;
      continue;
    }
    if (code < nextCode_ && positional_[code] && length_[code] <= room) {
      // A known string: copy it from where it was decoded before.
      CopyString(out + pos, out + start_[code], length_[code], count - pos);
      pos += length_[code];
      firstCode_ = out[start];
      AddEntry();
      oldCode_ = incoming;
      lastStart_ = start;
      continue;
    }
    if (code == nextCode_ && oldCode_ < nextCode_ && size_t(length_[oldCode_]) + 1 <= room &&
        pos - lastStart_ == length_[oldCode_]) {
      // The string being defined: the previous output and its own first pixel.
      CopyString(out + pos, out + lastStart_, length_[oldCode_], count - pos);
      pos += length_[oldCode_];
      out[pos++] = uint8_t(firstCode_);
      firstCode_ = out[start];
      AddEntry();
      oldCode_ = incoming;
      lastStart_ = start;
      continue;
    }

    // Careful path, for strings a damaged stream made: walk the table. The string
    // goes onto the stack in reverse.
    if (code >= nextCode_) {
      Push(uint8_t(firstCode_));
      code = oldCode_;
    }
    while (code >= clearCode_) {
      if (code >= nextCode_) {  // not defined since the clear
        Push(0);
        code = 0;
        break;
      }
      Push(suffix_[code]);
      if (prefix_[code] == code) RaiseEngineError(GifText::CircularDecoderEntry);
      code = prefix_[code];
    }
    firstCode_ = suffix_[code];
    Push(uint8_t(firstCode_));
    AddEntry();
    oldCode_ = incoming;
    lastStart_ = start;
  }
  return pos;
}

void TLZWDecoder::Finish() {
  // One more step after the last pixel: normally it reads the end code.
  if (!ended_ && stackTop_ == 0) {
    // Encoders may leave out the end code's high zero bits (a decoder fills them in):
    // with every pixel read, a code cut short here is that end code, no fault.
    afterLastPixel_ = true;
    uint8_t dropped[1];
    Decode(dropped, 1);
  }
  stackTop_ = 0;
  if (!noMoreData_) SkipRemainingData();
}
