#include "gif_clip.h"

#include <algorithm>
#include <cstring>

#include "gif_document.h"
#include "gif_errors.h"
#include "gif_extension.h"

TScreenComposer::TScreenComposer(int width, int height)
    : width_(width), height_(height), rgba_(size_t(width) * size_t(height) * 4, 0) {}

void TScreenComposer::BeginFrame() {
  const TRect r = pendingRect_;
  if (pendingDisposal_ == DisposalBackground) {
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, height_); ++y)
      for (int x = std::max(r.left, 0); x < std::min(r.right, width_); ++x)
        std::memset(&rgba_[(size_t(y) * width_ + x) * 4], 0, 4);
  } else if (pendingDisposal_ == DisposalPrevious && !saved_.empty()) {
    rgba_ = saved_;
  }
  pendingDisposal_ = DisposalUnspecified;
}

void TScreenComposer::PaintFrame(TGifFrame& frame) {
  const TGifGraphicControlExtension* gce = frame.ControlExtension();
  const int disposal = gce ? gce->DisposalMode() : DisposalUnspecified;
  if (disposal == DisposalPrevious) saved_ = rgba_;
  pendingDisposal_ = disposal;
  pendingRect_ = frame.FrameRect();
  if (frame.IsBlank()) return;
  const TGifColorMap& map = frame.EffectiveColorMap();
  const int colors = map.ColorCount();
  const int transparent = frame.TransparentIndex();
  const uint8_t* pixels = frame.PixelData();
  const int fw = frame.FrameWidth();
  for (int y = 0; y < frame.FrameHeight(); ++y) {
    const int sy = frame.FrameTop() + y;
    if (sy >= height_) break;
    for (int x = 0; x < fw; ++x) {
      const int sx = frame.FrameLeft() + x;
      if (sx >= width_) break;
      const int index = pixels[size_t(y) * fw + x];
      if (index == transparent) continue;
      // An index beyond the map shows black, as the frame's own bitmap does.
      const TRGB c = index < colors ? map.EntryAt(index) : TRGB{};
      uint8_t* p = &rgba_[(size_t(sy) * width_ + sx) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
  }
}

TClip ComposeClip(TGifDocument& document, uint64_t maxBytes) {
  TClip clip;
  clip.Width = document.Width();
  clip.Height = document.Height();
  TGifFrameList& frames = document.FrameItems();
  int images = 0;
  for (int i = 0; i < frames.ItemCount(); ++i) images += frames.FrameAt(i)->IsBlank() ? 0 : 1;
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
    clip.Frames.push_back({screen.Rgba(), gce ? gce->DelayHundredths() : 0});
  }
  return clip;
}
