// Cancel of the Magic optimize estimate: an animation of 1000 frames of 640 x 480
// (a shape moving over a gradient, every frame whole) is estimated on a worker thread
// as the dialog does it (a copy carrying the dialog's stop flag); the flag is raised
// at several moments of the run, and the time until the worker has ended is measured.
// The peer in the same run: gifsicle -O2 on the same file, stopped with SIGTERM at the
// same moments, timed until it has exited. The goal for ours is under 100 ms.
//
//   estimate_cancel_bench [--runs N] [--keep DIR] [--frames N] [--width W] [--height H]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_options.h"
#include "gif_document.h"
#include "gif_errors.h"
#include "gif_size_estimate.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::unique_ptr<TGifDocument> MakeAnimation(int frames, int width, int height) {
  auto document = std::make_unique<TGifDocument>();
  for (int i = 0; i < 256; ++i)
    document->ScreenColorMap().AppendColor(RGBToColor(uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) & 255)));
  document->SetWidth(width);
  document->SetHeight(height);
  for (int f = 0; f < frames; ++f) {
    auto frame = document->NewFrame();
    frame->SetFrameBounds(0, 0, width, height);
    uint8_t* pixels = frame->PixelData();
    const int cx = (f * 7) % width, cy = (f * 3) % height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool shape = std::abs(x - cx) < 40 && std::abs(y - cy) < 30;
        pixels[size_t(y) * width + x] = shape ? uint8_t(250) : uint8_t((x / 8 + y / 16) & 127);
      }
    document->AppendFrame(std::move(frame));
  }
  return document;
}

// Starts the estimate on a copy, raises the flag after `afterMs`, and returns the time
// (ms) from the flag to the worker's end; negative when it had ended before.
double CancelEstimate(TGifDocument& document, int afterMs) {
  auto copy = std::make_shared<TGifDocument>(document.Settings());
  copy->Assign(&document);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  copy->SetStopFlag(stop);
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    try {
      EstimateMagicOptimize(*copy, TEngineSettings{}, nullptr);
    } catch (const EAbort&) {
    }
    ended = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
  const bool endedBefore = ended;
  const Clock::time_point raised = Clock::now();
  *stop = true;
  worker.join();
  const double ms = Ms(Clock::now() - raised);
  return endedBefore ? -1 : ms;
}

// The same for gifsicle -O2 stopped with SIGTERM; negative when it could not run or
// had ended before.
double CancelGifsicle(const std::string& input, const std::string& output, int afterMs) {
  const char* argv[] = {"gifsicle", "-O2", "--no-warnings", input.c_str(), "-o", output.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/usr/bin/gifsicle", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
  int status;
  if (waitpid(pid, &status, WNOHANG) == pid) return -1;
  const Clock::time_point raised = Clock::now();
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  return Ms(Clock::now() - raised);
}

int IntOption(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}
}  // namespace

int main(int argc, char** argv) {
  const int frames = IntOption(argc, argv, "--frames", 1000);
  const int width = IntOption(argc, argv, "--width", 640);
  const int height = IntOption(argc, argv, "--height", 480);
  // ReadBenchOptions knows only its own two options.
  std::vector<char*> common{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if ((!std::strcmp(argv[i], "--frames") || !std::strcmp(argv[i], "--width") || !std::strcmp(argv[i], "--height")) &&
        i + 1 < argc) {
      ++i;
      continue;
    }
    common.push_back(argv[i]);
  }
  const TBenchOptions options = ReadBenchOptions(int(common.size()), common.data(), "estimate_cancel_bench", 1);

  const Clock::time_point made = Clock::now();
  auto document = MakeAnimation(frames, width, height);
  const std::string input = (options.Folder / "estimate.gif").string();
  document->SaveToFile(input);
  std::printf("%d frames of %d x %d made and written in %.0f ms (%.1f MB)\n", frames, width, height,
              Ms(Clock::now() - made), double(std::filesystem::file_size(input)) / 1e6);

  // Moments across the estimate's steps: writing the current file, reading it back,
  // optimizing, writing the copy.
  const int moments[] = {50, 500, 2000, 5000, 10000};
  std::printf("%-10s %14s %14s\n", "cancel at", "ours (ms)", "gifsicle (ms)");
  double worst = 0;
  for (int at : moments) {
    std::vector<double> ours, peer;
    for (int run = 0; run < options.Runs; ++run) {
      ours.push_back(CancelEstimate(*document, at));
      peer.push_back(CancelGifsicle(input, (options.Folder / "gifsicle.gif").string(), at));
    }
    const double oursMax = *std::max_element(ours.begin(), ours.end());
    const double peerMax = *std::max_element(peer.begin(), peer.end());
    worst = std::max(worst, oursMax);
    auto show = [](double v) {
      char text[32];
      if (v < 0)
        std::snprintf(text, sizeof text, "ended before");
      else
        std::snprintf(text, sizeof text, "%.1f", v);
      return std::string(text);
    };
    std::printf("%7d ms %14s %14s\n", at, show(oursMax).c_str(), show(peerMax).c_str());
  }
  std::printf("worst time from Cancel to control back: %.1f ms (goal under 100 ms)\n", worst);
  if (!options.Kept) std::filesystem::remove_all(options.Folder);
  return 0;
}
