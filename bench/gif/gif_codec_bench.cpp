// GIF decode and encode throughput of our engine against giflib, in one run, on a
// photo-like 1920 x 1080 frame and a 100-frame animation (both made here, the same
// every time). Prints megapixels per second and, at the end, our speed over giflib's.
//
//   gif_codec_bench [--benchmark_filter=...] [--benchmark_min_time=...]

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "gif_document.h"
#include "gif_errors.h"
#include "gif_stream.h"

namespace {

// --- Test pictures ------------------------------------------------------------------

struct Animation {
  int width = 0, height = 0;
  std::vector<GifColorType> palette;            // 256 entries
  std::vector<std::vector<uint8_t>> frames;     // width x height indexes each
  // Total pixels over all frames, the count both decoders must reproduce: 1920 x 1080 x 1 =
  // 2,073,600 for the photo, 320 x 240 x 100 = 7,680,000 for the animation.
  uint64_t Pixels() const { return uint64_t(width) * height * frames.size(); }
};

// Repeatable integer mix that turns a per-pixel seed into grain, so the pictures come out
// identical on every run.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

// A 3-3-2 palette; pixels are smooth colour fields with a little grain, as a photo
// reduced to 256 colours with dithering looks to an LZW coder.
std::vector<GifColorType> Palette332() {
  // Index bits are RRRGGGBB: bits 7-5 and 4-2 scale 0..7 to 0..255, bits 1-0 scale 0..3 to 0..255;
  // for example 0xE0 gives red 255, green 0, blue 0.
  std::vector<GifColorType> palette(256);
  for (int i = 0; i < 256; ++i)
    palette[i] = GifColorType{uint8_t((i >> 5) * 255 / 7), uint8_t(((i >> 2) & 7) * 255 / 7),
                              uint8_t((i & 3) * 255 / 3)};
  return palette;
}

uint8_t PhotoPixel(double x, double y, uint32_t seed, double shift) {
  double r = 128 + 100 * std::sin(x * 0.011 + shift) * std::cos(y * 0.007);
  double g = 128 + 90 * std::sin((x + y) * 0.005 + 1.3);
  double b = 128 + 110 * std::cos(std::hypot(x - 700 - shift * 40, y - 400) * 0.013);
  // One grain value from -20 to 20 is added to all three channels, pushing neighbouring pixels
  // onto different palette levels as dithering would.
  int grain = int(Hash(seed) % 41) - 20;
  auto level = [&](double v, int levels) {
    // Quantizes to one of levels steps and clamps; v = 228, grain = 20, levels = 8 gives 248 * 8 /
    // 256 = 7.75, so level 7.
    int q = int((v + grain) * levels / 256.0);
    return q < 0 ? 0 : q >= levels ? levels - 1 : q;
  };
  return uint8_t(level(r, 8) << 5 | level(g, 8) << 2 | level(b, 4));
}

Animation MakePhoto() {
  Animation a;
  a.width = 1920;
  a.height = 1080;
  a.palette = Palette332();
  std::vector<uint8_t> pixels(size_t(a.width) * a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) pixels[size_t(y) * a.width + x] = PhotoPixel(x, y, y * 7919u + x, 0);
  a.frames.push_back(std::move(pixels));
  return a;
}

// 100 frames of 320 x 240: a drifting background with a moving disc, every frame whole.
Animation MakeAnimation() {
  Animation a;
  a.width = 320;
  a.height = 240;
  a.palette = Palette332();
  for (int f = 0; f < 100; ++f) {
    std::vector<uint8_t> pixels(size_t(a.width) * a.height);
    // The disc centre moves right 2.4 pixels per frame, from x = 40 to 277.6 at frame 99, while
    // swinging 60 pixels up and down.
    double cx = 40 + f * 2.4, cy = 120 + 60 * std::sin(f * 0.2);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        // Squared distance under 900 means radius 30; disc pixels take index 0xE0, pure red in
        // this palette.
        bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 900;
        // Coordinates times 4 make each small frame span as much of the pattern as a 1280 x 960
        // picture, and the seed mixes frame, row and column so the grain changes every frame.
        pixels[size_t(y) * a.width + x] = disc ? 0xE0 : PhotoPixel(x * 4, y * 4, (f * 131u + y) * 7919u + x, f * 0.05);
      }
    a.frames.push_back(std::move(pixels));
  }
  return a;
}

// --- giflib from and to memory ------------------------------------------------------

int WriteToVector(GifFileType* gif, const GifByteType* bytes, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + size);
  return size;
}

struct ReadCursor {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

int ReadFromCursor(GifFileType* gif, GifByteType* buffer, int size) {
  auto* cursor = static_cast<ReadCursor*>(gif->UserData);
  // Clamps the request to the bytes left, so reading past the end gives a short count, 0 at the
  // very end, rather than reading beyond the vector.
  size_t n = std::min(size_t(size), cursor->bytes->size() - cursor->at);
  std::memcpy(buffer, cursor->bytes->data() + cursor->at, n);
  cursor->at += n;
  return int(n);
}

// What EGifSpew does for our pictures (screen, a looping block for animations, one
// control block and image per frame), without its freeing of the caller's images, so
// the same pictures can be written again and again.
std::vector<uint8_t> GiflibEncode(const Animation& a) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  ColorMapObject* map = GifMakeMapObject(256, a.palette.data());
  EGifSetGifVersion(gif, true);
  // Colour resolution 8, background index 0; each later step is chained through ok, so after the
  // first failure nothing more is written but the handle is still closed.
  bool ok = EGifPutScreenDesc(gif, a.width, a.height, 8, 0, map) == GIF_OK;
  if (a.frames.size() > 1) {
    // Netscape looping block: sub-block id 1, then a 16-bit little-endian loop count of 0, which
    // viewers treat as looping forever.
    const GifByteType loop[3] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (const auto& frame : a.frames) {
    if (a.frames.size() > 1) {
      // Packed flags 0 (no transparency flag), the delay as low then high byte, and an unused
      // transparent index.
      const GifByteType control[4] = {0, 4, 0, 0};  // delay 4 hundredths
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, a.width, a.height, false, nullptr) == GIF_OK;
    ok = ok && EGifPutLine(gif, const_cast<GifPixelType*>(frame.data()), int(frame.size())) == GIF_OK;
  }
  GifFreeMapObject(map);
  // A failure in closing or in any earlier step throws, so no benchmark times or reports a partial
  // file.
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) throw std::runtime_error("giflib encode failed");
  return out;
}

uint64_t GiflibDecode(const std::vector<uint8_t>& bytes) {
  ReadCursor cursor{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, ReadFromCursor, &error);
  if (!gif || DGifSlurp(gif) != GIF_OK) throw std::runtime_error("giflib decode failed");
  uint64_t pixels = 0;
  for (int i = 0; i < gif->ImageCount; ++i)
    pixels += uint64_t(gif->SavedImages[i].ImageDesc.Width) * gif->SavedImages[i].ImageDesc.Height;
  DGifCloseFile(gif, &error);
  return pixels;
}

// The caller owns the document so it outlives the decode: DecodeOurs reads frame 0's pixels from
// it, EncodeOurs saves it.
uint64_t OurDecode(const std::vector<uint8_t>& bytes, TGifDocument& doc) {
  TMemoryStream in(bytes.data(), bytes.size());
  doc.LoadFromStream(in);
  uint64_t pixels = 0;
  for (int i = 0; i < doc.FrameItems().ItemCount(); ++i) {
    const TGifFrame* frame = doc.FrameItems().FrameAt(i);
    pixels += uint64_t(frame->FrameWidth()) * frame->FrameHeight();
  }
  return pixels;
}

// --- Fixtures, made once --------------------------------------------------------------

struct Fixture {
  Animation pictures;
  std::vector<uint8_t> file;  // giflib's encoding, the input of both decoders
};

const Fixture& Photo() {
  // Built once, on first use, before any timed loop reads it; both decoders and EncodeOurs take
  // this same giflib-encoded file as input.
  static const Fixture f = [] {
    Fixture x{MakePhoto(), {}};
    x.file = GiflibEncode(x.pictures);
    return x;
  }();
  return f;
}

const Fixture& Anim() {
  static const Fixture f = [] {
    Fixture x{MakeAnimation(), {}};
    x.file = GiflibEncode(x.pictures);
    return x;
  }();
  return f;
}

void Throughput(benchmark::State& state, uint64_t pixelsPerIteration, size_t bytesOut = 0) {
  // kIsIterationInvariantRate multiplies the value by the iteration count and divides by elapsed
  // time, turning megapixels per iteration into megapixels per second: 2.0736 each at 10 ms is
  // about 207 MP/s.
  state.counters["MP/s"] = benchmark::Counter(double(pixelsPerIteration) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  if (bytesOut) state.counters["bytes"] = double(bytesOut);
}

// --- Benchmarks -------------------------------------------------------------------------

void DecodeOurs(benchmark::State& state, const Fixture& (*fixture)()) {
  const Fixture& f = fixture();
  uint64_t pixels = 0;
  for (auto _ : state) {
    TGifDocument doc;
    pixels = OurDecode(f.file, doc);
    // Keeps the decoded pixels observable so the work cannot be dropped; this needs at least one
    // frame.
    benchmark::DoNotOptimize(doc.FrameItems().FrameAt(0)->PixelData());
  }
  // Only the last iteration's count is checked; a mismatch marks the run as errored, and
  // RatioReporter leaves errored runs out of the ratios.
  if (pixels != f.pictures.Pixels()) state.SkipWithError("decoded pixel count differs");
  Throughput(state, f.pictures.Pixels());
}

void DecodeGiflib(benchmark::State& state, const Fixture& (*fixture)()) {
  const Fixture& f = fixture();
  uint64_t pixels = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pixels = GiflibDecode(f.file));
  if (pixels != f.pictures.Pixels()) state.SkipWithError("decoded pixel count differs");
  Throughput(state, f.pictures.Pixels());
}

void EncodeOurs(benchmark::State& state, const Fixture& (*fixture)(), CompressionMethod method) {
  const Fixture& f = fixture();
  // Decoded once and untimed; only SaveToStream is measured, with the compression method each
  // registration passes in.
  TGifDocument doc;
  OurDecode(f.file, doc);
  doc.ImageCompression = method;
  size_t size = 0;
  for (auto _ : state) {
    TMemoryStream out;
    doc.SaveToStream(out);
    // The last save's size becomes the bytes counter, so output sizes can be set beside giflib's.
    size = out.Bytes().size();
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  Throughput(state, f.pictures.Pixels(), size);
}

void EncodeGiflib(benchmark::State& state, const Fixture& (*fixture)()) {
  const Fixture& f = fixture();
  size_t size = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out = GiflibEncode(f.pictures);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Throughput(state, f.pictures.Pixels(), size);
}

// BENCHMARK_CAPTURE names each case Function/label, such as DecodeOurs/photo; RatioReporter pairs
// cases by exactly these names, so the RLE cases get no ratio.
BENCHMARK_CAPTURE(DecodeOurs, photo, Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeGiflib, photo, Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeOurs, animation, Anim)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeGiflib, animation, Anim)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeOurs, photo, Photo, CompressLZW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeGiflib, photo, Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeOurs, animation, Anim, CompressLZW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeGiflib, animation, Anim)->Unit(benchmark::kMillisecond);
// The run-length encoder has no giflib counterpart; its speed and size for reference.
BENCHMARK_CAPTURE(EncodeOurs, photo_rle, Photo, CompressRLE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeOurs, animation_rle, Anim, CompressRLE)->Unit(benchmark::kMillisecond);

// Prints the usual table, remembers each run's MP/s, and ends with ours / giflib.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // One figure per benchmark: the single run, or the median of repetitions.
    for (const Run& run : runs) {
      // Takes iteration runs and the median aggregate, skipping errored runs and other aggregates
      // such as the mean.
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || !(median || run.run_type == Run::RT_Iteration)) continue;
      auto it = run.counters.find("MP/s");
      // Keyed by the base run name, so a later entry for the same benchmark replaces an earlier
      // one.
      if (it != run.counters.end()) rates_[run.run_name.str()] = double(it->second);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nours / giflib, megapixels per second:\n");
    // Rows come in a fixed order; a row appears only when both sides have a rate, so a filter that
    // drops either side drops the row.
    for (const char* job : {"Decode", "Encode"})
      for (const char* picture : {"photo", "animation"}) {
        std::string ours = std::string(job) + "Ours/" + picture, theirs = std::string(job) + "Giflib/" + picture;
        if (rates_.count(ours) && rates_.count(theirs))
          std::printf("  %s %-10s %8.1f vs %8.1f  = %.2f\n", job, picture, rates_[ours], rates_[theirs],
                      rates_[ours] / rates_[theirs]);
      }
  }

private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
