/*
 * Returns the frame's existing graphic control block, or appends a new one to its extension list
 * and returns that.
 */
#include "frame_control.h"

#include <memory>

#include "gif_extension.h"
#include "gif_frame.h"

TGifGraphicControlExtension& EnsureControlExtension(TGifFrame& frame) {
  if (TGifGraphicControlExtension* control = frame.ControlExtension()) return *control;
  auto made = std::make_unique<TGifGraphicControlExtension>(&frame);
  TGifGraphicControlExtension& control = *made;
  frame.FrameExtensions().AppendItem(std::move(made));
  return control;
}
