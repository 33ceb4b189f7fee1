// Compressing a frame's pixels into GIF image data: a standard LZW encoder and a
// run-length encoder whose output any GIF decoder reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif_stream.h"

// The highest byte of a block of pixels.
uint8_t HighestIn(const uint8_t* p, size_t n);

class TGifEncoder {
public:
  virtual ~TGifEncoder() = default;

  // Writes the code size byte, the data sub-blocks and the block terminator.
  virtual void CompressFrame(TStream& stream, int bitsPerPixel, int colorLimit, const uint8_t* pixels,
                             bool interlaced, int height, int width);

protected:
  virtual void EmitCode(int code);
  virtual void EmitClear() = 0;
  virtual void EncodePixels() = 0;

  // Calls visit(row pointer) for each row in encoding order (interlace passes).
  template <class Visit>
  void ForEachRow(Visit visit) const;
  void CheckRow(const uint8_t* row) const;

  int colorLimit_ = 0;
  int bitsPerPixel_ = 0;
  int width_ = 0, height_ = 0;
  bool interlaced_ = false;
  const uint8_t* pixels_ = nullptr;
  TGifWriter* writer_ = nullptr;
  uint32_t bucket_ = 0;
  int bucketBits_ = 0;
  uint64_t bitsWritten_ = 0;
  bool clearFlag_ = false;
  int bitsPerCode_ = 0, initialBitsPerCode_ = 0;
  int maxCode_ = 0;
  int clearCode_ = 0, endCode_ = 0, baseCode_ = 0;
};

// The string table of the LZW encoder: (prefix code << 8 | pixel) -> code. Open
// addressing with a multiplicative hash; clearing only bumps a generation number,
// so the frequent clears of a long frame cost nothing.
class THashTable {
public:
  static constexpr int Bits = 14;
  static constexpr int Size = 1 << Bits;
  static constexpr int NotFound = 0xFFFF;
  THashTable() : slots_(Size, 0), codes_(Size, 0) {}
  void Clear() {
    if (++generation_ == 4096) {
      std::fill(slots_.begin(), slots_.end(), 0);
      generation_ = 1;
    }
  }
  // The stored code of the key, or NotFound.
  int LookupCode(uint32_t key) const {
    for (uint32_t h = HashOf(key);; h = (h + 1) & (Size - 1)) {
      uint32_t slot = slots_[h];
      if ((slot >> 20) != generation_) return NotFound;
      if ((slot & 0xFFFFF) == key) return codes_[h];
    }
  }
  void Insert(uint32_t key, int code) {
    uint32_t h = HashOf(key);
    while ((slots_[h] >> 20) == generation_) h = (h + 1) & (Size - 1);
    slots_[h] = (generation_ << 20) | key;
    codes_[h] = uint16_t(code);
  }

private:
  static uint32_t HashOf(uint32_t key) { return (key * 2654435761u) >> (32 - Bits); }
  std::vector<uint32_t> slots_;  // generation << 20 | key; another generation is empty
  std::vector<uint16_t> codes_;
  uint32_t generation_ = 1;
};

// When the string table is full, the standard encoder clears it at once. Keeping the
// full table often compresses better (the strings it holds go on matching); a decoder
// simply stops adding strings until the next clear code, so either way every reader
// reads the result.
enum class TClearPolicy {
  WhenFull,      // clear as soon as the table is full
  WhenItStopsPaying,  // keep the full table; clear once the ratio since the last clear falls
  Never          // keep the full table to the end of the frame
};

class TLZWEncoder : public TGifEncoder {
public:
  TLZWEncoder() = default;
  // One policy only; by default a frame large enough to fill the table is encoded
  // with each policy and the shortest result is written (ties go to WhenFull).
  explicit TLZWEncoder(TClearPolicy policy) : fixedPolicy_(true), policy_(policy) {}
  void CompressFrame(TStream& stream, int bitsPerPixel, int colorLimit, const uint8_t* pixels,
                     bool interlaced, int height, int width) override;
  // Runs of one pixel value are matched through the table's strings of that value
  // without a hash lookup per pixel (the output is the same); off only to check that.
  void SetRunShortcut(bool on) { runShortcut_ = on; }

protected:
  void EmitCode(int code) override;
  void EmitClear() override;
  void EncodePixels() override;

private:
  // The pixel value whose run the code's string is, or -1.
  int RunValueOf(int code) const { return code < clearCode_ ? code : runValue_[code]; }
  int RunLengthOf(int code) const { return code < clearCode_ ? 1 : runLength_[code]; }
  void NoteNewCode(int prefix, int pixel, int code);

  bool fixedPolicy_ = false;
  TClearPolicy policy_ = TClearPolicy::WhenFull;
  THashTable hashTable_;
  int prefixCode_ = 0;
  int nextFreeCode_ = 0;
  bool runShortcut_ = true;
  int16_t runValue_[4096] = {};
  uint16_t runLength_[4096] = {};
  // runs_[v][i]: the code of v repeated i + 2 times, for as long as the table has them.
  std::vector<uint16_t> runs_[256];
};

class TRLEEncoder : public TGifEncoder {
protected:
  void EmitClear() override;
  void EncodePixels() override;

private:
  void EmitPlainCode(int code);
  void EmitRun(int n);
  void EmitRunAfterClear(int n);
  void EmitRunClearOrRepeat(int n);
  void EmitRunWithRepeats(int n);
  void RestoreClearAt();
  int TriangleCost(int n) const;

  int currentPixel_ = -1;
  int bumpAt_ = 0, initialBumpAt_ = 0;
  int clearAt_ = 0, initialClearAt_ = 0;
  int codesSinceClear_ = 0;
  int runCodeLimit_ = 0;
  int longestRunCode_ = 0;
  int runCodePixel_ = -1;
};

int IntegerSqrt(int x);
