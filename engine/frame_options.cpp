/*
 * Reads a frame's editable settings into a TFrameOptions and writes such options back: bounds,
 * timing, transparency, disposal, input flag, comments and the first frame's looping.
 * ReadFrameOptions and ApplyFrameOptions mirror each other. The stored loop count is one less than
 * the plays given in LoopGif, and a stored 0 reads as endless. ApplyFrameOptions edits the frame's
 * control and comment blocks in place and adds them when missing. It changes the looping block on
 * frame 0 whichever frame is edited. ResizeFrameCanvas and FitScreenToFrames adjust a frame's size
 * and the screen around the frames.
 */
#include "frame_options.h"

#include <algorithm>

#include "frame_requantize.h"
#include "gif_document.h"
#include "gif_extension.h"

namespace {
// What the options ask of the looping block: leave it, drop it, or hold a count.
struct TLoopChange {
  // Keep leaves the first frame's looping block as it is, Remove deletes it, and Set writes Count,
  // where 0 means endless.
  enum { Keep, Remove, Set } Kind = Keep;
  uint16_t Count = 0;
};

TLoopChange LoopChangeFor(const TFrameOptions& options) {
  if (options.LoopInfinity) return {TLoopChange::Set, 0};
  if (!options.LoopGif) return {};
  const int n = *options.LoopGif;
  // LoopGif counts plays and the block counts repeats: LoopGif 3 stores 2, which ReadFrameOptions
  // gives back as 2 + 1 = 3. Negative values leave the block alone.
  if (n >= 2) return {TLoopChange::Set, uint16_t(std::min(n - 1, 65535))};
  if (n == 1 || n == 0) return {TLoopChange::Remove, 0};
  return {};
}

void FillControl(TGifGraphicControlExtension& control, const TFrameOptions& options) {
  // Milliseconds become hundredths by truncation, so 125 ms stores 12.
  if (options.DelayMilliseconds) control.SetDelayHundredths(*options.DelayMilliseconds / 10);
  if (options.TransparentIndex)
    control.SetTransparentIndex(*options.TransparentIndex);
  else
    control.SetTransparencyOn(false);
  // Transparent decides in the end whether transparency is on, whatever the index branch set.
  control.SetTransparencyOn(options.Transparent);
  // Any other disposal value keeps the mode the block already has.
  if (options.Disposal >= 0 && options.Disposal <= 3) control.SetDisposalMode(options.Disposal);
  control.SetWaitsForInput(options.WaitForInput);
}
}  // namespace

TFrameOptions ReadFrameOptions(const TGifDocument& document, int index) {
  auto& frames = const_cast<TGifDocument&>(document).FrameItems();
  TGifFrame* frame = frames.FrameAt(index);
  TFrameOptions options;
  options.Width = frame->FrameWidth();
  options.Height = frame->FrameHeight();
  options.Left = frame->FrameLeft();
  options.Top = frame->FrameTop();
  // When a frame holds several control or comment blocks, the last of each kind fills the options.
  for (const auto& extension : frame->FrameExtensions()) {
    if (auto* control = dynamic_cast<TGifGraphicControlExtension*>(extension.get())) {
      options.HasControl = true;
      options.DelayMilliseconds = control->DelayHundredths() * 10;
      options.TransparentIndex = control->TransparentIndex();
      try {
        options.TransparentColor = control->TransparentColorValue();
      } catch (...) {
        // A frame without any colour map has no colour to show.
        options.TransparentColor.reset();
      }
      options.WaitForInput = control->WaitsForInput();
      options.Transparent = control->TransparencyOn();
      options.Disposal = control->DisposalMode();
    } else if (auto* comment = dynamic_cast<TGifCommentExtension*>(extension.get())) {
      options.Comments = comment->CommentLines;
    }
  }
  // Looping is read from frame 0, which is where ApplyFrameOptions writes it.
  for (const auto& extension : frames.FrameAt(0)->FrameExtensions()) {
    if (auto* loop = dynamic_cast<TGifLoopExtension*>(extension.get())) {
      options.LoopInfinity = loop->LoopCount == 0;
      options.LoopGif = loop->LoopCount == 0 ? 0 : loop->LoopCount + 1;
    }
  }
  return options;
}

void ApplyFrameOptions(TGifDocument& document, int index, const TFrameOptions& options) {
  TGifFrame* target = document.FrameItems().FrameAt(index);
  // The offset is set at the frame's current size. The size changes only afterwards, through
  // ResizeFrameCanvas.
  target->SetFrameBounds(options.Left, options.Top, target->FrameWidth(), target->FrameHeight());
  ResizeFrameCanvas(*target, options.Width, options.Height);

  bool controlFound = false;
  // Every control block on the frame gets the options, and one is appended only when there is
  // none.
  for (const auto& extension : target->FrameExtensions())
    if (auto* control = dynamic_cast<TGifGraphicControlExtension*>(extension.get())) {
      FillControl(*control, options);
      controlFound = true;
    }
  if (!controlFound) {
    auto control = std::make_unique<TGifGraphicControlExtension>(target);
    FillControl(*control, options);
    target->FrameExtensions().AppendItem(std::move(control));
  }

  bool commentFound = false;
  for (int i = 0; i < target->FrameExtensions().ItemCount(); ++i) {
    auto* comment = dynamic_cast<TGifCommentExtension*>(target->FrameExtensions().ItemAt(i));
    if (!comment) continue;
    commentFound = true;
    if (options.Comments.empty())
      target->FrameExtensions().DeleteItem(i);
    else
      comment->CommentLines = options.Comments;
    // Only the first comment block is updated, or deleted when Comments is empty.
    break;
  }
  if (!commentFound && !options.Comments.empty()) {
    auto comment = std::make_unique<TGifCommentExtension>(target);
    comment->CommentLines = options.Comments;
    target->FrameExtensions().AppendItem(std::move(comment));
  }

  // The looping block belongs to the first frame, whichever frame is edited.
  const TLoopChange change = LoopChangeFor(options);
  TGifFrame* first = document.FrameItems().FrameAt(0);
  bool loopFound = false;
  for (int i = 0; i < first->FrameExtensions().ItemCount(); ++i) {
    auto* loop = dynamic_cast<TGifLoopExtension*>(first->FrameExtensions().ItemAt(i));
    if (!loop) continue;
    loopFound = true;
    if (change.Kind == TLoopChange::Set)
      loop->LoopCount = change.Count;
    else if (change.Kind == TLoopChange::Remove)
      first->FrameExtensions().DeleteItem(i);
    break;
  }
  // A new looping block goes at the end of the first frame's extension list.
  if (!loopFound && change.Kind == TLoopChange::Set) {
    auto loop = std::make_unique<TGifLoopExtension>(first);
    loop->LoopCount = change.Count;
    first->FrameExtensions().AppendItem(std::move(loop));
  }
}

void ResizeFrameCanvas(TGifFrame& frame, int width, int height) {
  // The same size keeps the picture as it is, colours and transparency included.
  if (width == frame.FrameWidth() && height == frame.FrameHeight()) return;
  const TBitmap* source = frame.FrameBitmap();
  TBitmap copy(width, height, source ? source->BitsPerPixel() : 8);
  if (source) {
    copy.SetPalette(source->Palette());
    // The overlap of the old and new sizes is copied from the top-left corner, so shrinking cuts
    // the right and bottom edges.
    const int w = std::min(width, source->Width()), h = std::min(height, source->Height());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (copy.IsIndexed())
          copy.SetIndexAt(x, y, source->IndexAt(x, y));
        else
          copy.SetColorAt(x, y, source->ColorAt(x, y));
      }
  } else {
    // A frame without a bitmap gets a two-colour black and white palette.
    copy.SetPalette(TPalette{TRGB{0, 0, 0}, TRGB{255, 255, 255}});
  }
  ReplaceFrameFromGraphic(frame, copy);
}

bool FitScreenToFrames(TGifDocument& document) {
  // The screen the file or the user set stays as it is; frames at an offset need it
  // to reach their right and bottom edges, so it grows where one would not fit.
  TGifHeader& header = document.ScreenHeader();
  int right = header.ScreenWidth(), bottom = header.ScreenHeight();
  for (const auto& frame : document.FrameItems()) {
    right = std::max(right, frame->FrameLeft() + frame->FrameWidth());
    bottom = std::max(bottom, frame->FrameTop() + frame->FrameHeight());
  }
  // The GIF screen size is 16-bit, so growth stops at 65535.
  right = std::min(right, 0xFFFF);
  bottom = std::min(bottom, 0xFFFF);
  // Returns true only when the size actually changed.
  if (right == header.ScreenWidth() && bottom == header.ScreenHeight()) return false;
  header.SetScreenSize(right, bottom);
  return true;
}
