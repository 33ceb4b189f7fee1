// Animations for the range and transform tests, and what a viewer sees of them.
#pragma once

#include <memory>
#include <vector>

#include "gif_extension.h"
#include "gif_test_util.h"
#include "screen_composer.h"

namespace range_test {

using Screen = std::vector<TScreenPixel>;

inline TGifGraphicControlExtension& Control(TGifFrame& frame) {
  if (!frame.ControlExtension())
    frame.FrameExtensions().AppendItem(std::make_unique<TGifGraphicControlExtension>(&frame));
  return *frame.ControlExtension();
}

inline int Delay(TGifFrame& frame) { return frame.ControlExtension() ? frame.ControlExtension()->DelayHundredths() : 0; }

inline int Disposal(TGifFrame& frame) { return frame.ControlExtension() ? frame.ControlExtension()->DisposalMode() : 0; }

inline void AddLoop(TGifDocument& document, uint16_t count) {
  TGifFrame* first = document.FrameItems().FrameAt(0);
  auto loop = std::make_unique<TGifLoopExtension>(first);
  loop->LoopCount = count;
  first->FrameExtensions().AppendItem(std::move(loop));
}

// Frames holding a looping block, by index.
inline std::vector<int> FramesWithLoop(const TGifDocument& document) {
  std::vector<int> found;
  for (int i = 0; i < document.FrameItems().ItemCount(); ++i)
    for (const auto& e : document.FrameItems().FrameAt(i)->FrameExtensions())
      if (dynamic_cast<TGifLoopExtension*>(e.get())) found.push_back(i);
  return found;
}

// `count` whole frames of 4 x 2, frame i filled with global colour i + 1 and shown
// (i + 1) * 10 hundredths; the animation loops for ever.
inline void MakeStrip(TGifDocument& document, int count) {
  SetGlobalColors(document, 16);
  document.ScreenHeader().SetScreenSize(4, 2);
  for (int i = 0; i < count; ++i) {
    TGifFrame* frame = AddFrame(document, 0, 0, 4, 2, std::vector<uint8_t>(8, uint8_t(i + 1)));
    Control(*frame).SetDelayHundredths((i + 1) * 10);
  }
  AddLoop(document, 0);
}

// Frames that paint over each other: a whole first frame, a pixel with disposal
// "previous", a half-transparent corner with disposal "background", a frame that
// paints one pixel again. Screen 4 x 2, global colours.
inline void MakeLayered(TGifDocument& document) {
  SetGlobalColors(document, 8);
  document.ScreenHeader().SetScreenSize(4, 2);
  Control(*AddFrame(document, 0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1})).SetDelayHundredths(10);
  TGifGraphicControlExtension& second = Control(*AddFrame(document, 2, 1, 1, 1, {2}));
  second.SetDelayHundredths(20);
  second.SetDisposalMode(DisposalPrevious);
  TGifGraphicControlExtension& third = Control(*AddFrame(document, 0, 0, 2, 2, {3, 0, 0, 3}));
  third.SetDelayHundredths(30);
  third.SetDisposalMode(DisposalBackground);
  third.SetTransparencyOn(true);
  third.SetTransparentIndex(0);
  Control(*AddFrame(document, 3, 0, 1, 1, {4})).SetDelayHundredths(40);
  AddLoop(document, 0);
}

inline std::vector<Screen> Screens(TGifDocument& document) {
  TScreenComposer composer(document.Width(), document.Height());
  std::vector<Screen> screens;
  for (const auto& frame : document.FrameItems()) {
    composer.Show(*frame);
    screens.push_back(composer.Screen());
  }
  return screens;
}

// The screens as a viewer shows them every hundredth of a second.
inline std::vector<Screen> Timeline(TGifDocument& document) {
  std::vector<Screen> ticks;
  const std::vector<Screen> screens = Screens(document);
  for (size_t i = 0; i < screens.size(); ++i)
    for (int t = 0; t < Delay(*document.FrameItems().FrameAt(int(i))); ++t) ticks.push_back(screens[i]);
  return ticks;
}

// Saved and read again, so what is checked is what a file holds.
inline void RoundTrip(TGifDocument& document) {
  const Bytes bytes = SaveBytes(document);
  LoadBytes(document, bytes);
}

inline TScreenPixel GlobalColor(TGifDocument& document, int index) {
  return 0xFF000000u | RGBToColor(document.ScreenColorMap().EntryAt(index));
}

}  // namespace range_test
