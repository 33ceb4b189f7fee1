// Reducing a 1920 x 1080 photo-like picture to 256 colours with Floyd-Steinberg,
// by the octree quantizer and by the best-quality method (median cut refined by
// k-means, exact nearest colours), against ImageMagick's convert and libimagequant
// on the same picture in the same run.
//
//   quantize_bench                       Google Benchmark runs, then the comparison
//   QUANTIZE_PICTURE=photo.jpg quantize_bench   the same on a picture of your own (a
//                                               binary PPM, or any file convert reads)
//   quantize_bench --benchmark_filter=NONE       the comparison only
//   QUANTIZE_SIZE=480x270 quantize_bench        the made picture at another size
//
// The comparison prints the best of a few runs of each tool, the ratio to ours and
// the PSNR of each result against the picture. convert is timed as a whole command
// (reading and writing a PPM included); a plain PPM-to-PPM convert is timed too, so
// its own share is visible.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "color_quantizer.h"
#include "color_reduction.h"
#include "variance_quantizer.h"

#if REELCRAFT_HAVE_IMAGEQUANT
#include <libimagequant.h>
#endif

namespace {

// The made picture's size: 1920 x 1080, or QUANTIZE_SIZE=WIDTHxHEIGHT (480x270 shows the
// small-picture case, where fixed costs weigh most).
struct TPictureSize {
  // Defaults to 1920 x 1080; QUANTIZE_SIZE replaces both only when it parses as two numbers from 1
  // to 20000, so "480" or "0x270" keep the default.
  int width = 1920, height = 1080;
  TPictureSize() {
    const char* text = std::getenv("QUANTIZE_SIZE");
    int w = 0, h = 0;
    if (text && std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 20000 && h <= 20000) {
      width = w;
      height = h;
    }
  }
};
// Read once before main; kWidth and kHeight copy it and are defined after it, so they see the
// parsed size.
const TPictureSize kSize;
const int kWidth = kSize.width, kHeight = kSize.height;
constexpr const char* kConvert = "/usr/bin/convert";  // ImageMagick 6 itself

// ---- the picture ----

uint32_t Hash(int x, int y, uint32_t seed) {
  // Mixes the coordinates and seed into a repeatable value, so the picture is the same on every
  // run.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Smooth value noise in 0..1 over a lattice of the given cell size.
double ValueNoise(double x, double y, double cell, uint32_t seed) {
  x /= cell;
  y /= cell;
  const int ix = int(std::floor(x)), iy = int(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  // Smoothstep weights f * f * (3 - 2f) flatten the blend at lattice points; f = 0.25 gives
  // 0.15625, f = 0.5 gives 0.5.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  // Lattice values use 16 bits of the hash, scaled to 0..1.
  auto v = [&](int dx, int dy) { return double(Hash(ix + dx, iy + dy, seed) & 0xFFFF) / 65535.0; };
  // Bilinear blend: across x along the top and bottom lattice rows, then down y between them.
  const double top = v(0, 0) + (v(1, 0) - v(0, 0)) * sx, bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

double Fractal(double x, double y, uint32_t seed) {
  double sum = 0, amplitude = 0.5, cell = 400;
  // Six octaves halve the cell from 400 to 12.5 pixels and the weight from 0.5 to 1/64; the
  // weights sum to 63/64, so the result stays within 0..1.
  for (int octave = 0; octave < 6; ++octave, amplitude *= 0.5, cell *= 0.5)
    sum += amplitude * ValueNoise(x, y, cell, seed + uint32_t(octave));
  return sum;
}

// Clamps to 0..255 before rounding, so out-of-range channels saturate rather than wrap.
uint8_t Byte(double v) { return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

// A sky gradient, textured hills, a few lit objects with soft shading and sensor
// grain: smooth areas, edges and many colours, as in a photograph.
TBitmap PhotoLike() {
  TBitmap picture(kWidth, kHeight, 24);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < kWidth; ++x, row += 3) {
      const double fy = double(y) / kHeight, fx = double(x) / kWidth;
      const double texture = Fractal(x, y, 7);
      // The horizon depends on x only: 0.45 plus 0.48 times the noise's offset from 0.5, so
      // between about 0.21 and 0.68 of the height.
      const double horizon = 0.45 + 0.12 * (Fractal(x, 0, 3) - 0.5) * 4;
      double r, g, b;
      // Rows above the horizon are sky, gaining red and green further down; below it, a second
      // noise at 1.7 times the frequency textures the hills.
      if (fy < horizon) {
        r = 90 + 120 * fy + 25 * texture;
        g = 140 + 90 * fy + 20 * texture;
        b = 230 - 40 * fy + 10 * texture;
      } else {
        const double t = Fractal(x * 1.7, y * 1.7, 11);
        r = 60 + 90 * t + 40 * texture * (1 - fy);
        g = 90 + 100 * t * (1.2 - fy);
        b = 30 + 50 * t;
      }
      const double objects[][6] = {{0.25, 0.6, 0.12, 220, 60, 40}, {0.7, 0.55, 0.09, 240, 210, 80},
                                   {0.5, 0.8, 0.07, 70, 90, 200}, {0.85, 0.3, 0.05, 250, 250, 245}};
      for (const auto& o : objects) {
        // dx is stretched by 16/9 so the objects are round on a 16:9 picture; where objects
        // overlap, the later one's colour replaces the earlier one's.
        const double dx = (fx - o[0]) * 16.0 / 9.0, dy = fy - o[1], d2 = dx * dx + dy * dy;
        if (d2 < o[2] * o[2]) {
          // Before the tilt term, shade runs from 0.45 at the rim to 1.0 at the centre; the tilt
          // brightens the side where dx + dy is negative.
          const double shade = 0.45 + 0.55 * (1 - std::sqrt(d2) / o[2]) * (1 - 0.8 * (dx + dy));
          r = o[3] * shade + 15 * texture;
          g = o[4] * shade + 15 * texture;
          b = o[5] * shade + 15 * texture;
        }
      }
      // Sensor noise is independent per channel.
      auto grain = [&](uint32_t seed) { return (double(Hash(x, y, seed) & 0xFFF) / 4095.0 - 0.5) * 12; };
      row[0] = Byte(r + grain(101));
      row[1] = Byte(g + grain(102));
      row[2] = Byte(b + grain(103));
    }
  }
  return picture;
}

// ---- PPM in and out ----

void WritePpm(const TBitmap& picture, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  // A P6 header, then raw rows of width x 3 bytes, in the order PhotoLike fills them: red, green,
  // blue.
  out << "P6\n" << picture.Width() << ' ' << picture.Height() << "\n255\n";
  for (int y = 0; y < picture.Height(); ++y)
    out.write(reinterpret_cast<const char*>(picture.ScanLine(y)), std::streamsize(picture.Width()) * 3);
  if (!out) throw std::runtime_error("cannot write " + path);
}

TBitmap ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Returns the next header token, skipping whitespace and whole lines that start with '#'.
  auto next = [&]() {
    std::string token;
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
    in >> token;
    return token;
  };
  if (next() != "P6") throw std::runtime_error(path + ": not a binary PPM");
  const int width = std::stoi(next()), height = std::stoi(next()), maxValue = std::stoi(next());
  if (maxValue != 255 || width <= 0 || height <= 0 || width > 20000 || height > 20000)
    throw std::runtime_error(path + ": unsupported PPM");
  // Consumes the single whitespace byte after the maximum value, where the binary pixel data
  // begins.
  in.get();
  TBitmap picture(width, height, 24);
  for (int y = 0; y < height; ++y) in.read(reinterpret_cast<char*>(picture.ScanLine(y)), std::streamsize(width) * 3);
  // Checked once after all rows: a short file leaves the stream failed, and this throws.
  if (!in) throw std::runtime_error(path + ": truncated");
  return picture;
}

bool IsPlainPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic, width, height, maxValue;
  in >> magic >> width >> height >> maxValue;
  // Only the magic and the maximum value are checked; anything else, including a P6 with another
  // maximum, is converted first.
  return magic == "P6" && maxValue == "255";
}

// Any other picture goes through convert to an 8-bit PPM first (not timed).
TBitmap ReadPicture(const std::string& path) {
  if (IsPlainPpm(path)) return ReadPpm(path);
  // The process id in the name keeps runs started at the same time from sharing one temporary
  // file.
  const auto ppm = std::filesystem::temp_directory_path() / ("quantize_bench_in_" + std::to_string(::getpid()) + ".ppm");
  std::string quoted = "'";
  // Each single quote becomes '\'' so the path stays one shell word inside the surrounding quotes.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  // -alpha off -depth 8 make convert write an 8-bit PPM that ReadPpm accepts.
  const std::string command = std::string(kConvert) + " " + quoted + " -alpha off -depth 8 '" + ppm.string() + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("convert cannot read " + path);
  TBitmap picture = ReadPpm(ppm.string());
  std::filesystem::remove(ppm);
  return picture;
}

const TBitmap& Picture() {
  // Made or read on the first call and kept for the whole process; an unset or empty
  // QUANTIZE_PICTURE selects the made picture.
  static const TBitmap picture = [] {
    const char* path = std::getenv("QUANTIZE_PICTURE");
    return path && *path ? ReadPicture(path) : PhotoLike();
  }();
  return picture;
}

// ---- measuring ----

double Psnr(const TBitmap& a, const TBitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const TRGB p = a.ColorAt(x, y), q = b.ColorAt(x, y);
      const double dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b;
      sum += dr * dr + dg * dg + db * db;
    }
  // Mean squared error over all three channels; identical pictures give 99 dB in place of
  // infinity, and an MSE of 65.025, for example, gives 10 * log10(1000) = 30 dB.
  const double mse = sum / (3.0 * a.Width() * a.Height());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Returns the fastest of runs timings; with runs = 0 it returns 1e30.
double BestSeconds(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

TBitmap Reduce() { return ReduceBitmapColors(Picture(), ReductionOptimized, DitherFloydSteinberg, TPalette{}, 8); }
TBitmap ReduceBest() {
  return ReduceBitmapColors(Picture(), ReductionBestQuality, DitherFloydSteinberg, TPalette{}, 8);
}

#if REELCRAFT_HAVE_IMAGEQUANT
// libimagequant with its defaults (speed 4) and full dithering; the RGBA copy of the
// picture is made outside the timing.
struct TImageQuant {
  std::vector<uint8_t> rgba;
  // The RGBA copy with opaque alpha is built once here, so Run times only libimagequant's own
  // work.
  TImageQuant() {
    const TBitmap& p = Picture();
    rgba.reserve(size_t(p.Width()) * p.Height() * 4);
    for (int y = 0; y < p.Height(); ++y)
      for (int x = 0; x < p.Width(); ++x) {
        const TRGB c = p.ColorAt(x, y);
        rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
      }
  }
  TBitmap Run() const {
    const TBitmap& p = Picture();
    // Attributes, image and result are created and destroyed on every call, so each run starts
    // from nothing.
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, 256);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), p.Width(), p.Height(), 0);
    liq_result* result = nullptr;
    if (liq_image_quantize(image, attr, &result) != LIQ_OK) throw std::runtime_error("libimagequant failed");
    // Dithering is set on the result after quantizing and takes effect in the remap below.
    liq_set_dithering_level(result, 1.0f);
    TBitmap out(p.Width(), p.Height(), 8);
    // Writes one palette index per pixel straight into the 8-bit bitmap; the palette is then
    // copied into that bitmap.
    liq_write_remapped_image(result, image, out.Pixels().data(), out.Pixels().size());
    const liq_palette* palette = liq_get_palette(result);
    TPalette colors;
    for (unsigned i = 0; i < palette->count; ++i)
      colors.push_back(TRGB{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    out.SetPalette(colors);
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    return out;
  }
};
#endif

// ---- Google Benchmark cases ----

void BM_OctreeFloydSteinberg(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Reduce());
  // Counts pixels per iteration as items, so the report shows pixels per second.
  state.SetItemsProcessed(state.iterations() * int64_t(Picture().Width()) * Picture().Height());
}
BENCHMARK(BM_OctreeFloydSteinberg)->Unit(benchmark::kMillisecond);

void BM_BestQualityFloydSteinberg(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReduceBest());
  state.SetItemsProcessed(state.iterations() * int64_t(Picture().Width()) * Picture().Height());
}
BENCHMARK(BM_BestQualityFloydSteinberg)->Unit(benchmark::kMillisecond);

// Palette building alone, without remapping or dithering, to set beside the full reductions above.
void BM_BestQualityPaletteOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MakeBestQualityPalette(Picture(), 256));
}
BENCHMARK(BM_BestQualityPaletteOnly)->Unit(benchmark::kMillisecond);

void BM_OctreePaletteOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MakeOptimizedPalette(Picture(), 256, 8, false));
}
BENCHMARK(BM_OctreePaletteOnly)->Unit(benchmark::kMillisecond);

void BM_FloydSteinbergOnly(benchmark::State& state) {
  // The palette is made once outside the loop, so only the Floyd-Steinberg remap onto it is timed.
  const TPalette palette = MakeOptimizedPalette(Picture(), 256, 8, false);
  for (auto _ : state)
    benchmark::DoNotOptimize(ReduceBitmapColors(Picture(), ReductionPalette, DitherFloydSteinberg, palette, 8));
}
BENCHMARK(BM_FloydSteinbergOnly)->Unit(benchmark::kMillisecond);

#if REELCRAFT_HAVE_IMAGEQUANT
void BM_LibImageQuant(benchmark::State& state) {
  // Static so the RGBA copy is made once, outside any timing.
  static const TImageQuant quant;
  for (auto _ : state) benchmark::DoNotOptimize(quant.Run());
}
BENCHMARK(BM_LibImageQuant)->Unit(benchmark::kMillisecond);
#endif

// ---- the comparison ----

int RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

void Compare() {
  const TBitmap& picture = Picture();
  const int runs = 3;
  std::printf("\nPicture %d x %d, %s; best of %d runs\n", picture.Width(), picture.Height(),
              std::getenv("QUANTIZE_PICTURE") ? std::getenv("QUANTIZE_PICTURE") : "generated", runs);
  std::printf("%-44s %10s %8s %9s\n", "", "ms", "ratio", "PSNR dB");

  TBitmap ours;
  // Best quality is timed first; it is the base that every later ratio divides by.
  const double oursSeconds = BestSeconds(runs, [&] { ours = ReduceBest(); });
  std::printf("%-44s %10.1f %8s %9.2f\n", "best quality + Floyd-Steinberg (ours)", oursSeconds * 1e3, "1.00",
              Psnr(picture, ours));
  TBitmap octree;
  const double octreeSeconds = BestSeconds(runs, [&] { octree = Reduce(); });
  std::printf("%-44s %10.1f %8.2f %9.2f\n", "octree + Floyd-Steinberg (ours)", octreeSeconds * 1e3,
              octreeSeconds / oursSeconds, Psnr(picture, octree));

  const auto dir = std::filesystem::temp_directory_path() / ("quantize_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.ppm").string(), out = (dir / "out.ppm").string();
  WritePpm(picture, in);
  if (std::filesystem::exists(kConvert)) {
    // -dither must come before -colors: after it ImageMagick 6 uses Riemersma.
    const std::string reduce =
        std::string(kConvert) + " '" + in + "' -dither FloydSteinberg -colors 256 '" + out + "'";
    const std::string copy = std::string(kConvert) + " '" + in + "' '" + out + "'";
    // A plain PPM-to-PPM convert separates start-up and file handling from the reduction itself.
    const double ioSeconds = BestSeconds(runs, [&] { RunCommand(copy); });
    const double magickSeconds = BestSeconds(runs, [&] {
      // Only the reduction must succeed; a failure throws, and main reports it.
      if (RunCommand(reduce) != 0) throw std::runtime_error("convert failed");
    });
    // Reads the output of the last reduction run for the PSNR.
    const TBitmap magick = ReadPpm(out);
    std::printf("%-44s %10.1f %8.2f %9.2f\n", "ImageMagick convert -dither FS -colors 256", magickSeconds * 1e3,
                magickSeconds / oursSeconds, Psnr(picture, magick));
    std::printf("%-44s %10.1f %8.2f %9s\n", "  of which PPM in and out (plain convert)", ioSeconds * 1e3,
                ioSeconds / oursSeconds, "");
    std::printf("%-44s %10.1f %8.2f %9s\n", "  ImageMagick net of PPM in and out", (magickSeconds - ioSeconds) * 1e3,
                (magickSeconds - ioSeconds) / oursSeconds, "");
    // The goal for best quality: 1 dB above ImageMagick in at most half its time.
    const double gain = Psnr(picture, ours) - Psnr(picture, magick);
    // Met needs both conditions: at least 1 dB more than ImageMagick and at most half its time,
    // for example +1.20 dB at 0.45 x.
    std::printf("goal (PSNR >= ImageMagick + 1 dB, time <= 0.5 x ImageMagick): %+.2f dB, %.2f x: %s\n", gain,
                oursSeconds / magickSeconds, gain >= 1 && oursSeconds <= 0.5 * magickSeconds ? "met" : "MISSED");
  } else {
    std::printf("%s not found: ImageMagick left out\n", kConvert);
  }
#if REELCRAFT_HAVE_IMAGEQUANT
  // Built here, untimed, separately from the benchmark's static copy.
  const TImageQuant quant;
  TBitmap liq;
  const double liqSeconds = BestSeconds(runs, [&] { liq = quant.Run(); });
  std::printf("%-44s %10.1f %8.2f %9.2f\n", "libimagequant (speed 4, dithering 1.0)", liqSeconds * 1e3,
              liqSeconds / oursSeconds, Psnr(picture, liq));
#else
  std::printf("libimagequant not built in\n");
#endif
  std::printf("ratio = time / best quality's (above 1: best quality is faster)\n");
  // Removes the temporary folder holding the input PPM and convert's output.
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Makes or reads the picture before any benchmark runs, so none of them times that work.
  Picture();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  try {
    // Runs after the benchmarks whatever the filter, so --benchmark_filter=NONE leaves only the
    // comparison.
    Compare();
  } catch (const std::exception& e) {
    // Errors such as a failed convert end the program with status 1.
    std::fprintf(stderr, "comparison failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
