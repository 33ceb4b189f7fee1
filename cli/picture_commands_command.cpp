// convert and frame: pictures into one-frame GIFs, and frames out as pictures.
#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <cmath>

#include "animation_export.h"
#include "color_reduction.h"
#include "commands.h"
#include "frame_list_edits.h"
#include "gif_document.h"
#include "picture_reader.h"
#include "picture_support.h"
#include "video_clip.h"

namespace {
// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Returns the lowercased text after the last dot of the last path component. "clip.MP4" gives
// "mp4", while "out.d/file" and "file" both give "", because the dot belongs to a folder or is
// missing.
std::string Extension(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

// The whole text must be a base-10 integer: "12" passes, while "" and "12px" throw
// invalid_argument naming the option.
int Number(const std::string& text, const char* what) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') throw std::invalid_argument(std::string("not a number for ") + what + ": " + text);
  return int(value);
}

// A method by its number or by name, e.g. "optimized" or "ReductionOptimized".
template <size_t N>
int ByNameOrNumber(const std::string& text, const char* const (&names)[N], const char* prefix, const char* what) {
  // The match ignores case. With the dither names and the prefix "dither", both "Stucki" and
  // "DitherStucki" give 2. Otherwise the text must be a number that indexes names, so "7" against
  // seven names throws.
  std::string key = Lower(text);
  for (size_t i = 0; i < N; ++i)
    if (key == names[i] || key == Lower(std::string(prefix) + names[i])) return int(i);
  int value = Number(text, what);
  if (value < 0 || value >= int(N)) throw std::invalid_argument(std::string("unknown ") + what + ": " + text);
  return value;
}

// A reduction method by number, key or name ("bestquality", "ReductionBestQuality").
ReductionMethod ReductionByNameOrNumber(const std::string& text) {
  const std::string key = Lower(text);
  const auto& methods = ReductionMethodNames();
  const TReductionMethodName* found = nullptr;
  // Names are matched as the key or as "reduction" followed by the key; when several match, the
  // last one in the list wins.
  for (const auto& m : methods)
    if (key == m.Key || key == "reduction" + std::string(m.Key)) found = &m;
  if (!found) {
    // A number is compared with each method's enum value, not its position in the list, so a
    // number no method has is refused.
    const int value = Number(text, "reduction");
    for (const auto& m : methods)
      if (int(m.Method) == value) found = &m;
    if (!found) throw std::invalid_argument("unknown reduction: " + text);
  }
  // Such a method reduces to a palette the caller hands over; a command line has none,
  // and without one the result would be a GIF with no picture.
  if (found->NeedsPalette)
    throw std::invalid_argument("reduction " + std::string(found->Key) + " needs a palette; choose another method");
  return found->Method;
}

// RunConvert casts each name's position to DitherMode, so this order has to follow that enum.
const char* const DitherNames[] = {"nearest", "floydsteinberg", "stucki", "sierra", "jajuni", "stevearche", "burkes"};

// The picture, or a GIF's first frame on its logical screen.
TBitmap ReadAnyPicture(const std::string& path) {
  // Only the extension decides the reader: a GIF saved under another extension goes to
  // ReadPictureFile.
  if (Extension(path) != "gif") return ReadPictureFile(path);
  TGifDocument document;
  std::vector<std::string> warnings;
  LoadGifReportingWarnings(document, path, warnings);
  TBitmap* screen = document.ScreenBitmap();
  if (!screen) throw std::runtime_error("the GIF has no frames");
  // Returns a copy of the screen bitmap, since the document that owns it is destroyed on return.
  return *screen;
}

double Seconds(const std::string& text, const char* what) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Zero is accepted; negative values, infinities, NaN and trailing text throw.
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0)
    throw std::invalid_argument(std::string("not a number for ") + what + ": " + text);
  return value;
}

// "frames 12/150" rewritten in place on a terminal; nothing when the output is piped.
struct TProgressLine {
  // Checked once at construction: when stderr is not a terminal, Show prints nothing and the
  // destructor adds no line break.
  bool shown = isatty(STDERR_FILENO) == 1;
  bool any = false;
  void Show(const char* what, int64_t done, int64_t total) {
    if (!shown) return;
    // "\r" returns to the start of the line, so each count overwrites the last one instead of
    // scrolling.
    std::fprintf(stderr, "\r%s %lld/%lld", what, static_cast<long long>(done), static_cast<long long>(total));
    any = true;
  }
  ~TProgressLine() {
    // Ends the progress line so that later stderr output starts on a line of its own.
    if (any) std::fputs("\n", stderr);
  }
};

// A clip (any video, animated WebP or APNG) or a GIF in; a GIF or one of the formats
// people post out.
int RunMotion(const std::vector<std::string>& args) {
  TVideoImportOptions clip;
  TExportOptions out;
  // Options come in pairs from args[3]. A trailing option without a value stops the loop and is
  // refused by the parity check below, after the earlier options have already been parsed and may
  // have thrown.
  for (size_t i = 3; i + 1 < args.size(); i += 2) {
    const std::string& option = args[i];
    const std::string& value = args[i + 1];
    if (option == "--start")
      clip.Start = Seconds(value, "--start");
    else if (option == "--duration")
      clip.Duration = Seconds(value, "--duration");
    else if (option == "--fps")
      clip.FrameRate = Seconds(value, "--fps");
    else if (option == "--width")
      clip.Width = Number(value, "--width");
    else if (option == "--quality")
      out.Quality = std::clamp(Number(value, "--quality"), 0, 100);
    else if (option == "--lossy")
      out.Lossless = Number(value, "--lossy") == 0;
    else if (option == "--loop")
      out.Loop = std::max(-1, Number(value, "--loop"));
    else
      return -1;
  }
  // args holds the command, IN, OUT and then option pairs, so a valid count is odd.
  if (args.size() % 2 == 0) return -1;
  TProgressLine line;
  std::unique_ptr<TGifDocument> document;
  const std::string extension = Extension(args[1]);
  // A GIF is loaded as it is, so --start, --duration, --fps and --width do not affect it; other
  // inputs are decoded with those settings.
  if (extension == "gif") {
    document = std::make_unique<TGifDocument>();
    std::vector<std::string> warnings;
    LoadGifReportingWarnings(*document, args[1], warnings);
  } else {
    TVideoProgress progress;
    progress.Progress = [&line](int64_t done, int64_t total) { line.Show("frames", done, total); };
    document = ReadVideoClip(args[1], clip, progress);
  }
  const std::optional<TExportFormat> format = ExportFormatForName(args[2]);
  // No export format for OUT means GIF output, the only other name accepted.
  if (!format) {
    if (Extension(args[2]) != "gif") throw std::invalid_argument("OUT must end in .gif, .webp, .png, .apng, .mp4 or .webm");
    document->SaveToFile(args[2]);
    return 0;
  }
  // Each thing the chosen format cannot keep is printed as a note before the export starts.
  for (const std::string& loss : ExportLosses(*document, *format, out)) std::fprintf(stderr, "note: %s\n", loss.c_str());
  TVideoProgress progress;
  // Both phases report through the same line, so the writing counter overwrites the reading
  // counter on the same terminal line.
  progress.Progress = [&line](int64_t done, int64_t total) { line.Show("frames written and checked", done, total); };
  const TExportCheck check = ExportAnimation(*document, args[2], *format, out, progress);
  // An infinite worst PSNR means no frame differed from the animation at all.
  if (std::isinf(check.WorstPsnr))
    std::printf("%s: %d frames, checked: equal to the animation\n", args[2].c_str(), check.Frames);
  else
    std::printf("%s: %d frames, checked: worst frame %.1f dB (at least %.1f allowed)\n", args[2].c_str(),
                check.Frames, check.WorstPsnr, check.Floor);
  return 0;
}

int RunConvert(const std::vector<std::string>& args) {
  // Needs three arguments plus whole option pairs: 5 arguments pass, while 4 or 6 return -1.
  if (args.size() < 3 || (args.size() - 3) % 2 != 0) return -1;
  const std::string in = Extension(args[1]);
  // Hands the same arguments to RunMotion in three cases: any video input, an export format as
  // OUT, or a GIF whose first option is --start or --fps.
  if (IsVideoClipName(args[1]) || in == "avi" || ExportFormatForName(args[2]) ||
      (in == "gif" && args.size() > 3 && (args[3] == "--start" || args[3] == "--fps")))
    return RunMotion(args);
  TGifDocument document;
  for (size_t i = 3; i < args.size(); i += 2) {
    const std::string& option = args[i];
    const std::string& value = args[i + 1];
    // The conversion settings are set on the document before the picture is appended. A later
    // option overrides an earlier one of the same name.
    if (option == "--reduction")
      document.ConversionReduction = ReductionByNameOrNumber(value);
    else if (option == "--dither")
      document.ConversionDither = DitherMode(ByNameOrNumber(value, DitherNames, "dither", "dither mode"));
    else if (option == "--bits")
      document.SetConversionBits(Number(value, "--bits"));
    else
      return -1;
  }
  TBitmap picture = ReadAnyPicture(args[1]);
  std::vector<std::string> warnings;
  document.OnWarningMessage = [](TPersistent*, WarningSeverity, const std::string& message) {
    std::fprintf(stderr, "warning: %s\n", message.c_str());
  };
  document.AppendFrame(picture);
  // A blank first frame after the append is treated as a failed reduction, and nothing is written.
  if (document.FrameItems().FrameAt(0)->IsBlank())
    throw std::runtime_error("the picture could not be reduced with these settings");
  document.SaveToFile(args[2]);
  return 0;
}

int RunFrame(const std::vector<std::string>& args) {
  if (args.size() < 4) return -1;
  TJpegOptions jpeg;
  // Options start after OUT. --quality and --smoothing need a value, so either one at the very end
  // returns -1.
  for (size_t i = 4; i < args.size(); ++i) {
    if (args[i] == "--grayscale")
      jpeg.Grayscale = true;
    else if (args[i] == "--quality" && i + 1 < args.size())
      jpeg.Quality = std::clamp(Number(args[++i], "--quality"), 0, 100);
    else if (args[i] == "--smoothing" && i + 1 < args.size())
      jpeg.Smoothing = Number(args[++i], "--smoothing") != 0;
    else
      return -1;
  }
  TGifDocument document;
  std::vector<std::string> warnings;
  LoadGifReportingWarnings(document, args[1], warnings);
  int index = Number(args[2], "INDEX");
  // INDEX counts from 0, so asking for frame 5 of a five-frame file gives "no frame 5 (the file
  // has 5)".
  if (index < 0 || index >= document.FrameItems().ItemCount())
    throw std::out_of_range("no frame " + args[2] + " (the file has " +
                            std::to_string(document.FrameItems().ItemCount()) + ")");
  // With its transparency, which PNG keeps (BMP and JPEG have none).
  TGifFrame* frame = document.FrameItems().FrameAt(index);
  // A blank frame is refused before any file is written.
  if (frame->IsBlank()) throw std::runtime_error("frame " + args[2] + " is blank");
  const TBitmap picture = FramePicture(*frame);
  const TBitmap* bitmap = &picture;
  const std::string extension = Extension(args[3]);
  // The extension of OUT is checked only after the frame has been loaded and turned into a
  // picture.
  if (extension != "bmp" && extension != "png" && extension != "jpg" && extension != "jpeg")
    throw std::invalid_argument("OUT must end in .bmp, .png or .jpg");
  // The JPEG settings are passed to every writer; the extension picks which writer is used.
  WriteWholeFile(args[3], FindPictureWriter(extension)(*bitmap, TPictureWriteOptions{jpeg}));
  return 0;
}

const bool registered =
    RegisterCommand({"convert",
                     "PICTURE OUT.gif [--reduction N|name, 0..8 or 10 bestquality] [--bits 3..8] [--dither N|name]  a picture as a one-frame GIF; "
                     "or CLIP OUT.gif [--start S] [--duration D] [--fps F] [--width W]  a video (MP4, MOV, MKV, WebM, AVI, "
                     "animated WebP, APNG) as an animation; or IN.gif|CLIP OUT.webp|.png|.mp4|.webm [--quality 0..100] "
                     "[--lossy 0|1] [--loop N, 0 for ever]  exported and checked",
                     RunConvert}) &&
    RegisterCommand({"frame",
                     "GIF INDEX OUT.bmp|OUT.png|OUT.jpg [--quality Q] [--grayscale] [--smoothing S]  one frame (from 0) as a picture",
                     RunFrame});
}  // namespace
