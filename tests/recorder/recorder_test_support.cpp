/*
 * Reads a GIF document back the way the recording tests compare it. ComposeFrames paints each
 * frame's colour-map lookups onto one running 0x00RRGGBB screen and keeps a copy after each frame.
 * FrameDelays lists each frame's delay, or -1 where a frame has no control extension.
 */
#include "recorder_test_support.h"

#include <gtest/gtest.h>

#include "gif_extension.h"

std::vector<TPicture> ComposeFrames(TGifDocument& document) {
  std::vector<TPicture> shown;
  // The screen starts all 0, so any area no frame has covered reads as black.
  TPicture screen{document.Width(), document.Height(),
                  std::vector<uint32_t>(size_t(document.Width()) * document.Height(), 0)};
  for (int i = 0; i < document.FrameItems().ItemCount(); ++i) {
    TGifFrame& frame = *document.FrameItems().FrameAt(i);
    // A frame without a control extension counts as -1 and fails. Since each frame is painted over
    // the previous screen, only keep disposal makes that composition right.
    EXPECT_EQ(frame.ControlExtension() ? frame.ControlExtension()->DisposalMode() : -1, int(DisposalKeep));
    const TGifColorMap& map = frame.EffectiveColorMap();
    for (int y = 0; y < frame.FrameHeight(); ++y)
      for (int x = 0; x < frame.FrameWidth(); ++x) {
        const TRGB c = map.EntryAt(frame.PixelAt(x, y));
        screen.Pixels[size_t(frame.FrameTop() + y) * screen.Width + frame.FrameLeft() + x] =
            uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
      }
    // A copy is taken after each frame, so shown[i] is the screen once frame i is drawn.
    shown.push_back(screen);
  }
  return shown;
}

std::vector<int> FrameDelays(const TGifDocument& document) {
  std::vector<int> delays;
  for (int i = 0; i < document.FrameItems().ItemCount(); ++i) {
    const TGifGraphicControlExtension* control = document.FrameItems().FrameAt(i)->ControlExtension();
    delays.push_back(control ? control->DelayHundredths() : -1);
  }
  return delays;
}
