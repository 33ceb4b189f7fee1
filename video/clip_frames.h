// The frames of a clip as they decode, in RGBA at the clip's size with their start
// times: what the exports read back to check themselves, and what tests compare.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TClipFrameReader {
public:
  explicit TClipFrameReader(const std::string& path);
  ~TClipFrameReader();
  TClipFrameReader(const TClipFrameReader&) = delete;
  TClipFrameReader& operator=(const TClipFrameReader&) = delete;

  // Decodes the next frame; false after the last.
  bool Next();
  double Time() const { return time_; }  // seconds from the clip's start
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Rows top first, four bytes a pixel, Width() * 4 bytes a row.
  const std::vector<uint8_t>& Rgba() const { return rgba_; }
  // The play count the file declares (0 for ever); -1 when it holds none.
  int Loop() const { return loop_; }

private:
  struct TState;
  std::unique_ptr<TState> state_;
  double time_ = 0;
  int width_ = 0, height_ = 0;
  int loop_ = -1;
  std::vector<uint8_t> rgba_;
};
