// Sizing handles around one or more sibling widgets: drag them (or the inside) to
// move and resize the widgets, or use the arrow keys to move them a pixel at a time.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <stdexcept>
#include <vector>

#include "gif_types.h"

class QRubberBand;

class EBadChild : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* HandlesOnFormText = "Handles can not be attached to a Form!";

// The handle (0 moves, 1 to 8 size) under point in a client rectangle of the given
// size, for one attached widget.
int HandleAt(QPoint point, QSize client);
// New bounds after dragging handle from (sx, sy) to (a, b), both relative to the
// handle window whose bounds are current; steps of gridX and gridY (0 counts as 1).
QRect DraggedBounds(int handle, QPoint to, QPoint from, const QRect& current, int gridX, int gridY);

class TStretchHandle : public QWidget {
  Q_OBJECT
public:
  explicit TStretchHandle(QWidget* parent = nullptr);

  // Raises EBadChild for a top-level window.
  void AttachControl(QWidget* control);
  void DetachAll();
  int ControlCount() const { return int(controls_.size()); }
  QWidget* Control(int index) const { return controls_.at(size_t(index)); }

  // Moves and resizes every attached widget by the same differences as this window,
  // unless locked.
  void SetBounds(const QRect& bounds);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TColor SecondaryColor() const { return secondaryColor_; }
  void SetSecondaryColor(TColor color);
  bool Locked = false;
  int GridX = 1, GridY = 1;
  bool SnapToGrid() const { return GridX > 1 || GridY > 1; }
  void SetSnapToGrid(bool on) { GridX = GridY = on ? 8 : 1; }
  int ActiveHandle() const { return activeHandle_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool InsideControl(QPoint point) const;
  void PassOn(QMouseEvent* event);
  QPoint ClampToParent(QPoint point) const;
  void ShowOutline(const QRect& bounds);

  std::vector<QPointer<QWidget>> controls_;
  TColor color_ = clBlack, secondaryColor_ = 0x808080;
  QPoint dragStart_;
  bool dragging_ = false;
  int activeHandle_ = 0;
  QRubberBand* outline_ = nullptr;
};
