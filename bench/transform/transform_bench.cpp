// Timeline edits and whole-animation transforms on 1000 frames of 640 x 480.
// - Engine time of setting every delay, changing the speed, reversing, deleting half
//   and dropping every second frame (goal: each under 100 ms).
// - Read, resize to half, write, against `gifsicle --resize 320x240` on the same file
//   (goal: at most 1.00 of gifsicle's time); read, rotate or flip, write (goal: at most
//   0.50 of gifsicle's resize).
// Usage: transform_bench [--runs N] [--keep DIR]; prints medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "animation_transforms.h"
#include "bench_options.h"
#include "frame_range_edits.h"
#include "gif_document.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Four different screens of a desktop with a window moving over it (flat colours
// and a soft gradient, as screen recordings are), repeated by gifsicle to 1000 frames.
bool MakeAnimation(const fs::path& path) {
  const fs::path four = path.string() + ".four.gif";
  std::string make = "/usr/bin/convert -size 640x480 -delay 4";
  for (int i = 0; i < 4; ++i) {
    const std::string x = std::to_string(40 + 80 * i), right = std::to_string(300 + 80 * i);
    make += " \\( gradient:'#dde8f0'-'#607890' -fill '#f8f8f8' -draw 'rectangle " + x + ",100 " + right +
            ",380' -fill '#3050a0' -draw 'rectangle " + x + ",100 " + right + ",124' -fill black -draw 'text " +
            std::to_string(60 + 80 * i) + ",160 \"frame " + std::to_string(i) + "\"' \\)";
  }
  make += " -colors 256 -loop 0 '" + four.string() + "'";
  if (!Run(make)) return false;
  std::string join = "gifsicle --loopcount=forever";
  for (int i = 0; i < 250; ++i) join += " '" + four.string() + "'";
  return Run(join + " > '" + path.string() + "'");
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Median engine time of `edit` on a fresh copy of the document each run.
double EditTime(TGifDocument& original, int runs, const std::function<void(TGifDocument&)>& edit) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    TGifDocument copy;
    copy.Assign(&original);
    const auto start = Clock::now();
    edit(copy);
    times.push_back(Seconds(Clock::now() - start));
  }
  return Median(times);
}

struct TJobTime {
  double whole, transform;
};

// Median time of reading the file, transforming it and writing it (the whole job a
// gifsicle run does), and of the transform alone.
TJobTime WholeJob(const std::vector<uint8_t>& input, int runs, const fs::path& output,
                  const std::function<void(TGifDocument&)>& transform) {
  std::vector<double> times, transforms;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    TGifDocument document;
    TMemoryStream in(input);
    document.LoadFromStream(in);
    const auto loaded = Clock::now();
    transform(document);
    transforms.push_back(Seconds(Clock::now() - loaded));
    TMemoryStream out;
    document.SaveToStream(out);
    times.push_back(Seconds(Clock::now() - start));
    if (r == 0) std::ofstream(output, std::ios::binary).write(reinterpret_cast<const char*>(out.Bytes().data()),
                                                             std::streamsize(out.Bytes().size()));
  }
  return {Median(times), Median(transforms)};
}

double GifsicleTime(const fs::path& input, int runs, const fs::path& output) {
  std::vector<double> times;
  const std::string command = "gifsicle --resize 320x240 '" + input.string() + "' -o '" + output.string() + "'";
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    if (!Run(command)) {
      std::fprintf(stderr, "gifsicle failed: %s\n", command.c_str());
      std::exit(1);
    }
    times.push_back(Seconds(Clock::now() - start));
  }
  return Median(times);
}
}  // namespace

int main(int argc, char** argv) {
  const TBenchOptions options = ReadBenchOptions(argc, argv, "transform_bench", 3);
  const fs::path input = options.Folder / "long.gif";
  if (!MakeAnimation(input)) {
    std::fprintf(stderr, "could not make %s (ImageMagick and gifsicle are needed)\n", input.string().c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes = ReadFile(input);
  TGifDocument document;
  {
    TMemoryStream in(bytes);
    document.LoadFromStream(in);
  }
  std::printf("%d frames of %d x %d, %zu bytes, %d runs each\n\n", document.FrameItems().ItemCount(),
              document.Width(), document.Height(), bytes.size(), options.Runs);

  struct Edit {
    const char* name;
    std::function<void(TGifDocument&)> run;
  } edits[] = {
      {"set every delay", [](TGifDocument& d) { SetFrameDelays(d, {}, 7); }},
      {"speed 150 %", [](TGifDocument& d) { ChangeSpeed(d, {}, 150); }},
      {"total 12.34 s", [](TGifDocument& d) { SetTotalDuration(d, {}, 12340); }},
      {"reverse", [](TGifDocument& d) { ReverseFrameRange(d, {}); }},
      {"delete half", [](TGifDocument& d) { DeleteFrames(d, {0, d.FrameItems().ItemCount() / 2}); }},
      {"drop every 2nd", [](TGifDocument& d) { DropEveryNthFrame(d, {}, 2); }},
  };
  std::printf("%-18s %10s   (goal: under 100 ms)\n", "edit", "engine ms");
  for (const Edit& e : edits) std::printf("%-18s %10.1f\n", e.name, 1000 * EditTime(document, options.Runs, e.run));

  const double theirs = GifsicleTime(input, options.Runs, options.Folder / "gifsicle-half.gif");
  struct Whole {
    const char* name;
    double goal;
    std::function<void(TGifDocument&)> run;
  } wholes[] = {
      {"resize to half", 1.0, [](TGifDocument& d) { ResizeAnimation(d, 320, 240, TResizeFilter::Smooth); }},
      {"resize, nearest", 1.0, [](TGifDocument& d) { ResizeAnimation(d, 320, 240, TResizeFilter::Nearest); }},
      {"rotate 90", 0.5, [](TGifDocument& d) { RotateAnimation(d, 90); }},
      {"rotate 180", 0.5, [](TGifDocument& d) { RotateAnimation(d, 180); }},
      {"flip across", 0.5, [](TGifDocument& d) { FlipAnimation(d, TFlip::Horizontal); }},
      {"read and write", 0.5, [](TGifDocument&) {}},
  };
  std::printf("\nread + transform + write, against gifsicle --resize 320x240: %.2f s\n", theirs);
  std::printf("%-18s %8s %10s %6s %14s\n", "job", "ours s", "/gifsicle", "goal", "transform s");
  for (const Whole& w : wholes) {
    const TJobTime ours = WholeJob(bytes, options.Runs, options.Folder / (std::string(w.name) + ".gif"), w.run);
    std::printf("%-18s %8.2f %10.2f %6.2f %14.2f\n", w.name, ours.whole, ours.whole / theirs, w.goal, ours.transform);
  }
  if (!options.Kept) fs::remove_all(options.Folder);
  return 0;
}
