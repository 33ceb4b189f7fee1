// OptimizeFrames (every step) plus saving, against `gifsicle -O2`, on two 200-frame
// animations made here the same way every time:
//   screen  480 x 320, mostly still user interface: a window sliding in, a cursor
//           moving, text being typed (written by our engine, every frame whole);
//   video   320 x 240 FFmpeg mandelbrot reduced to 256 colours by palettegen and
//           paletteuse, every frame whole (FFmpeg's own offsetting and transparency off).
// Prints the median time and output size of both, and our figures over gifsicle's.
//
//   optimize_bench [--runs N] [--keep DIR]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_options.h"
#include "gif_document.h"
#include "gif_optimizer.h"
#include "gif_stream.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// --- The screen recording -----------------------------------------------------------

const TRGB uiColors[] = {
    {236, 236, 236}, {255, 255, 255}, {40, 40, 40},   {0, 120, 215}, {200, 200, 200},
    {90, 90, 90},    {250, 250, 210}, {220, 50, 47},  {38, 139, 210}, {133, 153, 0},
    {0, 0, 0},       {180, 210, 240}, {245, 245, 245}, {120, 120, 120}, {255, 200, 0}, {60, 60, 70},
};

// Palette-index canvas, one byte per pixel; the indexes refer to uiColors, which
// MakeScreenRecording appends to the colour map in the same order.
struct Canvas {
  int width, height;
  std::vector<uint8_t> pixels;
  void Fill(int x0, int y0, int x1, int y1, uint8_t c) {
    // The rectangle is half-open, x0 to before x1 and y0 to before y1, and clipped to the canvas,
    // so shapes partly off screen, such as the sliding window, draw only their visible part.
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) pixels[size_t(y) * width + x] = c;
  }
  // A glyph-like mark: a few strokes picked by the character's code.
  void Glyph(int x, int y, unsigned code, uint8_t c) {
    for (int s = 0; s < 4; ++s) {
      // Each of the four strokes takes a different slice of the mixed code; bit 0 adds a 1 x 9
      // vertical bar at a column offset of 0 to 4, bit 1 a 6 x 1 bar at a row offset of 0 to 8.
      unsigned h = (code * 2654435761u) >> (s * 7);
      if (h & 1) Fill(x + int(h >> 3) % 5, y, x + int(h >> 3) % 5 + 1, y + 9, c);
      if (h & 2) Fill(x, y + int(h >> 5) % 9, x + 6, y + int(h >> 5) % 9 + 1, c);
    }
  }
  void Text(int x, int y, const char* text, int count, uint8_t c) {
    // Stops at count characters or at the string's end; the code mixes character and position, so
    // repeated letters draw differently.
    for (int i = 0; i < count && text[i]; ++i)
      if (text[i] != ' ') Glyph(x + i * 7, y, unsigned(text[i]) + unsigned(i) * 131, c);
  }
};

void DrawScreen(Canvas& c, int frame) {
  static const char* typed =
      "The quick brown fox jumps over the lazy dog while the optimizer watches every pixel "
      "that changes and every pixel that does not.";
  c.Fill(0, 0, c.width, c.height, 0);
  c.Fill(0, 0, c.width, 24, 3);                       // title bar
  c.Text(8, 8, "Reelcraft - recording.gif", 25, 1);
  c.Fill(0, 24, 110, c.height, 12);                   // side panel
  for (int i = 0; i < 14; ++i) c.Text(10, 36 + i * 18, "Folder item name", 8 + i % 7, 2);
  c.Fill(110, 24, 111, c.height, 4);
  c.Fill(120, 40, 470, 200, 1);                       // editor
  for (int line = 0; line < 6; ++line) c.Text(128, 48 + line * 14, "static text of the open document", 30, 5);
  // Characters typed so far, 46 per row; frame 100 shows 50, a full first row and 4 on the second.
  int shown = std::min(frame / 2, 120);               // typing, one key every second frame
  for (int i = 0, row = 0; i < shown; i += 46, ++row)
    c.Text(128, 140 + row * 14, typed + i, std::min(46, shown - i), 2);
  // The caret blinks in eight-frame periods: frames 0 to 7 on, 8 to 15 off.
  if ((frame / 8) % 2 == 0) c.Fill(128 + (shown % 46) * 7, 140 + (shown / 46) * 14, 129 + (shown % 46) * 7, 150, 2);
  // Frame 0 puts the window at x = 480, just past the right edge, so it is clipped away; from
  // frame 100 on it rests at 180.
  int wx = 480 - std::min(frame, 100) * 3;           // a window slides in, then stays
  c.Fill(wx, 215, wx + 220, 305, 15);
  c.Fill(wx + 2, 230, wx + 218, 303, 6);
  c.Text(wx + 8, 219, "Notification", 12, 1);
  c.Text(wx + 10, 240, "Optimizing...", 13, 2);
  // The progress bar grows 2 pixels a frame and restarts every 100 frames.
  c.Fill(wx + 10, 270, wx + 10 + (frame % 100) * 2, 280, 9);
  int cx = 200 + int(120 * std::sin(frame * 0.05)), cy = 150 + int(80 * std::cos(frame * 0.037));
  // Twelve rows widening by one pixel every second row form the pointer shape.
  for (int y = 0; y < 12; ++y) c.Fill(cx, cy + y, cx + 1 + y / 2, cy + y + 1, 10);  // cursor
}

std::vector<uint8_t> MakeScreenRecording() {
  TGifDocument document;
  // The colour map order must match uiColors, since canvas pixels are indexes into it.
  for (const TRGB& rgb : uiColors) document.ScreenColorMap().AppendColor(RGBToColor(rgb));
  Canvas canvas{480, 320, std::vector<uint8_t>(480 * 320)};
  for (int i = 0; i < 200; ++i) {
    DrawScreen(canvas, i);
    auto frame = document.NewFrame();
    // Every frame covers the whole screen, leaving all detection of change to the optimizer.
    frame->SetFrameBounds(0, 0, canvas.width, canvas.height);
    std::copy(canvas.pixels.begin(), canvas.pixels.end(), frame->PixelData());
    auto gce = std::make_unique<TGifGraphicControlExtension>(frame.get());
    gce->SetDelayHundredths(5);
    frame->FrameExtensions().AppendItem(std::move(gce));
    if (i == 0) frame->FrameExtensions().AppendItem(std::make_unique<TGifLoopExtension>(frame.get()));
    document.AppendFrame(std::move(frame));
  }
  TMemoryStream out;
  document.SaveToStream(out);
  return out.TakeBytes();
}

// --- Running things -----------------------------------------------------------------

std::vector<uint8_t> ReadFile(const fs::path& path) {
  TFileStream in(path.string(), TFileStream::OpenRead);
  std::vector<uint8_t> bytes(size_t(in.Size()));
  in.Read(bytes.data(), bytes.size());
  return bytes;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  TFileStream out(path.string(), TFileStream::Create);
  out.Write(bytes.data(), bytes.size());
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Needs at least one value; for an even count it takes the upper middle, for example index 2 of
  // 4.
  return v[v.size() / 2];
}

struct Result {
  // optimizeSeconds stays 0 for gifsicle, which is timed only as a whole.
  double seconds = 0, optimizeSeconds = 0;
  size_t bytes = 0;
};

// Load, optimize, save: the whole job gifsicle does too.
Result RunOurs(const std::vector<uint8_t>& input, int runs, const fs::path& output) {
  std::vector<double> whole, optimizeOnly;
  std::vector<uint8_t> result;
  for (int r = 0; r < runs; ++r) {
    auto start = Clock::now();
    TGifDocument document;
    TMemoryStream in(input);
    document.LoadFromStream(in);
    // The split point: whole counts load, optimize and save, while optimizeOnly counts optimize
    // and save, the opt+save column.
    auto loaded = Clock::now();
    OptimizeFrames(document, OptimizeAll, ReductionNone, 8, DitherNearest);
    TMemoryStream out;
    document.SaveToStream(out);
    auto end = Clock::now();
    whole.push_back(Seconds(end - start));
    optimizeOnly.push_back(Seconds(end - loaded));
    // Only the last run's output is kept; it is written to disk untimed after the loop.
    result = out.TakeBytes();
  }
  WriteFile(output, result);
  return {Median(whole), Median(optimizeOnly), result.size()};
}

Result RunGifsicle(const fs::path& input, int runs, const fs::path& output) {
  std::vector<double> times;
  // Paths are single-quoted for the shell; each run also pays process start-up, which counts as
  // part of gifsicle's time.
  std::string command = "gifsicle -O2 '" + input.string() + "' -o '" + output.string() + "'";
  for (int r = 0; r < runs; ++r) {
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "gifsicle failed: %s\n", command.c_str());
      // Any failure ends the program, as there is nothing to compare without gifsicle's output.
      std::exit(1);
    }
    times.push_back(Seconds(Clock::now() - start));
  }
  // The size comes from the file written by the last run.
  return {Median(times), 0, size_t(fs::file_size(output))};
}

}  // namespace

int main(int argc, char** argv) {
  const TBenchOptions options = ReadBenchOptions(argc, argv, "optimize_bench", 5);
  const int runs = options.Runs;
  const fs::path dir = options.Folder;

  WriteFile(dir / "screen.gif", MakeScreenRecording());
  // 8 seconds at 25 frames per second gives 200 frames; split feeds one copy to palettegen and the
  // other, with that palette, to paletteuse.
  std::string ffmpeg = "ffmpeg -v error -f lavfi -t 8 -i mandelbrot=size=320x240:rate=25 -filter_complex "
                       "'[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse' "
                       "-gifflags -offsetting-transdiff -y '" + (dir / "video.gif").string() + "'";
  if (std::system(ffmpeg.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg failed\n");
    return 1;
  }

  std::printf("%-8s %10s | %10s %9s %9s | %10s %9s | %6s %6s\n", "input", "bytes", "ours", "time s",
              "opt+save", "gifsicle", "time s", "size", "time");
  // Both inputs take the same path: read back from disk, our run, then gifsicle on the same file.
  for (const char* name : {"screen", "video"}) {
    fs::path input = dir / (std::string(name) + ".gif");
    std::vector<uint8_t> bytes = ReadFile(input);
    Result ours = RunOurs(bytes, runs, dir / (std::string(name) + ".ours.gif"));
    Result theirs = RunGifsicle(input, runs, dir / (std::string(name) + ".gifsicle.gif"));
    // The last two columns are ours over gifsicle: output bytes and whole-job median time.
    std::printf("%-8s %10zu | %10zu %9.3f %9.3f | %10zu %9.3f | %6.3f %6.2f\n", name, bytes.size(), ours.bytes,
                ours.seconds, ours.optimizeSeconds, theirs.bytes, theirs.seconds,
                double(ours.bytes) / double(theirs.bytes), ours.seconds / theirs.seconds);
  }
  std::printf("size and time: ours over gifsicle -O2 (goal: size at most 1.05, time at most 1.00)\n");
  // The folder and every file written into it are removed unless keeping was asked for.
  if (!options.Kept) fs::remove_all(dir);
  return 0;
}
