// The frames of a screen recording, kept small while the recording runs.
//
// A picture equal to the one before is not kept: the frame before simply lasts
// longer, so an idle screen costs nothing. A changed picture keeps only the
// rectangle that changed, as the difference to the picture before (unchanged pixels
// inside the rectangle become zeros), compressed. Frames are played back in order,
// each giving the whole picture again.
//
// Pixels are 0x00RRGGBB values, rows top first. Times are microseconds since the
// recording began (pauses taken out) and only rise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gif_types.h"

class TRecordedFrames {
public:
  TRecordedFrames(int width, int height);
  ~TRecordedFrames();
  TRecordedFrames(const TRecordedFrames&) = delete;
  TRecordedFrames& operator=(const TRecordedFrames&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }

  // The picture taken at timeUs (stridePixels values from one row to the next).
  // Returns whether it became a new frame; an unchanged one is not kept.
  bool Offer(const uint32_t* pixels, size_t stridePixels, int64_t timeUs);
  // The recording ends: the last frame lasts until timeUs.
  void EndAt(int64_t timeUs);

  size_t FrameCount() const { return frames_.size(); }
  int64_t FrameStart(size_t index) const { return frames_[index].StartUs; }
  // Until the next frame, or until the end (the last picture's time before EndAt).
  int64_t FrameDuration(size_t index) const;
  int64_t EndTime() const;
  // The part of the picture this frame changed (the whole picture for the first).
  TRect ChangedRect(size_t index) const { return frames_[index].Changed; }
  // What the frames take: compressed bytes plus the bookkeeping of each frame.
  size_t StoredBytes() const;

  // Plays the frames in order: after each, the whole picture as it then is.
  using TFrameVisitor = std::function<void(size_t index, const std::vector<uint32_t>& picture, const TRect& changed)>;
  void Replay(const TFrameVisitor& visit) const;

private:
  struct TStoredFrame {
    int64_t StartUs;
    TRect Changed;
    std::vector<uint8_t> Packed;  // compressed XOR of the changed rectangle, 3 bytes a pixel
  };
  struct TCompressor;

  int width_, height_;
  std::vector<TStoredFrame> frames_;
  std::vector<uint32_t> last_;     // the last kept picture
  std::vector<uint8_t> row_;       // one row of the difference, on its way to compression
  std::unique_ptr<TCompressor> compressor_;
  int64_t lastTime_ = 0, endTime_ = -1;
};
