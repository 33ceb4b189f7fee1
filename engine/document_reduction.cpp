#include "document_reduction.h"

#include "color_reduction.h"
#include "gif_optimizer.h"

namespace {
std::vector<uint8_t> MaskBytesOf(const TBitmap& mask) {
  std::vector<uint8_t> bytes(size_t(mask.Width()) * size_t(mask.Height()));
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) bytes[size_t(y) * mask.Width() + x] = uint8_t(mask.IndexAt(x, y));
  return bytes;
}

void ReduceFrame(TGifDocument& document, TGifFrame& frame) {
  // The mask first: making it may make the picture again.
  const TBitmap* mask = frame.FrameMask();
  std::vector<uint8_t> maskBytes = mask ? MaskBytesOf(*mask) : std::vector<uint8_t>{};
  // From the colours the frame was made from when it still has them: reducing what
  // was reduced once already can only lose more.
  const std::shared_ptr<const TBitmap> source = frame.SharedSourceColors();
  const TBitmap* picture = source ? source.get() : frame.FrameBitmap();
  if (!picture) return;
  TBitmap reduced = ReduceBitmapColors(*picture, document.ConversionReduction, document.ConversionDither,
                                       TPalette{}, document.ConversionBits());
  if (!maskBytes.empty()) reduced.SetMask(std::move(maskBytes));
  auto give = [&] {
    frame.DiscardFrameBitmap();
    frame.SetFramePalette(nullptr);
    frame.ReplaceFromGraphic(&reduced);
    // Kept for the next reduction, which may ask for more colours again.
    frame.KeepSourceColors(source);
  };
  try {
    give();
  } catch (const std::exception&) {
    give();  // once more, as the first attempt may have run out of room half-way
  }
}
}  // namespace

void SetReduceChoices(TGifDocument& document, const TReduceChoices& choices) {
  document.SetConversionBits(choices.Bits);
  document.ConversionReduction = choices.Method;
  document.ImageCompression = choices.Compression;
}

void ReduceDocumentColors(TGifDocument& document, const TReduceChoices& choices, int selectedFrame) {
  SetReduceChoices(document, choices);
  document.ConversionDither = choices.Dither;
  const int count = document.FrameItems().ItemCount();
  const int first = choices.AllFrames ? 0 : selectedFrame;
  const int last = choices.AllFrames ? count - 1 : selectedFrame;
  if (!choices.AllFrames && (selectedFrame < 0 || selectedFrame >= count)) throw EListError(selectedFrame);
  document.ReportProgress(&document, ProgressStarted, 0, false, GifText::Optimizing);
  try {
    for (int i = first; i <= last; ++i) {
      ReduceFrame(document, *document.FrameItems().FrameAt(i));
      document.ReportProgress(&document, ProgressRunning, (i - first + 1) * 100 / (last - first + 1), false,
                              GifText::Optimizing);
    }
    OptimizeFrames(document, OptimizeColorMap, document.ConversionReduction, document.ConversionBits(),
                   document.ConversionDither);
  } catch (...) {
    document.ReportProgress(&document, ProgressEnded, 0, true, GifText::Optimizing);
    throw;
  }
  document.ReportProgress(&document, ProgressEnded, 100, true, GifText::Optimizing);
}
