/*
 * Keeps a screen recording as a list of compressed XOR differences. Offer compares each picture
 * with last_ (the last kept picture) and finds the changed rectangle. It XORs that rectangle
 * against last_, updating last_ as it goes, and zstd-compresses the result, three bytes a pixel
 * and row by row, into a TStoredFrame. Replay walks the frames in order, decompressing each and
 * XORing it into a picture that starts at zero, which rebuilds every picture in turn. lastTime_
 * and endTime_ give the frame durations, and one pair of zstd contexts made in the constructor
 * serves every frame.
 */
#include "recorded_frames.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "recorder_errors.h"

// The fastest level: the differences of screen pictures are mostly zeros, and the
// recording must keep up with the frame rate on one core.
struct TRecordedFrames::TCompressor {
  ZSTD_CCtx* Compress = ZSTD_createCCtx();
  ZSTD_DCtx* Decompress = ZSTD_createDCtx();
  ~TCompressor() {
    ZSTD_freeCCtx(Compress);
    ZSTD_freeDCtx(Decompress);
  }
};

// The compressor is made before the size is checked. A zero or negative side raises ERecordError,
// and a context zstd could not create raises bad_alloc, so a constructed object always holds both
// contexts.
TRecordedFrames::TRecordedFrames(int width, int height)
    : width_(width), height_(height), compressor_(std::make_unique<TCompressor>()) {
  if (width <= 0 || height <= 0) throw ERecordError(RecordText::RegionEmpty);
  if (!compressor_->Compress || !compressor_->Decompress) throw std::bad_alloc();
}

TRecordedFrames::~TRecordedFrames() = default;

namespace {
// The rectangle where two pictures differ; empty when they are equal.
TRect ChangedBetween(const uint32_t* now, size_t stride, const std::vector<uint32_t>& before, int width,
                     int height) {
  const size_t rowBytes = size_t(width) * 4;
  // Rows are first compared whole with memcmp, so top becomes the first row that differs; when no
  // row differs, the default TRect is returned.
  int top = 0;
  while (top < height && std::memcmp(now + top * stride, before.data() + size_t(top) * width, rowBytes) == 0) ++top;
  if (top == height) return {};
  // The upward scan for bottom needs no bound check, because row top is known to differ and stops
  // it there at the latest.
  int bottom = height;
  while (std::memcmp(now + (bottom - 1) * stride, before.data() + size_t(bottom - 1) * width, rowBytes) == 0)
    --bottom;
  int left = width, right = 0;
  for (int y = top; y < bottom; ++y) {
    const uint32_t* a = now + y * stride;
    const uint32_t* b = before.data() + size_t(y) * width;
    // left only shrinks and right only grows: each row is scanned from the left just while x <
    // left and from the right just while r > right, so earlier rows cut the work. Differences at x
    // 3..5 in one row and 7..9 in another give left 3 and right 10, with right exclusive.
    int x = 0;
    while (x < left && a[x] == b[x]) ++x;
    left = std::min(left, x);
    int r = width;
    while (r > right && a[r - 1] == b[r - 1]) --r;
    right = std::max(right, r);
  }
  return {left, top, right, bottom};
}
}  // namespace

bool TRecordedFrames::Offer(const uint32_t* pixels, size_t stridePixels, int64_t timeUs) {
  TRect changed;
  if (frames_.empty()) {
    // The first picture is kept whole against an all-zero last_, so its XOR difference is the
    // picture itself.
    changed = {0, 0, width_, height_};
    last_.assign(size_t(width_) * height_, 0);
  } else {
    changed = ChangedBetween(pixels, stridePixels, last_, width_, height_);
    if (changed.Width() <= 0) {
      // An unchanged picture still moves lastTime_ forward, so EndTime before EndAt reaches the
      // latest picture and the next frame can never start earlier.
      lastTime_ = std::max(lastTime_, timeUs);
      return false;
    }
  }
  // The difference to the picture before, three bytes a pixel, compressed a row at
  // a time; the new picture becomes the last one on the way.
  TStoredFrame frame{std::max(timeUs, lastTime_), changed, {}};
  ZSTD_CCtx* compress = compressor_->Compress;
  // Only the session is reset, so each frame becomes a complete zstd frame of its own that Replay
  // can decompress alone; the level is set again each time.
  ZSTD_CCtx_reset(compress, ZSTD_reset_session_only);
  ZSTD_CCtx_setParameter(compress, ZSTD_c_compressionLevel, 1);
  row_.resize(size_t(changed.Width()) * 3);
  std::vector<uint8_t>& packed = frame.Packed;
  auto pump = [&](ZSTD_inBuffer& in, ZSTD_EndDirective directive) {
    for (;;) {
      // Before each call at least 4096 bytes are kept free, growing by 64 KiB or by half the
      // capacity, whichever is more. The vector is opened to its full capacity for zstd to write
      // into, then cut back to out.pos.
      if (packed.capacity() - packed.size() < 4096) packed.reserve(packed.capacity() + std::max<size_t>(65536, packed.capacity() / 2));
      const size_t used = packed.size();
      packed.resize(packed.capacity());
      ZSTD_outBuffer out{packed.data(), packed.size(), used};
      const size_t left = ZSTD_compressStream2(compress, &out, &in, directive);
      packed.resize(out.pos);
      if (ZSTD_isError(left)) throw ERecordError(RecordText::OutOfMemory);
      // With ZSTD_e_continue the call is done once the row is consumed; with ZSTD_e_end it is done
      // only when zstd reports nothing left to flush.
      if (directive == ZSTD_e_end ? left == 0 : in.pos == in.size) return;
    }
  };
  for (int y = changed.top; y < changed.bottom; ++y) {
    const uint32_t* row = pixels + y * stridePixels;
    uint32_t* kept = last_.data() + size_t(y) * width_;
    uint8_t* out = row_.data();
    for (int x = changed.left; x < changed.right; ++x) {
      // The top byte is dropped, so last_ holds 24-bit values and the difference goes out as R, G,
      // B bytes.
      const uint32_t value = row[x] & 0xFFFFFFu;
      const uint32_t difference = value ^ kept[x];
      kept[x] = value;
      *out++ = uint8_t(difference >> 16);
      *out++ = uint8_t(difference >> 8);
      *out++ = uint8_t(difference);
    }
    ZSTD_inBuffer in{row_.data(), row_.size(), 0};
    pump(in, ZSTD_e_continue);
  }
  ZSTD_inBuffer none{nullptr, 0, 0};
  pump(none, ZSTD_e_end);
  // Frames live as long as the recording, so the growth slack is handed back.
  packed.shrink_to_fit();
  frames_.push_back(std::move(frame));
  lastTime_ = frames_.back().StartUs;
  return true;
}

void TRecordedFrames::EndAt(int64_t timeUs) { endTime_ = std::max(timeUs, lastTime_); }

// endTime_ stays -1 until EndAt is called.
int64_t TRecordedFrames::EndTime() const { return endTime_ >= 0 ? endTime_ : lastTime_; }

int64_t TRecordedFrames::FrameDuration(size_t index) const {
  // Frames at 0 and 40000 with EndAt(100000) last 40000 and 60000; two frames with equal start
  // times give a duration of 0.
  const int64_t end = index + 1 < frames_.size() ? frames_[index + 1].StartUs : EndTime();
  return end - frames_[index].StartUs;
}

size_t TRecordedFrames::StoredBytes() const {
  size_t bytes = frames_.capacity() * sizeof(TStoredFrame);
  for (const TStoredFrame& frame : frames_) bytes += frame.Packed.capacity();
  return bytes;
}

void TRecordedFrames::Replay(const TFrameVisitor& visit) const {
  std::vector<uint32_t> picture(size_t(width_) * height_, 0);
  std::vector<uint8_t> difference;
  for (size_t i = 0; i < frames_.size(); ++i) {
    const TStoredFrame& frame = frames_[i];
    const TRect& r = frame.Changed;
    difference.resize(size_t(r.Width()) * r.Height() * 3);
    const size_t size = ZSTD_decompressDCtx(compressor_->Decompress, difference.data(), difference.size(),
                                            frame.Packed.data(), frame.Packed.size());
    // The decompressed size must fill the rectangle exactly, three bytes a pixel; any other size,
    // or a zstd error, raises logic_error.
    if (ZSTD_isError(size) || size != difference.size()) throw std::logic_error("recorded frame damaged");
    const uint8_t* in = difference.data();
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = picture.data() + size_t(y) * width_;
      for (int x = r.left; x < r.right; ++x, in += 3) row[x] ^= uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
    visit(i, picture, r);
  }
}
