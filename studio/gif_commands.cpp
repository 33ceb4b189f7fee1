/*
 * Reduces every frame's colours to the optimized palette with nearest-colour matching and the
 * engine's default bit depth, then optimizes the colour maps and redraws the form's display copy.
 * RequantizeFrames stores these choices in the document's conversion settings first, so
 * OptimizeAndShow repeats the reduction with the same choices.
 */
#include "gif_commands.h"

#include "color_reduction.h"
#include "gif_frame.h"
#include "gif_optimizer.h"
#include "reelcraft_form.h"

TGifCommands::TGifCommands(TReelcraftForm& form) : QObject(&form), form_(form) { setObjectName("GifCommands"); }

void TGifCommands::OptimizeAndShow() {
  TGifDocument& document = *form_.Document;
  OptimizeFrames(document, OptimizeColorMap, document.ConversionReduction, document.ConversionBits(),
                 document.ConversionDither);
  form_.ReplaceDisplayCopy();
  form_.ShowCurrentFrame();
}

void TGifCommands::RequantizeFrames() {
  // With no document or no frame, the conversion settings stay as they were.
  if (!form_.Document || form_.Document->FrameItems().ItemCount() == 0) return;
  TGifDocument& document = *form_.Document;
  document.ConversionReduction = ReductionOptimizedWindows;
  document.SetConversionBits(EngineSettings().DefaultReductionBits);
  document.ConversionDither = DitherNearest;

  // The last frame reduced and its picture are kept so that, if optimizing fails, that frame is
  // filled once more before a second try.
  TGifFrame* lastFrame = nullptr;
  TBitmap lastReduced;
  const int count = document.FrameItems().ItemCount();
  for (int i = 0; i < count; ++i) {
    TGifFrame* frame = document.FrameItems().FrameAt(i);
    try {
      const TBitmap* picture = frame->FrameBitmap();
      if (!picture) continue;
      TBitmap reduced = ReduceBitmapColors(*picture, document.ConversionReduction, document.ConversionDither,
                                           TPalette{}, document.ConversionBits());
      frame->ReplaceFromGraphic(&reduced);
      lastFrame = frame;
      lastReduced = std::move(reduced);
    } catch (const std::exception&) {
      // One frame that cannot be reduced keeps its colours; the others go on.
    }
  }
  try {
    OptimizeAndShow();
  } catch (const std::exception&) {
    try {
      if (lastFrame) lastFrame->ReplaceFromGraphic(&lastReduced);
      OptimizeAndShow();
    } catch (...) {
      // The frames have already been replaced, so the document is marked modified before the
      // second failure goes on to the caller.
      form_.MarkModified();
      throw;
    }
  }
  form_.MarkModified();
}
