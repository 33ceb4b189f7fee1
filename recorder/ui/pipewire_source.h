// A PipeWire video stream (the one a ScreenCast portal hands over) read as a frame
// source: its latest picture is what Grab gives. The size is the stream's first; a
// later picture of another size is cut or padded to it.
#pragma once

#include <memory>

#include "frame_source.h"

class TPipeWireSource : public TFrameSource {
public:
  // Takes the PipeWire remote's file descriptor over and connects to the node.
  // Throws ERecordError when the stream gives no picture within timeoutMs.
  TPipeWireSource(int remoteFd, uint32_t node, int timeoutMs = 10000);
  ~TPipeWireSource() override;

  int Width() const override;
  int Height() const override;
  const uint32_t* Grab() override;
  using TFrameSource::Grab;

  struct TState;

private:
  std::unique_ptr<TState> state_;
  std::vector<uint32_t> picture_;  // the latest picture, copied out of the stream's thread
};
