// A whole screen recording as the user meets it: what to record (the region picker
// on X11, the desktop's own dialog on Wayland), the countdown, the floating control
// and the stop key, then the animation made of what was recorded.
#pragma once

#include <QString>
#include <memory>

#include "gif_document.h"
#include "record_choice.h"

class QWidget;

struct TRecordingResult {
  // None when the user cancelled before anything was recorded.
  std::unique_ptr<TGifDocument> Document;
  // Set when the recording ended early: the document holds what came before.
  QString Warning;
};

// Whether the desktop, not this program, chooses what is recorded (a Wayland
// session, where no program may read the screen by itself).
bool DesktopChoosesSource();

// Throws ERecordError when recording cannot start or nothing was recorded.
TRecordingResult RecordScreen(QWidget* parent, const TRecordChoice& choice);
