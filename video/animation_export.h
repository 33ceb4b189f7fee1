// The formats people post, out of an animation: animated WebP (lossless or lossy,
// libwebp's animation encoder with key frames), APNG (libpng; frame offsets and
// disposal as the GIF has them), MP4 (H.264) and WebM (VP9) through the video
// libraries.
//
// Every export decodes what it wrote and compares it with the frames meant (the GIF
// as a viewer composes it): frame count, timing and pixels, exactly for the lossless
// forms and within a bound that follows the quality for the others. A result
// further off is refused with EVideoError and the old file stays as it was; the new
// file takes the old one's place only once it is complete and checked.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gif_document.h"
#include "video_clip.h"

enum class TExportFormat { WebP, APNG, MP4, WebM };

struct TExportOptions {
  int Quality = 90;      // 0..100; lossy WebP, MP4 and WebM
  bool Lossless = true;  // WebP only
  // Times the animation plays: -1 as the GIF says, 0 for ever. MP4 and WebM hold none.
  int Loop = -1;
};

struct TExportCheck {
  int Frames = 0;
  double WorstPsnr = 0;  // of the frames as decoded against those meant; infinity when equal
  double Floor = 0;      // what the quality allowed
};

// The format a file name asks for: .webp, .png/.apng, .mp4/.m4v, .webm.
std::optional<TExportFormat> ExportFormatForName(const std::string& path);
const char* ExportFormatName(TExportFormat format);

// What the format cannot hold of this animation, in the user's words; empty when
// nothing is lost. Said before writing.
std::vector<std::string> ExportLosses(TGifDocument& animation, TExportFormat format, const TExportOptions& options);

// Writes, checks, and then replaces path. Progress counts frames written, then frames
// checked (2 x frame count in all); Cancelled stops with EVideoCancelled.
TExportCheck ExportAnimation(TGifDocument& animation, const std::string& path, TExportFormat format,
                             const TExportOptions& options = {}, const TVideoProgress& progress = {});

// The animation as a viewer shows it, one RGBA canvas (screen size, rows top first)
// per frame: GIF disposal applied, transparent where nothing is drawn.
class TAnimationComposer {
public:
  explicit TAnimationComposer(TGifDocument& animation);
  // Composes the next frame; false after the last.
  bool Next();
  const std::vector<uint8_t>& Canvas() const { return canvas_; }
  int Index() const { return index_; }
  int DelayHundredths() const;
  int Width() const { return width_; }
  int Height() const { return height_; }

private:
  TGifDocument& animation_;
  int width_, height_;
  int index_ = -1;
  std::vector<uint8_t> canvas_, saved_;
  int pendingDisposal_ = 0;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // the last frame's place on the canvas
};
