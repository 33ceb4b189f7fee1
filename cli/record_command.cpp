// record: records a part of the X screen into an animated GIF, for scripts. Ends
// after --duration seconds or at Ctrl+C; either way what was recorded is written.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "recorder_errors.h"
#include "recording_document.h"
#include "screen_recorder.h"
#include "x11_screen.h"

namespace {
// Set by the signal handler and polled by RunRecord's wait loop; the handler does nothing but this
// one atomic store.
std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted = true; }

// Requires exactly four integers: trailing text is caught by %c, which makes sscanf return 5 and
// the parse fail. "10,20,300,200" gives the rectangle from (10,20) to (310,220).
bool ParseRegion(const std::string& text, TRect& region) {
  int x, y, w, h;
  char end;
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &x, &y, &w, &h, &end) != 4) return false;
  region = {x, y, x + w, y + h};
  return true;
}

// errno catches out-of-range values, and the end pointer checks that something was read and
// nothing follows it.
bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end != text.c_str() && *end == 0;
}

// The document is written to out; when that fails (a full disk, a folder without
// write access), into the temporary folder, so the recording is not lost.
void WriteRecording(TGifDocument& document, const std::string& out) {
  // Even when the spare copy succeeds, an exception is still thrown, so the caller reports a
  // failure and the exit code shows it.
  try {
    document.SaveToFile(out);
    return;
  } catch (const std::exception& error) {
    const std::string failure = "cannot write " + out + ": " + error.what();
    std::error_code ignored;
    // The error code keeps a temporary-folder lookup failure from throwing here, and the process
    // id in the name keeps separate runs apart.
    const std::filesystem::path spare = std::filesystem::temp_directory_path(ignored) /
                                        ("reelcraft-recording-" + std::to_string(::getpid()) + ".gif");
    try {
      document.SaveToFile(spare.string());
    } catch (const std::exception&) {
      throw std::runtime_error(failure + "; the recording could not be kept anywhere else either");
    }
    throw std::runtime_error(failure + "; the recording was kept as " + spare.string());
  }
}

int RunRecord(const std::vector<std::string>& args) {
  if (args.size() < 2) return -1;
  const std::string out = args[1];
  TRect region;
  bool hasRegion = false, cursor = false;
  double fps = 10, seconds = 0;
  std::string display;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    const bool hasValue = i + 1 < args.size();
    if (option == "--region" && hasValue) {
      if (!ParseRegion(args[++i], region)) return -1;
      hasRegion = true;
    } else if (option == "--fps" && hasValue) {
      // The frame rate must be a whole number. Its range is checked after all options, so an
      // out-of-range rate gets its own error instead of -1.
      if (!ParseNumber(args[++i], fps) || fps != int(fps)) return -1;
    } else if (option == "--duration" && hasValue) {
      // More than a day is refused; without the option, seconds stays 0.
      if (!ParseNumber(args[++i], seconds) || seconds <= 0 || seconds > 24 * 3600) return -1;
    } else if (option == "--display" && hasValue) {
      display = args[++i];
    } else if (option == "--cursor") {
      cursor = true;
    } else {
      return -1;
    }
  }
  if (fps < 1 || fps > 60) throw ERecordError(RecordText::FrameRateRange);

  auto screen = std::make_unique<TX11Screen>(display);
  if (hasRegion) screen->SetRegion(region);
  screen->SetShowsCursor(cursor);
  // The duration is passed in microseconds: 2.5 s gives 2500000.
  TScreenRecorder recorder(std::move(screen), int(fps), int64_t(seconds * 1e6));
  std::atomic<bool> ended{false};
  // The wait loop below checks two flags every 20 ms: ended, set through OnEnded, and interrupted,
  // set by the signal handler.
  recorder.OnEnded = [&ended] { ended = true; };
  // The handlers are installed only while recording, so Ctrl+C ends the recording and still lets
  // the file be written; the default handlers are restored once the recorder has stopped.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  recorder.Start();
  while (!ended && !interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  recorder.Stop();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  // A recorder error still lets the frames gathered so far be written, and the exit code becomes
  // 2.
  const std::string error = recorder.Error();
  if (!error.empty()) std::fprintf(stderr, "warning: the recording ended early: %s\n", error.c_str());
  TRecordedFrames& frames = recorder.Frames();
  std::unique_ptr<TGifDocument> document = MakeRecordingDocument(frames);
  WriteRecording(*document, out);
  // EndTime is in microseconds and is printed as seconds.
  std::printf("%s: %zu frames from %lld pictures, %.2f s, %d x %d\n", out.c_str(), frames.FrameCount(),
              static_cast<long long>(recorder.Pictures()), double(frames.EndTime()) / 1e6, frames.Width(),
              frames.Height());
  return error.empty() ? 0 : 2;
}

const bool registered = RegisterCommand(
    {"record", "OUT.gif [--region X,Y,W,H] [--fps F] [--duration S] [--cursor] [--display NAME]  "
               "records the X screen (or a region of it) into an animation; Ctrl+C ends it",
     RunRecord});
}  // namespace
