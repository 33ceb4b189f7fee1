// render: plays a GIF with the engine's painter onto a transparent logical screen and
// writes every painted frame as an RGBA PNG, with the waits the painter computed.
#if __has_include(<png.h>)
#include <png.h>
#define REELCRAFT_HAVE_PNG 1
#endif

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas.h"
#include "commands.h"
#include "gif_document.h"
#include "gif_painter.h"
#include "json_writer.h"

namespace {
// Screens above this many pixels are refused rather than allocated (4 bytes each).
constexpr uint64_t MaxRenderPixels = uint64_t(1) << 26;

#ifdef REELCRAFT_HAVE_PNG
struct TPngFile {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~TPngFile() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (file) std::fclose(file);
  }
};

// The bitmap's colours with its mask as alpha; transparent pixels are written black.
void WriteRgbaPng(const TBitmap& bitmap, const std::string& path) {
  std::vector<uint8_t> rgba(size_t(bitmap.Width()) * bitmap.Height() * 4, 0);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (bitmap.MaskAt(x, y)) continue;
      uint8_t* p = &rgba[(size_t(y) * bitmap.Width() + x) * 4];
      TRGB c = bitmap.ColorAt(x, y);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
  TPngFile out;
  out.file = std::fopen(path.c_str(), "wb");
  if (!out.file) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (out.png) out.info = png_create_info_struct(out.png);
  if (!out.png || !out.info) throw std::runtime_error("cannot write " + path + ": out of memory");
  if (setjmp(png_jmpbuf(out.png))) throw std::runtime_error("cannot write " + path);
  png_init_io(out.png, out.file);
  png_set_IHDR(out.png, out.info, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(out.png, out.info);
  for (int y = 0; y < bitmap.Height(); ++y)
    png_write_row(out.png, &rgba[size_t(y) * bitmap.Width() * 4]);
  png_write_end(out.png, out.info);
}
#else
void WriteRgbaPng(const TBitmap&, const std::string&) {
  throw std::runtime_error("render needs libpng, which this build lacks");
}
#endif

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write " + path);
}

struct TPaintedFrame {
  int frame, pass;
  int64_t waitMs;
  int delayUnits;
};

int RunRender(const std::vector<std::string>& args) {
  int passes = 1;
  if (args.size() == 5 && args[3] == "--passes") {
    try {
      passes = std::stoi(args[4]);
    } catch (const std::exception&) {
      return -1;
    }
    if (passes < 1) return -1;
  } else if (args.size() != 3) {
    return -1;
  }
  const std::string outDir = args[2];
  TGifDocument document;
  std::vector<std::string> warnings;
  LoadGifReportingWarnings(document, args[1], warnings);
  if (uint64_t(document.Width()) * uint64_t(document.Height()) > MaxRenderPixels)
    throw std::runtime_error("logical screen too large to render");
  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  if (error) throw std::runtime_error("cannot make " + outDir + ": " + error.message());

  // Full speed with the waits of normal playing: time passes only by waiting.
  TVirtualPainterClock clock;
  document.SetPainterClock(&clock);
  document.PlaybackSpeed = 100;
  TBitmap screen = TransparentBitmap(document.Width(), document.Height());
  TBitmapCanvas canvas(screen);
  std::vector<TPaintedFrame> painted;
  document.OnFramePainted = [&](TGifPainter& painter) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04d.png", int(painted.size()));
    WriteRgbaPng(screen, outDir + name);
    painted.push_back({painter.ActiveFrame(), painter.PassCount(), painter.FrameWaitMs(), painter.NextDelay()});
  };
  document.OnPassStart = [&](TGifPainter& painter) {
    if (painter.PassCount() > passes) painter.StopPainter();
  };
  // Synchronous: the whole animation plays before this returns.
  document.CreatePainter(nullptr, canvas, PaintAnimate | PaintLoop | PaintTransparent,
                         TRect{0, 0, document.Width(), document.Height()});

  TJsonWriter json;
  json.BeginObject();
  json.Field("width", document.Width());
  json.Field("height", document.Height());
  json.BeginArray("frames");
  for (const TPaintedFrame& f : painted) {
    json.BeginObject();
    json.Field("frame", f.frame);
    json.Field("pass", f.pass);
    json.Field("wait_ms", static_cast<long long>(f.waitMs));
    json.Field("delay_units", f.delayUnits);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  WriteText(outDir + "/timing.json", json.Text() + "\n");
  return 0;
}

const bool registered = RegisterCommand(
    {"render", "IN OUTDIR [--passes N]  play IN onto a transparent screen (at most N passes, default 1); "
               "write each painted frame as OUTDIR/frame-NNNN.png and the waits as OUTDIR/timing.json",
     RunRender});
}  // namespace
