// Clips in and the formats people post out, each against a peer in the same run:
//  1. A 1080p, 30 fps, 10 s MP4 (FFmpeg's testsrc2, made here) to a GIF 480 px wide at
//     15 fps: ours against FFmpeg's two-pass palettegen / paletteuse at the same size
//     and rate; time, and SSIM of each GIF against the source scaled the same way.
//  2. Peak memory reading a 60 s 1080p clip scaled to 480 px (in a child process),
//     against the pixels of the frames it keeps.
//  3. The GIF of 1 out as lossless WebP, APNG and MP4: ours (writing and the read-back
//     check) against img2webp, apngasm and FFmpeg on the same frames.
//
// Wall times suffer when the machine is shared; processor times (user and system, of
// this process or of the peer's) are printed beside them.
//
//   clip_bench [--runs N] [--keep DIR] [--skip-memory] [--skip-export]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "animation_export.h"
#include "bench_options.h"
#include "video_clip.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall and processor seconds of one run.
struct TTimes {
  std::vector<double> Wall, Cpu;
  template <typename Run>
  void Measure(int who, Run run) {
    const auto start = Clock::now();
    const double cpu = CpuSeconds(who);
    run();
    Wall.push_back(Seconds(start));
    Cpu.push_back(CpuSeconds(who) - cpu);
  }
};

// SSIM ("All") of a GIF against the reference clip, by FFmpeg's ssim filter.
double Ssim(const fs::path& gif, const fs::path& reference) {
  const std::string command = "ffmpeg -v info -i '" + gif.string() + "' -i '" + reference.string() +
                              "' -lavfi '[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]ssim' -f null - 2>&1 | "
                              "grep -o 'All:[0-9.]*' | tail -1 | cut -d: -f2";
  FILE* pipe = popen(command.c_str(), "r");
  double value = 0;
  if (!pipe || std::fscanf(pipe, "%lf", &value) != 1) value = 0;
  if (pipe) pclose(pipe);
  return value;
}

// Reads the clip in a child process; its peak resident memory (MiB) and the MiB of
// the frames it kept.
void MeasureRead(const fs::path& clip, double& peakMiB, double& keptMiB, double& seconds) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    TVideoImportOptions options;
    options.Width = 480;
    std::unique_ptr<TGifDocument> animation = ReadVideoClip(clip.string(), options);
    double kept = 0;
    for (int i = 0; i < animation->FrameItems().ItemCount(); ++i)
      kept += double(animation->FrameItems().FrameAt(i)->PixelDataSize());
    kept /= 1024.0 * 1024.0;
    if (write(pipeFds[1], &kept, sizeof kept) != sizeof kept) _exit(2);
    _exit(0);
  }
  close(pipeFds[1]);
  if (read(pipeFds[0], &keptMiB, sizeof keptMiB) != sizeof keptMiB) keptMiB = 0;
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  seconds = Seconds(start);
  peakMiB = double(usage.ru_maxrss) / 1024.0;
}
}  // namespace

int main(int argc, char** argv) {
  bool skipMemory = false, skipExport = false;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--skip-memory") == 0)
      skipMemory = true;
    else if (std::strcmp(argv[i], "--skip-export") == 0)
      skipExport = true;
    else
      rest.push_back(argv[i]);
  const TBenchOptions options = ReadBenchOptions(int(rest.size()), rest.data(), "clip_bench", 1);
  const fs::path dir = options.Folder;
  const int runs = options.Runs;

  // 1. Clip to GIF.
  const fs::path clip = dir / "hd10.mp4", reference = dir / "reference.mkv";
  Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10 -c:v libx264 -preset veryfast "
        "-pix_fmt yuv420p '" + clip.string() + "'");
  Shell("ffmpeg -v error -y -i '" + clip.string() + "' -vf 'fps=15,scale=480:-2:flags=lanczos' -c:v ffv1 '" +
        reference.string() + "'");
  const fs::path ours = dir / "ours.gif", theirs = dir / "ffmpeg.gif";
  TTimes our, their;
  for (int run = 0; run < runs; ++run) {
    our.Measure(RUSAGE_SELF, [&] {
      TVideoImportOptions choice;
      choice.FrameRate = 15;
      choice.Width = 480;
      ReadVideoClip(clip.string(), choice)->SaveToFile(ours.string());
    });
    their.Measure(RUSAGE_CHILDREN, [&] {
      Shell("ffmpeg -v error -y -i '" + clip.string() +
            "' -vf 'fps=15,scale=480:-2:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse' '" +
            theirs.string() + "'");
    });
  }
  const double ourSsim = Ssim(ours, reference), theirSsim = Ssim(theirs, reference);
  std::printf("clip to GIF (1080p 30 fps 10 s -> 480 px 15 fps)\n");
  std::printf("  ours   %7.2f s (cpu %6.2f s)  SSIM %.4f  %8.0f KiB\n", Median(our.Wall), Median(our.Cpu), ourSsim,
              double(fs::file_size(ours)) / 1024);
  std::printf("  ffmpeg %7.2f s (cpu %6.2f s)  SSIM %.4f  %8.0f KiB  (palettegen/paletteuse)\n", Median(their.Wall),
              Median(their.Cpu), theirSsim, double(fs::file_size(theirs)) / 1024);
  std::printf("  ours/ffmpeg: wall %.2f, cpu %.2f\n", Median(our.Wall) / Median(their.Wall),
              Median(our.Cpu) / Median(their.Cpu));
  std::fflush(stdout);

  // 2. Memory of a long clip.
  if (!skipMemory) {
    const fs::path longClip = dir / "hd60.mp4";
    Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 60 -c:v libx264 -preset ultrafast "
          "-pix_fmt yuv420p '" + longClip.string() + "'");
    double peak = 0, kept = 0, seconds = 0;
    MeasureRead(longClip, peak, kept, seconds);
    std::printf("60 s 1080p clip read at 480 px: %.1f s, peak %.0f MiB, frames kept %.0f MiB, peak/kept %.2f\n",
                seconds, peak, kept, peak / kept);
  }

  // 3. Exports of the GIF of 1, against the tools on the same frames.
  if (skipExport) return 0;
  TGifDocument animation;
  animation.LoadFromFile(ours.string());
  const fs::path frames = dir / "frames";
  fs::create_directories(frames);
  Shell("ffmpeg -v error -y -i '" + ours.string() + "' -fps_mode passthrough '" + (frames / "f%04d.png").string() + "'");
  // The peers' own settings: img2webp's lossless effort of 75, and H.264's constant
  // rate factor of 23 (our quality 57).
  TExportOptions webp, mp4;
  webp.Quality = 75;
  mp4.Quality = 57;
  struct TCase {
    const char* Name;
    const char* File;
    TExportOptions Options;
    std::string Peer;
  } const cases[] = {
      {"WebP lossless", "ours.webp", webp,
       "img2webp -lossless -d 67 '" + frames.string() + "'/f*.png -o '" + (dir / "peer.webp").string() + "' >/dev/null"},
      {"APNG", "ours.png", {},
       "apngasm '" + (dir / "peer.png").string() + "' '" + frames.string() + "'/f*.png 1 15 >/dev/null"},
      {"MP4", "ours.mp4", mp4,
       "ffmpeg -v error -y -i '" + ours.string() + "' -c:v libx264 -crf 23 -pix_fmt yuv420p '" +
           (dir / "peer.mp4").string() + "'"},
  };
  std::printf("GIF (%d frames of %d x %d) out\n", animation.FrameItems().ItemCount(), animation.Width(),
              animation.Height());
  for (const TCase& c : cases) {
    TTimes mine, peer;
    const fs::path out = dir / c.File;
    for (int run = 0; run < runs; ++run) {
      mine.Measure(RUSAGE_SELF, [&] { ExportAnimation(animation, out.string(), *ExportFormatForName(out.string()), c.Options); });
      peer.Measure(RUSAGE_CHILDREN, [&] { Shell(c.Peer); });
    }
    std::printf("  %-14s ours %6.2f s (cpu %6.2f, written and checked) %8.0f KiB   peer %6.2f s (cpu %6.2f)   "
                "ours/peer: wall %.2f, cpu %.2f\n",
                c.Name, Median(mine.Wall), Median(mine.Cpu), double(fs::file_size(out)) / 1024, Median(peer.Wall),
                Median(peer.Cpu), Median(mine.Wall) / Median(peer.Wall), Median(mine.Cpu) / Median(peer.Cpu));
    std::fflush(stdout);
  }
  if (!options.Kept) fs::remove_all(dir);
  return 0;
}
