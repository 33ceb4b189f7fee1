/*
 * Builds a TClip by counting the frames that show an image, refusing when their RGBA copies would
 * pass maxBytes, reading the loop count from the first frame's extensions, then painting each such
 * frame onto one TScreenComposer and copying its whole screen with the frame's delay.
 */
#include "gif_clip.h"

#include <algorithm>
#include <cstring>

#include "gif_document.h"
#include "gif_errors.h"
#include "gif_extension.h"

TClip ComposeClip(TGifDocument& document, uint64_t maxBytes) {
  TClip clip;
  clip.Width = document.Width();
  clip.Height = document.Height();
  TGifFrameList& frames = document.FrameItems();
  int images = 0;
  for (int i = 0; i < frames.ItemCount(); ++i) images += frames.FrameAt(i)->IsBlank() ? 0 : 1;
  // Example: a 100 by 50 screen with 3 image frames needs 100*50*4*3 = 60000 bytes; 64-bit
  // products keep large screens from overflowing.
  if (uint64_t(clip.Width) * uint64_t(clip.Height) * 4 * uint64_t(images) > maxBytes)
    RaiseEngineError(GifText::ClipTooLarge);
  if (frames.ItemCount() > 0) {
    TGifFrame* first = frames.FrameAt(0);
    for (int i = 0; i < first->FrameExtensions().ItemCount(); ++i)
      if (auto* loop = dynamic_cast<TGifLoopExtension*>(first->FrameExtensions().ItemAt(i))) {
        clip.HasLoop = true;
        clip.LoopCount = loop->LoopCount;
      }
  }
  TScreenComposer screen(clip.Width, clip.Height);
  for (int i = 0; i < frames.ItemCount(); ++i) {
    TGifFrame& frame = *frames.FrameAt(i);
    // A frame of extensions only shows nothing new.
    if (frame.IsBlank()) continue;
    screen.BeginFrame();
    screen.PaintFrame(frame);
    const TGifGraphicControlExtension* gce = frame.ControlExtension();
    clip.Frames.push_back({std::vector<uint8_t>(screen.Rgba(), screen.Rgba() + size_t(clip.Width) * clip.Height * 4), gce ? gce->DelayHundredths() : 0});
  }
  return clip;
}
