// AVI videos in and out of animations.
//
// Reading takes the first video stream of an AVI file in any codec the decoder
// library knows and makes an animation of it: one frame per video frame, each
// reduced to 256 colours with Floyd-Steinberg error diffusion (palette videos keep
// their palette and indexes), all with the stream's frame time as delay, looping for
// ever. Writing makes one uncompressed 8-bit palette stream ("vids", bottom-up
// device-independent rows, one palette, every frame a key frame) at the
// animation's size, each frame as the animation shows it at that point.
//
// Every failure raises EAviError with the text of the step that failed (avi_errors.h),
// after releasing what was opened; a frame budget overrun raises EGifError.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "avi_errors.h"
#include "bitmap.h"
#include "gif_document.h"

// What a window shows while a video is converted. Every member is optional.
struct TAviProgress {
  // The positions about to be handled (first .. last, inclusive); at the end the
  // range goes back to 0 .. 100, whatever happened.
  std::function<void(int first, int last)> SetRange;
  // Before each frame; a window lets its pending messages run here.
  std::function<void(int position)> SetPosition;
  // Each video frame as read, so the user sees the conversion run.
  std::function<void(const TBitmap& frame)> ShowFrame;
};

// The animation made from the video, a document made with the given settings (its
// pixel budget bounds the video).
std::unique_ptr<TGifDocument> ReadAVIFile(const std::string& aviPath, const TAviProgress& progress = {},
                                          const TEngineSettings& settings = {});
// Reads the video and writes the animation to gifPath as a GIF file. Nothing is
// written unless the whole video was read, and the GIF file appears complete or not
// at all. Returns the animation.
std::unique_ptr<TGifDocument> ConvertAVIFile(const std::string& aviPath, const std::string& gifPath,
                                             const TAviProgress& progress = {},
                                             const TEngineSettings& settings = {});
// The GIF file an AVI is converted to: the same path with the extension ".gif".
std::string GifPathForAVI(const std::string& aviPath);

// Writes the animation as it is (its colour maps decide the video's one palette: the
// global map when no frame has its own, else the colours the frames show, chosen
// down to 256 with dithering when there are more).
// The file at path is replaced only once the new video is complete.
void WriteAVIFile(const std::string& path, TGifDocument& animation, const TAviProgress& progress = {});
// Save as video: a copy of the document written with WriteAVIFile. The document
// itself is not changed.
void SaveAnimationAsAVI(const TGifDocument& document, const std::string& path,
                        const TAviProgress& progress = {});
