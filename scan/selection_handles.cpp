/*
 * Draws the selection rectangle and the handles that edit it. The handles widget covers the whole
 * picture label and takes its mouse input, which the shape lets through. A press picks a handle or
 * the inside through HitTest. Each move then rebuilds the shape's geometry from its bounds at the
 * press plus the total distance moved, clamped to the label.
 */
#include "selection_handles.h"

#include <algorithm>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

TSelectShape::TSelectShape(QWidget* parent) : QWidget(parent) {
  setObjectName("SelectShape");
  // Presses reach the handles widget, which does the dragging.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void TSelectShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Dotted, black over white, so it shows on any picture.
  painter.setPen(QPen(Qt::white, 1));
  // Shrunk by one so the 1-pixel pen's right and bottom edges stay inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TSelectionHandles::TSelectionHandles(QWidget* parent) : QWidget(parent) {
  setObjectName("StchHandle");
  // Hidden and disabled, it takes no mouse input until AttachControl.
  setEnabled(false);
  hide();
  parent->installEventFilter(this);
}

void TSelectionHandles::AttachControl(QWidget* shape) {
  shape_ = shape;
  setGeometry(parentWidget()->rect());
  setEnabled(true);
  show();
  raise();
  update();
}

void TSelectionHandles::DetachAll() {
  shape_ = nullptr;
  dragging_ = -1;
  setEnabled(false);
  hide();
}

bool TSelectionHandles::eventFilter(QObject* watched, QEvent* event) {
  // Keeps covering the picture when the label is resized for a new one.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

QRect TSelectionHandles::HandleRect(int handle) const {
  const QRect b = shape_->geometry();
  const int xs[3] = {b.left(), b.left() + b.width() / 2, b.left() + b.width()};
  const int ys[3] = {b.top(), b.top() + b.height() / 2, b.top() + b.height()};
  static const int column[8] = {0, 1, 2, 2, 2, 1, 0, 0};
  static const int row[8] = {0, 0, 0, 1, 2, 2, 2, 1};
  // For a shape at (10,20) sized 40x30, handle 4 (bottom-right) centres on (50,50), giving
  // (47,47,6,6).
  return QRect(xs[column[handle]] - HandleSize / 2, ys[row[handle]] - HandleSize / 2, HandleSize, HandleSize);
}

int TSelectionHandles::HitTest(QPoint at) const {
  if (!shape_) return -1;
  for (int handle = 0; handle < 8; ++handle)
    if (HandleRect(handle).adjusted(-1, -1, 1, 1).contains(at)) return handle;
  return shape_->geometry().contains(at) ? 8 : -1;
}

void TSelectionHandles::paintEvent(QPaintEvent*) {
  if (!shape_) return;
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  for (int handle = 0; handle < 8; ++handle) painter.drawRect(HandleRect(handle).adjusted(0, 0, -1, -1));
}

void TSelectionHandles::mousePressEvent(QMouseEvent* event) {
  dragging_ = event->button() == Qt::LeftButton ? HitTest(event->position().toPoint()) : -1;
  dragStart_ = event->position().toPoint();
  if (shape_) startBounds_ = shape_->geometry();
}

void TSelectionHandles::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ < 0 || !shape_) return;
  const QPoint delta = event->position().toPoint() - dragStart_;
  const QRect area = parentWidget()->rect();
  QRect b = startBounds_;
  if (dragging_ == 8) {
    // The upper bound is floored at 0 so clamp stays valid when the shape is larger than the
    // label.
    b.moveTo(std::clamp(b.left() + delta.x(), 0, std::max(0, area.width() - b.width())),
             std::clamp(b.top() + delta.y(), 0, std::max(0, area.height() - b.height())));
  } else {
    // Which edges this handle moves.
    static const bool left[8] = {true, false, false, false, false, false, true, true};
    static const bool top[8] = {true, true, true, false, false, false, false, false};
    static const bool right[8] = {false, false, true, true, true, false, false, false};
    static const bool bottom[8] = {false, false, false, false, true, true, true, false};
    int l = b.left(), t = b.top(), r = b.left() + b.width(), btm = b.top() + b.height();
    // Each moved edge stops one pixel short of the opposite one: handle 6 of (10,20,40,30) dragged
    // by (+50,0) puts the left edge at 49, a width of 1.
    if (left[dragging_]) l = std::clamp(l + delta.x(), 0, r - 1);
    if (right[dragging_]) r = std::clamp(r + delta.x(), l + 1, area.width());
    if (top[dragging_]) t = std::clamp(t + delta.y(), 0, btm - 1);
    if (bottom[dragging_]) btm = std::clamp(btm + delta.y(), t + 1, area.height());
    b = QRect(l, t, r - l, btm - t);
  }
  if (b != shape_->geometry()) {
    shape_->setGeometry(b);
    update();
    emit BoundsChanged(b);
  }
}

void TSelectionHandles::mouseReleaseEvent(QMouseEvent*) { dragging_ = -1; }
