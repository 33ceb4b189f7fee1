#include "frame_requantize.h"

#include <array>

#include "color_reduction.h"
#include "gif_document.h"

namespace {
// Colours the quantizer keeps apart beside the 20 system colours.
constexpr int QuantizedColors = 236;
}  // namespace

TBitmap RequantizedBitmap(const TBitmap& picture, int bits) {
  // With no more colours than the quantizer keeps, it merges nothing: the palette is
  // those colours in tree order, whatever the order of the pixels, and each of them
  // finds its entry in the lookup from the start. Every pixel's new index then
  // depends on its colour alone, so one pixel of each index in use gives the palette
  // and the new index of every pixel.
  if (picture.BitsPerPixel() != 8 || picture.Empty())
    return ReduceBitmapColors(picture, ReductionOptimizedWindows, DitherNearest, TPalette{}, bits);
  std::array<bool, 256> used{};
  int count = 0;
  for (int y = 0; y < picture.Height() && count <= QuantizedColors; ++y) {
    const uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x)
      if (!used[row[x]]) {
        used[row[x]] = true;
        ++count;
      }
  }
  if (count > QuantizedColors)
    return ReduceBitmapColors(picture, ReductionOptimizedWindows, DitherNearest, TPalette{}, bits);

  TBitmap sample(count, 1, 8);
  sample.SetPalette(picture.Palette());
  uint8_t* indexes = sample.ScanLine(0);
  for (int i = 0, n = 0; i < 256; ++i)
    if (used[size_t(i)]) indexes[n++] = uint8_t(i);
  const TBitmap reducedSample = ReduceBitmapColors(sample, ReductionOptimizedWindows, DitherNearest, TPalette{}, bits);
  if (reducedSample.Empty()) return reducedSample;
  std::array<uint8_t, 256> newIndex{};
  for (int n = 0; n < count; ++n) newIndex[indexes[n]] = reducedSample.ScanLine(0)[n];

  TBitmap result(picture.Width(), picture.Height(), 8);
  result.SetPalette(reducedSample.Palette());
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* from = picture.ScanLine(y);
    uint8_t* to = result.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x) to[x] = newIndex[from[x]];
  }
  return result;
}

std::vector<uint8_t> MaskBytes(const TBitmap& mask) {
  std::vector<uint8_t> bytes(size_t(mask.Width()) * size_t(mask.Height()));
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) bytes[size_t(y) * mask.Width() + x] = uint8_t(mask.IndexAt(x, y));
  return bytes;
}

void ReplaceFrameFromGraphic(TGifFrame& frame, const TBitmap& picture) {
  frame.DiscardFrameBitmap();
  frame.SetFramePalette(nullptr);
  frame.ReplaceFromGraphic(&picture);
}

int RequantizeFrameColors(TGifDocument& document, TBitmap& lastReduced) {
  int last = -1;
  const int count = document.FrameItems().ItemCount();
  for (int i = 0; i < count; ++i) {
    TGifFrame* frame = document.FrameItems().FrameAt(i);
    // Without a picture of its own, a frame's picture is made from its GIF pixels
    // and is indexed: it fits, and decoding it only to find that out is what made
    // this slow on long animations.
    if (!frame->IsBitmapCached()) continue;
    try {
      const bool wasCached = frame->IsBitmapCached();
      // The mask first: making it may make the picture again.
      const TBitmap* mask = frame->FrameMask();
      const TBitmap* picture = frame->FrameBitmap();
      if (!picture) continue;
      // A picture of palette colours already fits a GIF colour map: it keeps its
      // exact colours. Only true-colour pictures are reduced.
      if (picture->IsIndexed()) {
        if (!wasCached) frame->DiscardFrameBitmap();
        continue;
      }
      TBitmap reduced = RequantizedBitmap(*picture, document.ConversionBits());
      // Transparent pixels stay transparent through the new colours.
      if (mask) reduced.SetMask(MaskBytes(*mask));
      ReplaceFrameFromGraphic(*frame, reduced);
      // Long animations would otherwise keep every frame's picture twice.
      if (!wasCached) frame->DiscardFrameBitmap();
      last = i;
      lastReduced = std::move(reduced);
    } catch (const std::exception&) {
      // One frame that cannot be reduced keeps its colours; the others go on.
    }
  }
  return last;
}
