// render: plays a GIF with the engine's painter onto a transparent logical screen and
// writes every painted frame as an RGBA PNG, with the waits the painter computed.
#include <cerrno>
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
#include "gif_stream.h"
#include "json_writer.h"
#include "picture_modules.h"
#include "picture_support.h"

namespace {
// Screens above this many pixels are refused rather than allocated (4 bytes each).
constexpr uint64_t MaxRenderPixels = uint64_t(1) << 26;

// The bitmap's colours with its mask as alpha; transparent pixels are written black.
void WriteRgbaPng(const TBitmap& bitmap, const std::string& path) {
  WriteWholeFile(path, WriteThroughModule("png", "rgba-png", bitmap, {}));
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFileReplacing(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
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
