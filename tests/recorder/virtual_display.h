// A virtual X server (Xvfb) the tests start for themselves and end, and a window on
// it whose contents the test draws: each picture in one request, so a screen
// picture taken meanwhile shows one whole picture or the one before, never a mix.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gif_types.h"
#include "recorder_test_support.h"

class TVirtualDisplay {
public:
  // Starts Xvfb with one screen of the size and depth given; fails the test (and
  // leaves Name() empty) when it does not come up.
  TVirtualDisplay(int width, int height, int depth = 24);
  ~TVirtualDisplay();
  TVirtualDisplay(const TVirtualDisplay&) = delete;
  TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

  const std::string& Name() const { return name_; }
  // Ends the server at once, as when the display goes away under a recording.
  void Kill();

private:
  pid_t server_ = -1;
  std::string name_;
};


class TPatternWindow {
public:
  // A borderless window at the rectangle, above everything (no window manager runs).
  TPatternWindow(const std::string& display, const TRect& at);
  ~TPatternWindow();
  TPatternWindow(const TPatternWindow&) = delete;
  TPatternWindow& operator=(const TPatternWindow&) = delete;

  // Puts the picture on the window in one request and returns once the server has
  // done it.
  void Show(const TPicture& picture);
  // Moves the mouse pointer to a screen point.
  void MovePointer(int x, int y);

private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_pixmap_t pixmap_ = 0;
  xcb_gcontext_t gc_ = 0;
  TRect at_;
};
