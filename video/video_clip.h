// Any video in: a clip of whatever kind the video libraries read (MP4, MOV, MKV,
// WebM, AVI, APNG; animated WebP through libwebp) becomes an animation, with a
// chosen start and length, an even lower frame rate, and a smaller width.
//
// Decoding streams: one decoded frame is held (by reference, at the source size) and
// each frame kept is scaled and reduced to 256 colours as it comes, so memory grows
// with the frames kept only. The pixel budget is checked against the estimate
// before anything is decoded, and again as each frame is added.
//
// Every failure raises EVideoError with a text that names the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap.h"
#include "gif_document.h"

class EVideoError : public std::runtime_error {
public:
  explicit EVideoError(const std::string& text) : std::runtime_error(text) {}
};
// The user stopped the reading; nothing was made.
class EVideoCancelled : public EVideoError {
public:
  EVideoCancelled() : EVideoError("Cancelled") {}
};

struct TVideoClipInfo {
  int Width = 0, Height = 0;
  double Duration = 0;    // seconds
  double FrameRate = 0;   // frames per second, the stream's average
  int64_t FrameCount = 0; // declared or estimated from duration and rate
  std::string Codec;
};

struct TVideoImportOptions {
  double Start = 0;      // seconds from the clip's beginning
  double Duration = 0;   // seconds; 0 to the end
  double FrameRate = 0;  // 0 keeps every frame; lower drops frames evenly
  int Width = 0;         // 0 keeps the size; else the height follows in proportion
};

struct TVideoImportEstimate {
  int64_t Frames = 0;
  int Width = 0, Height = 0;
  uint64_t Bytes = 0;  // what the kept frames cost as 8-bit pictures
};

struct TVideoProgress {
  // Frames made so far of the estimated total.
  std::function<void(int64_t done, int64_t total)> Progress;
  // Each frame as kept, at the output size, so the user sees the reading run.
  std::function<void(const TBitmap& frame)> ShowFrame;
  // Asked between frames; true stops with EVideoCancelled.
  std::function<bool()> Cancelled;
};

// Whether the name is one this reader takes rather than the picture readers: by
// extension, and for .png only when the file holds an animation (APNG).
bool IsVideoClipName(const std::string& path);
// The extensions IsVideoClipName takes, lower case without the dot.
const std::vector<std::string>& VideoClipExtensions();

TVideoClipInfo ProbeVideoClip(const std::string& path);
// What the options give for this clip (the output size and frame count); nothing is
// decoded.
TVideoImportEstimate EstimateVideoImport(const TVideoClipInfo& info, const TVideoImportOptions& options);
// The options in range for the clip: start within it, duration to its end at most,
// a frame rate no higher than its own, a width no larger than its own.
TVideoImportOptions ClampVideoImport(const TVideoClipInfo& info, TVideoImportOptions options);

// The animation made from the clip: every frame reduced to its own best-quality
// palette with Floyd-Steinberg diffusion, delays in hundredths whose sum follows the clip's clock exactly,
// looping for ever.
std::unique_ptr<TGifDocument> ReadVideoClip(const std::string& path, const TVideoImportOptions& options = {},
                                            const TVideoProgress& progress = {},
                                            const TEngineSettings& settings = {});
// One true-colour frame near the given time (the first at or after it), at most
// maxWidth wide: the previews of the open-video dialog.
TBitmap VideoClipFrameAt(const std::string& path, double seconds, int maxWidth);
