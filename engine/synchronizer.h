// How an asynchronous painter gets its steps run. The painter does no waiting of its
// own: after each step it asks its synchronizer to call it again when its next frame
// is due, and the synchronizer does so on the thread that made the painter (the
// user-interface thread: toolkit/ drives it from a timer there). The engine only
// knows this interface.
#pragma once

#include <cstdint>

class TGifPainter;

class TSynchronizer {
public:
  virtual ~TSynchronizer() = default;

  // Calls painter.Advance() once `delayMs` milliseconds have passed (0: as soon as the
  // thread is free; -1: not at all, the painter waits until it is stopped). Replaces
  // any earlier request of the same painter.
  virtual void Schedule(TGifPainter& painter, int64_t delayMs) = 0;
  // The painter has ended (and is about to be freed): forget its request.
  virtual void Cancel(TGifPainter& painter) = 0;
};
