// How a painter thread gets work done on the user-interface thread. The engine only
// knows this interface; the studio implements it with a blocking queued call into its
// event loop.
#pragma once

#include <functional>

class TSynchronizer {
public:
  virtual ~TSynchronizer() = default;

  // Runs the call on the user-interface thread and returns once it has run. An
  // exception thrown by the call is thrown here again. Called on the user-interface
  // thread itself, it runs the call at once.
  // A painter thread's last call ends its painter; the user-interface thread may
  // then destroy documents at once, but the synchronizer must outlive the threads:
  // keep one for the life of the program.
  virtual void Synchronize(const std::function<void()>& call) = 0;

  // Called on the user-interface thread while it waits for painters: runs the calls
  // that are waiting for it and returns without waiting for more. Returns false when
  // the user interface is quitting, so that nobody will run further calls.
  virtual bool ProcessPendingMessages() = 0;
};

// Runs every call inline on the calling thread: for tools and tests without an event
// loop. Asynchronous painters then paint on their own thread, so nothing else may
// touch the document or the target while they play.
class TDirectSynchronizer : public TSynchronizer {
public:
  void Synchronize(const std::function<void()>& call) override { call(); }
  bool ProcessPendingMessages() override { return true; }
};

// The synchronizer documents use until they are given another one.
TSynchronizer& DirectSynchronizer();
