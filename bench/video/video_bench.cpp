// AVI to animated GIF: our conversion (read, reduce every frame with Floyd-Steinberg,
// write the GIF) against
//   ffmpeg -i IN.avi -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" OUT.gif
// on one 300-frame 640 x 480 MJPEG video made here the same way every time (FFmpeg's
// testsrc2 pattern: moving shapes, gradients and text). Prints the median times, both
// output sizes, our figures over FFmpeg's, and the peak memory of each, beside what
// 300 true-colour frames would take.
//
//   video_bench [--runs N] [--keep DIR]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "avi_file.h"
#include "bench_options.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int Frames = 300, Width = 640, Height = 480;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Processor time (user and system) in seconds, of this process or of the children
// waited for: wall time suffers when the machine is shared, this much less.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory in MiB, of this process or of the children waited for.
double PeakMiB(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}
}  // namespace

int main(int argc, char** argv) {
  const TBenchOptions options = ReadBenchOptions(argc, argv, "video_bench", 3);
  const int runs = options.Runs;
  const fs::path dir = options.Folder;
  const fs::path video = dir / "in.avi";
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(Width) + "x" +
                           std::to_string(Height) + ":rate=25 -frames:v " + std::to_string(Frames) +
                           " -c:v mjpeg -q:v 3 '" + video.string() + "'";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", make.c_str());
    return 1;
  }

  const double baseMiB = PeakMiB(RUSAGE_SELF);
  const double cpuBefore = CpuSeconds(RUSAGE_SELF), childCpuBefore = CpuSeconds(RUSAGE_CHILDREN);
  std::vector<double> ours, theirs;
  const fs::path ourGif = dir / "ours.gif", theirGif = dir / "ffmpeg.gif";
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    ConvertAVIFile(video.string(), ourGif.string());
    ours.push_back(Seconds(start));
  }
  const double ourPeakMiB = PeakMiB(RUSAGE_SELF);
  const double ourCpu = (CpuSeconds(RUSAGE_SELF) - cpuBefore) / runs;
  const std::string convert = "ffmpeg -v error -y -i '" + video.string() +
                              "' -vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse' '" + theirGif.string() + "'";
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    if (std::system(convert.c_str()) != 0) {
      std::fprintf(stderr, "ffmpeg failed: %s\n", convert.c_str());
      return 1;
    }
    theirs.push_back(Seconds(start));
  }
  const double theirPeakMiB = PeakMiB(RUSAGE_CHILDREN);
  const double theirCpu = (CpuSeconds(RUSAGE_CHILDREN) - childCpuBefore) / runs;

  const double ourSeconds = Median(ours), theirSeconds = Median(theirs);
  const auto ourBytes = fs::file_size(ourGif), theirBytes = fs::file_size(theirGif);
  std::printf("%d frames %d x %d MJPEG AVI (%ju bytes), median of %d runs\n", Frames, Width, Height,
              uintmax_t(fs::file_size(video)), runs);
  std::printf("%-8s %9s %9s %12s %12s\n", "", "time s", "cpu s", "GIF bytes", "peak MiB");
  std::printf("%-8s %9.2f %9.2f %12ju %12.0f\n", "ours", ourSeconds, ourCpu, uintmax_t(ourBytes), ourPeakMiB);
  std::printf("%-8s %9.2f %9.2f %12ju %12.0f\n", "ffmpeg", theirSeconds, theirCpu, uintmax_t(theirBytes),
              theirPeakMiB);
  std::printf("ours over ffmpeg: time %.2f, cpu %.2f, size %.2f\n", ourSeconds / theirSeconds, ourCpu / theirCpu,
              double(ourBytes) / double(theirBytes));
  std::printf("memory: ours peaked at %.0f MiB (%.0f MiB before converting); the frames in true colour "
              "would take %.0f MiB\n",
              ourPeakMiB, baseMiB, double(Frames) * Width * Height * 3 / (1024.0 * 1024.0));
  if (!options.Kept) fs::remove_all(dir);
  return 0;
}
