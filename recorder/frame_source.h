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
  // The picture as it is now: Width() * Height() values 0x00RRGGBB, rows top first.
  // Throws ERecordError when no picture can be had any more.
  virtual void Grab(std::vector<uint32_t>& pixels) = 0;
};
