// What the user chose for a screen recording, kept between recordings.
#pragma once

#include <QKeySequence>
#include <QRect>

struct TRecordChoice {
  enum TSource { WholeScreen, Window, Region };
  TSource Source = Region;
  int FramesPerSecond = 10;
  bool ShowsCursor = true;
  int CountdownSeconds = 3;
  // Ends the recording from anywhere on the desktop; none when empty.
  QKeySequence StopKey = QKeySequence(Qt::Key_F10);
  // Chosen in the picker: screen pixels.
  QRect DeviceRegion;
};

// A rectangle of widget (logical) coordinates in screen pixels at this scale factor:
// each edge goes to the nearest pixel edge, so the picker shows as selected exactly
// the pixels that are recorded, whatever the factor.
QRect DeviceRect(const QRectF& logical, qreal scale);
