// Compressing a frame's pixels into GIF image data: a standard LZW encoder and a
// run-length encoder whose output any GIF decoder reads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gif_stream.h"

class TGifEncoder {
public:
  virtual ~TGifEncoder() = default;

  // Writes the code size byte, the data sub-blocks and the block terminator.
  void CompressFrame(TStream& stream, int bitsPerPixel, int colorLimit, const uint8_t* pixels,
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
  bool clearFlag_ = false;
  int bitsPerCode_ = 0, initialBitsPerCode_ = 0;
  int maxCode_ = 0;
  int clearCode_ = 0, endCode_ = 0, baseCode_ = 0;
};

// Open addressing table of (prefix code, pixel) -> code, 8009 slots.
class THashTable {
public:
  static constexpr int Size = 8009;
  static constexpr uint32_t Empty = 0xFFFFFFFF;
  THashTable() { Clear(); }
  void Clear();
  // The stored code of the key, or 0xFFFF.
  int LookupCode(uint32_t key) const;
  void Insert(uint32_t key, int code);

private:
  static int HashOf(uint32_t key) { return int(((key >> 4) ^ key) % Size); }
  static int NextProbe(int h) {
    int next = h == 0 ? -1 : h - (Size - h);
    return next < 0 ? next + Size : next;
  }
  std::vector<uint32_t> slots_;
};

class TLZWEncoder : public TGifEncoder {
protected:
  void EmitCode(int code) override;
  void EmitClear() override;
  void EncodePixels() override;

private:
  THashTable hashTable_;
  int prefixCode_ = 0;
  int nextFreeCode_ = 0;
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
