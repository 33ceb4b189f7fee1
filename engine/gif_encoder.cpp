#include "gif_encoder.h"

#include <bit>
#include <cstring>

#include "gif_errors.h"

// The inner loop has a fixed count, which the compiler turns into vector
// instructions: a huge mostly-empty frame is checked at memory speed.
uint8_t HighestIn(const uint8_t* p, size_t n) {
  constexpr size_t Block = 256;
  uint8_t highest = 0;
  size_t i = 0;
  for (; i + Block <= n; i += Block) {
    uint8_t block = 0;
    for (size_t j = 0; j < Block; ++j) block = std::max(block, p[i + j]);
    highest = std::max(highest, block);
  }
  for (; i < n; ++i) highest = std::max(highest, p[i]);
  return highest;
}

namespace {
// How many of the first `limit` bytes at p equal v, compared eight at a time.
int RunOf(const uint8_t* p, int limit, uint8_t v) {
  const uint64_t pattern = 0x0101010101010101ull * v;
  int n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; n + 8 <= limit; n += 8) {
      uint64_t word;
      std::memcpy(&word, p + n, 8);
      // The lowest differing byte is the first pixel that is not v.
      if (const uint64_t differs = word ^ pattern) return n + std::countr_zero(differs) / 8;
    }
  }
  while (n < limit && p[n] == v) ++n;
  return n;
}
}  // namespace

// Base encoder

void TGifEncoder::CompressFrame(TStream& stream, int bitsPerPixel, int colorLimit,
                                const uint8_t* pixels, bool interlaced, int height, int width) {
  if (bitsPerPixel < 2) bitsPerPixel = 2;  // GIF's smallest code size
  stream.WriteByte(uint8_t(bitsPerPixel));
  bitsPerPixel_ = bitsPerPixel;
  colorLimit_ = colorLimit;
  pixels_ = pixels;
  interlaced_ = interlaced;
  width_ = width;
  height_ = height;
  initialBitsPerCode_ = bitsPerCode_ = bitsPerPixel + 1;
  maxCode_ = (1 << bitsPerCode_) - 1;
  clearCode_ = 1 << bitsPerPixel;
  endCode_ = clearCode_ + 1;
  baseCode_ = clearCode_ + 2;
  bucket_ = 0;
  bucketBits_ = 0;
  bitsWritten_ = 0;
  {
    TGifWriter writer(stream);
    writer_ = &writer;
    if (pixels && width > 0 && height > 0) EncodePixels();
    EmitCode(endCode_);
    writer.FlushBlock();
    writer_ = nullptr;
  }
  stream.WriteByte(0);
}

void TGifEncoder::EmitCode(int code) {
  if (code == endCode_) {
    // Decoders fill a stream that ends early with zero bits, and the end code's high
    // bits are zeros once the codes have widened: the bytes that would hold only those
    // zeros are left out (the earlier codes' bits all stay).
    const uint64_t bits = uint64_t(bucket_) | uint64_t(code) << bucketBits_;
    bitsWritten_ += unsigned(bitsPerCode_);
    for (int n = (std::bit_width(bits) + 7) / 8, i = 0; i < n; ++i) writer_->PutByte(uint8_t(bits >> (8 * i)));
    bucket_ = 0;
    bucketBits_ = 0;
    return;
  }
  bucket_ |= uint32_t(code) << bucketBits_;
  bucketBits_ += bitsPerCode_;
  bitsWritten_ += unsigned(bitsPerCode_);
  while (bucketBits_ >= 8) {
    writer_->PutByte(uint8_t(bucket_));
    bucket_ >>= 8;
    bucketBits_ -= 8;
  }
}

template <class Visit>
void TGifEncoder::ForEachRow(Visit visit) const {
  if (!interlaced_) {
    for (int y = 0; y < height_; ++y) visit(pixels_ + size_t(y) * width_);
    return;
  }
  static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height_; y += step[pass]) visit(pixels_ + size_t(y) * width_);
}

void TGifEncoder::CheckRow(const uint8_t* row) const {
  if (colorLimit_ >= 256) return;
  if (HighestIn(row, size_t(width_)) >= colorLimit_) RaiseEngineError(GifText::ColorNotInTable);
}

// LZW

void TLZWEncoder::CompressFrame(TStream& stream, int bitsPerPixel, int colorLimit, const uint8_t* pixels,
                                bool interlaced, int height, int width) {
  const bool any = pixels && width > 0 && height > 0;
  if (any && colorLimit <= (1 << bitsPerPixel)) {
    // The code size only has to reach the highest index the frame shows: a smaller
    // one gives shorter codes for the same strings. (A pixel at or above the colour
    // limit still fails below, on its row.) Under a limit below 256 the whole frame
    // is read, and a frame found inside it needs no check row by row in each trial.
    uint8_t highest = 0;
    const size_t count = size_t(width) * size_t(height);
    const uint8_t enough = colorLimit < 256 ? 0xFF : 0x80;
    constexpr size_t Chunk = 1 << 16;
    for (size_t i = 0; i < count && highest < enough; i += Chunk)
      highest = std::max(highest, HighestIn(pixels + i, std::min(Chunk, count - i)));
    int needed = 1;
    while (needed < 8 && (1 << needed) <= highest) ++needed;
    if (highest < colorLimit) {
      bitsPerPixel = std::min(bitsPerPixel, needed);
      colorLimit = 256;
    }
  }
  // Each code adds one string, and a code stands for one pixel at least: a frame of
  // fewer pixels than the table has room for never fills it.
  const bool fills = any && int64_t(width) * height > 4096 - (1 << std::max(bitsPerPixel, 2)) - 2;
  if (fixedPolicy_ || !fills) {
    TGifEncoder::CompressFrame(stream, bitsPerPixel, colorLimit, pixels, interlaced, height, width);
    return;
  }
  TMemoryStream best;
  for (TClearPolicy policy : {TClearPolicy::WhenFull, TClearPolicy::WhenItStopsPaying, TClearPolicy::Never}) {
    policy_ = policy;
    TMemoryStream trial;
    TGifEncoder::CompressFrame(trial, bitsPerPixel, colorLimit, pixels, interlaced, height, width);
    if (best.Size() == 0 || trial.Size() < best.Size()) best = std::move(trial);
  }
  stream.Write(best.Bytes().data(), best.Bytes().size());
}

void TLZWEncoder::EmitCode(int code) {
  TGifEncoder::EmitCode(code);
  if (clearFlag_) {
    bitsPerCode_ = initialBitsPerCode_;
    maxCode_ = (1 << bitsPerCode_) - 1;
    clearFlag_ = false;
  } else if (nextFreeCode_ > maxCode_) {
    ++bitsPerCode_;
    // Codes never grow past 12 bits.
    maxCode_ = bitsPerCode_ == 12 ? 4096 : (1 << bitsPerCode_) - 1;
  }
}

void TLZWEncoder::EmitClear() {
  clearFlag_ = true;
  EmitCode(clearCode_);
  hashTable_.Clear();
  nextFreeCode_ = baseCode_;
  for (auto& run : runs_) run.clear();
}

// A new string is a run of v exactly when it extends the longest run of v the table
// holds: a run is only added once the one a pixel shorter has matched.
void TLZWEncoder::NoteNewCode(int prefix, int pixel, int code) {
  if (RunValueOf(prefix) == pixel) {
    runValue_[code] = int16_t(pixel);
    runLength_[code] = uint16_t(RunLengthOf(prefix) + 1);
    runs_[pixel].push_back(uint16_t(code));
  } else {
    runValue_[code] = -1;
  }
}

void TLZWEncoder::EncodePixels() {
  // WhenItStopsPaying looks every CheckGap codes at the pixels per output bit since
  // the last clear, and clears when that has fallen since the previous look.
  constexpr int CheckGap = 2048;
  int untilCheck = CheckGap;
  uint64_t pixelsAtClear = 0, bitsAtClear = 0, pixelsDone = 0;
  double bestRatio = 0;
  const int lastCode = policy_ == TClearPolicy::WhenFull ? 4094 : 4095;
  EmitClear();
  bool first = true;
  ForEachRow([&](const uint8_t* row) {
    CheckRow(row);
    int x = 0;
    if (first) {
      prefixCode_ = row[0];
      x = 1;
      first = false;
    }
    int prefix = prefixCode_;
    for (; x < width_; ++x) {
      const int p = row[x];
      if (runShortcut_ && RunValueOf(prefix) == p) {
        // The prefix is a run of p: every longer run the table holds matches as far
        // as the pixels go on being p, and the lookups would find exactly those.
        const int length = RunLengthOf(prefix);
        const int longest = int(runs_[p].size()) + 1;
        if (length < longest) {
          const int limit = std::min(longest - length, width_ - x);
          const int n = 1 + RunOf(row + x + 1, limit - 1, uint8_t(p));
          prefix = runs_[p][size_t(length + n - 2)];
          x += n - 1;
          continue;
        }
      }
      const uint32_t key = (uint32_t(prefix) << 8) | uint32_t(p);
      const int code = hashTable_.LookupCode(key);
      if (code != THashTable::NotFound) {
        prefix = code;
        continue;
      }
      EmitCode(prefix);
      prefix = p;
      if (nextFreeCode_ <= lastCode) {
        hashTable_.Insert(key, nextFreeCode_);
        NoteNewCode(int(key >> 8), int(key & 0xFF), nextFreeCode_);
        ++nextFreeCode_;
      } else if (policy_ == TClearPolicy::WhenFull) {
        EmitClear();
      } else if (policy_ == TClearPolicy::WhenItStopsPaying) {
        // x is the pixel the new prefix starts at: everything before it is coded.
        if (--untilCheck == 0) {
          untilCheck = CheckGap;
          const uint64_t pixels = pixelsDone + uint64_t(x) - pixelsAtClear;
          const double ratio = double(pixels) / double(bitsWritten_ - bitsAtClear);
          if (ratio >= bestRatio) {
            bestRatio = ratio;
          } else {
            EmitClear();
            pixelsAtClear = pixelsDone + uint64_t(x);
            bitsAtClear = bitsWritten_;
            bestRatio = 0;
          }
        }
      }
    }
    pixelsDone += uint64_t(width_);
    prefixCode_ = prefix;
  });
  EmitCode(prefixCode_);
}

// Run-length

int IntegerSqrt(int x) {
  if (x < 2) return x;
  int r = 1;
  for (int v = x; v >= 4; v >>= 2) r <<= 1;
  for (;;) {
    int next = (r + x / r) / 2;
    if (next == r || next == r + 1) return r;
    r = next;
  }
}

int TRLEEncoder::TriangleCost(int n) const {
  long long limit = runCodeLimit_;
  long long block = limit * (limit + 1) / 2;
  long long cost = (n / block) * limit;
  long long m = n % block;
  if (m > 0) {
    long long k = IntegerSqrt(int(m));
    while (k > 0 && k * (k + 1) >= 2 * m) --k;
    while (k * (k + 1) < 2 * m) ++k;
    cost += k;
  }
  return int(cost);
}

void TRLEEncoder::EmitClear() {
  bumpAt_ = initialBumpAt_;
  clearAt_ = initialClearAt_;
  codesSinceClear_ = 0;
  longestRunCode_ = 0;
  clearFlag_ = true;
  EmitCode(clearCode_);
  bitsPerCode_ = initialBitsPerCode_;
}

void TRLEEncoder::EmitPlainCode(int code) {
  clearFlag_ = false;
  EmitCode(code);
  ++codesSinceClear_;
  if (codesSinceClear_ == bumpAt_) {
    bumpAt_ += 1 << bitsPerCode_;
    ++bitsPerCode_;
  }
  if (codesSinceClear_ >= clearAt_) EmitClear();
}

void TRLEEncoder::RestoreClearAt() {
  clearAt_ = initialClearAt_;
  if (codesSinceClear_ >= clearAt_) EmitClear();
}

void TRLEEncoder::EmitRun(int n) {
  if (n <= 0) return;
  if (n == 1)
    EmitPlainCode(currentPixel_);
  else if (clearFlag_)
    EmitRunAfterClear(n);
  else if (longestRunCode_ > 1 && runCodePixel_ == currentPixel_)
    EmitRunWithRepeats(n);
  else
    EmitRunClearOrRepeat(n);
}

void TRLEEncoder::EmitRunAfterClear(int n) {
  clearAt_ = runCodeLimit_;
  runCodePixel_ = currentPixel_;
  int k = 1;
  while (n > 0) {
    if (k == 1) {
      longestRunCode_ = 1;
      EmitPlainCode(currentPixel_);
      n -= 1;
    } else if (n >= k) {
      longestRunCode_ = k;
      EmitPlainCode(baseCode_ + k - 2);
      n -= k;
    } else {
      ++longestRunCode_;
      EmitPlainCode(n == 1 ? currentPixel_ : baseCode_ + n - 2);
      break;
    }
    k = clearFlag_ ? 1 : k + 1;
  }
  RestoreClearAt();
}

void TRLEEncoder::EmitRunClearOrRepeat(int n) {
  if (TriangleCost(n) + 1 < n) {
    EmitClear();
    EmitRunAfterClear(n);
  } else {
    for (int i = 0; i < n; ++i) EmitPlainCode(currentPixel_);
  }
}

void TRLEEncoder::EmitRunWithRepeats(int n) {
  int r = longestRunCode_;
  int repeats = n / r, rest = n % r, extra = rest > 0 ? 1 : 0;
  if (codesSinceClear_ + repeats + extra > runCodeLimit_) {
    repeats = runCodeLimit_ - codesSinceClear_;
    rest = n - r * repeats;
    extra = 1 + TriangleCost(rest);
  }
  if (TriangleCost(n) + 1 < repeats + extra) {
    EmitClear();
    EmitRunAfterClear(n);
    return;
  }
  clearAt_ = runCodeLimit_;
  for (int i = 0; i < repeats; ++i) EmitPlainCode(baseCode_ + r - 2);
  if (rest > 0) {
    if (clearFlag_)
      EmitRunAfterClear(rest);
    else if (rest == 1)
      EmitPlainCode(currentPixel_);
    else
      EmitPlainCode(baseCode_ + rest - 2);
  }
  RestoreClearAt();
}

void TRLEEncoder::EncodePixels() {
  initialBumpAt_ = clearCode_ - 1;
  initialClearAt_ = bitsPerPixel_ > 3 ? clearCode_ - 2 : 9;
  runCodeLimit_ = 4095 - baseCode_;
  EmitClear();
  currentPixel_ = -1;
  int run = 0;
  ForEachRow([&](const uint8_t* row) {
    CheckRow(row);
    for (int x = 0; x < width_; ++x) {
      int p = row[x];
      if (p == currentPixel_) {
        ++run;
        continue;
      }
      if (run > 0) EmitRun(run);
      currentPixel_ = p;
      run = 1;
    }
  });
  EmitRun(run);
}
