#include "frame_list_edits.h"

#include <algorithm>
#include <vector>

#include "frame_requantize.h"
#include "gif_document.h"
#include "gif_extension.h"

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

// The colours of a frame's picture, row by row (transparent pixels by their colour).
std::vector<uint32_t> PictureColors(TGifFrame& frame, int& width, int& height) {
  const bool wasCached = frame.IsBitmapCached();
  const TBitmap* picture = frame.FrameBitmap();
  std::vector<uint32_t> colors;
  width = height = 0;
  if (picture) {
    width = picture->Width();
    height = picture->Height();
    colors.resize(size_t(width) * size_t(height));
    auto packed = [](TRGB c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16; };
    if (picture->BitsPerPixel() == 8) {
      // An index past the palette reads as black, as the picture shows it.
      uint32_t table[256] = {};
      const TPalette& palette = picture->Palette();
      for (size_t i = 0; i < std::min<size_t>(palette.size(), 256); ++i) table[i] = packed(palette[i]);
      for (int y = 0; y < height; ++y) {
        const uint8_t* row = picture->ScanLine(y);
        uint32_t* out = colors.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x) out[x] = table[row[x]];
      }
    } else {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) colors[size_t(y) * width + x] = packed(picture->ColorAt(x, y));
    }
  }
  if (!wasCached) frame.DiscardFrameBitmap();
  return colors;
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
  int cropped = 0;
  int previousWidth = 0, previousHeight = 0;
  const int count = frames.ItemCount();
  if (count < 2) return 0;
  std::vector<uint32_t> current = PictureColors(*frames.FrameAt(count - 1), previousWidth, previousHeight);
  for (int k = count - 1; k >= 1; --k) {
    const int width = previousWidth, height = previousHeight;
    int beforeWidth = 0, beforeHeight = 0;
    std::vector<uint32_t> before = PictureColors(*frames.FrameAt(k - 1), beforeWidth, beforeHeight);
    // A pixel outside the frame before counts as a colour of its own.
    auto same = [&](int x, int y) {
      return x < beforeWidth && y < beforeHeight &&
             current[size_t(y) * width + x] == before[size_t(y) * beforeWidth + x];
    };
    auto rowMatches = [&](int y) {
      for (int x = 0; x < width; ++x)
        if (!same(x, y)) return false;
      return true;
    };
    auto columnMatches = [&](int x) {
      for (int y = 0; y < height; ++y)
        if (!same(x, y)) return false;
      return true;
    };
    int top = 0, bottom = 0, left = 0, right = 0;
    for (int y = 0; y < height; ++y)
      if (!rowMatches(y)) {
        top = y;
        break;
      }
    for (int y = height - 1; y >= 0; --y)
      if (!rowMatches(y)) {
        bottom = y + 1;
        break;
      }
    for (int x = 0; x < width; ++x)
      if (!columnMatches(x)) {
        left = x;
        break;
      }
    for (int x = width - 1; x >= 0; --x)
      if (!columnMatches(x)) {
        right = x + 1;
        break;
      }
    if (left != right && top != bottom && !(left == 0 && top == 0 && right == width && bottom == height)) {
      TGifFrame& frame = *frames.FrameAt(k);
      const TBitmap* picture = frame.FrameBitmap();
      const TBitmap* mask = frame.FrameMask();
      picture = frame.FrameBitmap();
      TBitmap piece(right - left, bottom - top, picture->BitsPerPixel());
      piece.SetPalette(picture->Palette());
      const int bytesPerPixel = picture->BitsPerPixel() == 24 ? 3 : 1;
      if (picture->BitsPerPixel() == 8 || picture->BitsPerPixel() == 24) {
        for (int y = top; y < bottom; ++y)
          std::copy_n(picture->ScanLine(y) + size_t(left) * bytesPerPixel, size_t(right - left) * bytesPerPixel,
                      piece.ScanLine(y - top));
      } else {
        for (int y = top; y < bottom; ++y)
          for (int x = left; x < right; ++x) piece.SetIndexAt(x - left, y - top, picture->IndexAt(x, y));
      }
      if (mask) {
        std::vector<uint8_t> bytes(size_t(piece.Width()) * size_t(piece.Height()));
        bool any = false;
        for (int y = top; y < bottom; ++y)
          for (int x = left; x < right; ++x) {
            const uint8_t bit = uint8_t(mask->IndexAt(x, y));
            bytes[size_t(y - top) * piece.Width() + (x - left)] = bit;
            any |= bit != 0;
          }
        if (any) piece.SetMask(std::move(bytes));
      }
      const int frameLeft = frame.FrameLeft(), frameTop = frame.FrameTop();
      ReplaceFrameFromGraphic(frame, piece);
      frame.SetFrameBounds(std::min(frameLeft + left, 0xFFFF), std::min(frameTop + top, 0xFFFF), frame.FrameWidth(),
                           frame.FrameHeight());
      frame.DiscardFrameBitmap();
      ++cropped;
    }
    current = std::move(before);
    previousWidth = beforeWidth;
    previousHeight = beforeHeight;
  }
  return cropped;
}

std::string HtmlImageTag(const std::string& fileName, const std::string& stem, int width, int height) {
  return "<img src=\"" + Escaped(fileName) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" alt=\"" + Escaped(stem) + "\">";
}
