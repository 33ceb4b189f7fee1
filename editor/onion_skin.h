// Onion skin: the frame before the one being painted, shown faintly over it on the
// screen only, so a moving thing can be drawn a step on from where it was. It never
// reaches the picture that is saved.
#pragma once

#include <QImage>
#include <QObject>

#include "bitmap.h"

class QAction;
class QPainter;
class QRect;
class QToolBar;
class QWidget;

class TOnionSkin : public QObject {
  Q_OBJECT
public:
  // The toggle goes on the bar; `image` is the widget showing the picture.
  TOnionSkin(QWidget& image, QToolBar& bar);

  // What the viewer saw just before this frame, cut to the frame's place (so it lies
  // over the picture pixel for pixel). An empty bitmap (the first frame) shows none.
  void SetPreviousFrame(const TBitmap& picture);
  bool HasPreviousFrame() const { return !previous_.isNull(); }
  const QImage& PreviousFrame() const { return previous_; }
  // Shown when the toggle is on and there is a previous frame.
  bool IsShown() const;

  // Draws the skin over the area of the picture already painted by `painter`.
  void Paint(QPainter& painter, const QRect& area) const;

  // "Onion skin", checkable, on at first.
  QAction* ToggleAction = nullptr;
  // Faint enough that the frame being painted stays what the eye reads.
  static constexpr double Opacity = 0.3;

private:
  QWidget& image_;
  QImage previous_;
};
