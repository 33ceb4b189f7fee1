#include "frame_list_edits.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame_requantize.h"
#include "gif_document.h"
#include "gif_extension.h"
#include "gif_optimizer_steps.h"

namespace {
// Looping blocks found on a frame other than the first move to the first frame.
void KeepLoopOnFirstFrame(TGifDocument& document) {
  TGifFrameList& frames = document.FrameItems();
  if (frames.ItemCount() == 0) return;
  TGifFrame* first = frames.FrameAt(0);
  for (int f = 1; f < frames.ItemCount(); ++f) {
    TGifExtensionList& extensions = frames.FrameAt(f)->FrameExtensions();
    for (int i = 0; i < extensions.ItemCount();) {
      auto* loop = dynamic_cast<TGifLoopExtension*>(extensions.ItemAt(i));
      if (!loop) {
        ++i;
        continue;
      }
      bool firstHasOne = false;
      for (const auto& e : first->FrameExtensions()) firstHasOne |= dynamic_cast<TGifLoopExtension*>(e.get()) != nullptr;
      if (!firstHasOne) {
        auto moved = std::make_unique<TGifLoopExtension>(first);
        moved->LoopCount = loop->LoopCount;
        moved->BufferBytes = loop->BufferBytes;
        first->FrameExtensions().AppendItem(std::move(moved));
        // Readers look for it before the first picture's other blocks.
        first->FrameExtensions().MoveItem(first->FrameExtensions().ItemCount() - 1, 0);
      }
      extensions.DeleteItem(i);
    }
  }
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

TBitmap BlankFrameBitmap() {
  TBitmap blank(10, 10, 8);
  blank.SetPalette(TPalette{TRGB{255, 255, 255}});
  return blank;
}

TBitmap FramePicture(TGifFrame& frame) {
  const TBitmap* mask = frame.FrameMask();
  const TBitmap* picture = frame.FrameBitmap();
  if (!picture) return BlankFrameBitmap();
  TBitmap copy = *picture;
  if (mask) copy.SetMask(MaskBytes(*mask));
  return copy;
}

int InsertFrame(TGifDocument& document, int index, const TBitmap& picture) {
  const int appended = document.AppendFrame(picture);
  index = std::clamp(index, 0, appended);
  document.FrameItems().MoveItem(appended, index);
  KeepLoopOnFirstFrame(document);
  return index;
}

void MoveFrame(TGifDocument& document, int from, int to) {
  document.FrameItems().MoveItem(from, to);
  KeepLoopOnFirstFrame(document);
}

void ReverseFrames(TGifDocument& document) {
  const int count = document.FrameItems().ItemCount();
  for (int n = 0; n < count; ++n) document.FrameItems().MoveItem(0, count - 1 - n);
  KeepLoopOnFirstFrame(document);
}

void DeleteFrame(TGifDocument& document, int index) {
  TGifFrameList& frames = document.FrameItems();
  if (index == 0 && frames.ItemCount() > 1) {
    // The first frame goes: its looping block stays with the animation.
    frames.MoveItem(0, 1);
    KeepLoopOnFirstFrame(document);
    frames.MoveItem(1, 0);
  }
  frames.DeleteItem(index);
}

int CropFramesToChanges(TGifDocument& document) {
  TGifFrameList& frames = document.FrameItems();
  const int count = frames.ItemCount();
  if (count < 2) return 0;
  const int screenWidth = document.Width(), screenHeight = document.Height();
  // Only the part of the screen some frame covers is kept (a file may claim a huge
  // screen for tiny frames): from (originX, originY), areaWidth x areaHeight.
  int originX = screenWidth, originY = screenHeight, endX = 0, endY = 0;
  for (const auto& frame : frames) {
    if (frame->IsBlank()) continue;
    originX = std::min(originX, frame->FrameLeft());
    originY = std::min(originY, frame->FrameTop());
    endX = std::max(endX, std::min(frame->FrameLeft() + frame->FrameWidth(), screenWidth));
    endY = std::max(endY, std::min(frame->FrameTop() + frame->FrameHeight(), screenHeight));
  }
  if (endX <= originX || endY <= originY) return 0;
  const int areaWidth = endX - originX, areaHeight = endY - originY;
  auto at = [&](int x, int y) { return size_t(y - originY) * size_t(areaWidth) + size_t(x - originX); };
  // The screen as a viewer composes it, one colour per pixel: a pixel nothing has
  // painted yet, or that a disposal cleared, is kCleared, which no colour equals.
  constexpr uint32_t kCleared = 0xFFFFFFFFu;
  std::vector<uint32_t> screen(size_t(areaWidth) * size_t(areaHeight), kCleared);
  std::vector<uint32_t> saved;
  int cropped = 0;
  for (int k = 0; k < count; ++k) {
    TGifFrame& frame = *frames.FrameAt(k);
    if (frame.IsBlank()) continue;
    const int disposal = optimizer_steps::DisposalOf(frame);
    const int frameLeft = frame.FrameLeft(), frameTop = frame.FrameTop();
    const int width = frame.FrameWidth(), height = frame.FrameHeight();
    const int t = frame.HasTransparency() ? frame.TransparentIndex() : -1;
    const TGifColorMap& map = frame.EffectiveColorMap();
    uint32_t colors[256];
    for (int i = 0; i < 256; ++i)
      colors[i] = i < map.ColorCount() ? RGBToColor(map.EntryAt(i)) & 0xFFFFFFu : kCleared - 1;
    if (disposal == DisposalPrevious) saved = screen;

    // The rectangle of pixels that change the screen: a transparent pixel never does,
    // one the screen shows already does not either. An index past the map counts as a
    // change (what viewers show for it differs).
    const uint8_t* pixels = frame.PixelData();
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = pixels + size_t(y) * size_t(width);
      const int sy = frameTop + y;
      for (int x = 0; x < width; ++x) {
        if (row[x] == t) continue;
        const int sx = frameLeft + x;
        const uint32_t color = colors[row[x]];
        if (sx < screenWidth && sy < screenHeight && color != kCleared - 1 && screen[at(sx, sy)] == color) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        if (top < 0) top = y;
        bottom = y;
      }
    }

    // The frame as it is goes onto the screen; then its disposal.
    for (int y = 0; y < height && frameTop + y < screenHeight && frameLeft < screenWidth; ++y) {
      const uint8_t* row = pixels + size_t(y) * size_t(width);
      uint32_t* out = screen.data() + at(frameLeft, frameTop + y);
      for (int x = 0; x < width && frameLeft + x < screenWidth; ++x)
        if (row[x] != t) out[x] = colors[row[x]];
    }
    if (disposal == DisposalBackground) {
      for (int y = frameTop; y < std::min(frameTop + height, screenHeight); ++y)
        for (int x = frameLeft; x < std::min(frameLeft + width, screenWidth); ++x) screen[at(x, y)] = kCleared;
    } else if (disposal == DisposalPrevious) {
      screen.swap(saved);
    }

    // The first frame stays whole. A frame cleared afterwards clears its rectangle: a
    // smaller one would clear less. A frame reaching past the screen stays whole too:
    // viewers differ in what they make of such frames. What a frame leaves outside the
    // rectangle the screen showed anyway, so it shows the same cropped, and a frame
    // that restores the screen after itself restores the same.
    const bool withinScreen = frameLeft + width <= screenWidth && frameTop + height <= screenHeight;
    if (k == 0 || disposal == DisposalBackground || !withinScreen || right < 0) continue;
    const int newWidth = right - left + 1, newHeight = bottom - top + 1;
    if (newWidth == width && newHeight == height) continue;
    std::vector<uint8_t> whole(pixels, pixels + frame.PixelDataSize());
    std::vector<uint8_t> kept(size_t(newWidth) * size_t(newHeight));
    for (int y = 0; y < newHeight; ++y)
      std::copy_n(whole.data() + size_t(top + y) * size_t(width) + size_t(left), size_t(newWidth),
                  kept.data() + size_t(y) * size_t(newWidth));
    const size_t before = optimizer_steps::CodedSize(frame);
    optimizer_steps::ShrinkFrameBounds(frame, frameLeft + left, frameTop + top, newWidth, newHeight);
    std::copy(kept.begin(), kept.end(), frame.PixelData());
    frame.DiscardFrameBitmap();
    frame.DiscardFrameMask();
    if (optimizer_steps::CodedSize(frame) < before) {
      ++cropped;
      continue;
    }
    // Coded no shorter: the frame stays as it was.
    optimizer_steps::ShrinkFrameBounds(frame, frameLeft, frameTop, width, height);
    std::copy(whole.begin(), whole.end(), frame.PixelData());
    frame.DiscardFrameBitmap();
    frame.DiscardFrameMask();
  }
  return cropped;
}

std::string HtmlImageTag(const std::string& fileName, const std::string& stem, int width, int height) {
  return "<img src=\"" + Escaped(fileName) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" alt=\"" + Escaped(stem) + "\">";
}
