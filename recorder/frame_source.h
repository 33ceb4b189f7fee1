// Where a recording's pictures come from: a part of an X screen, or the stream the
// desktop hands over on Wayland.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TFrameSource {
public:
  virtual ~TFrameSource() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The picture as it is now: Width() * Height() values 0x00RRGGBB, rows top first,
  // in the source's own memory (no copy a frame), valid until the next Grab.
  // Throws ERecordError when no picture can be had any more.
  virtual const uint32_t* Grab() = 0;
  // The same, copied out.
  void Grab(std::vector<uint32_t>& pixels) {
    const uint32_t* picture = Grab();
    pixels.assign(picture, picture + size_t(Width()) * Height());
  }
};
