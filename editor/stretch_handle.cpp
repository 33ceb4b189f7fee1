/*
 * Provides a floating widget that sits over the sibling widgets attached to it, paints grab
 * squares, and turns drags and arrow keys into new geometry for those widgets. AttachControl
 * reparents it to the controls' parent and sizes it to cover them with 2 pixels of margin left and
 * top and 3 right and bottom. Presses outside every control are passed to the widget beneath.
 * While a drag runs, mouse moves show a rubber-band outline from DraggedBounds, and the release
 * applies the same bounds through SetBounds. SetBounds shifts every control by this window's own
 * change in position and size. Locked blocks both dragging and SetBounds.
 */
#include "stretch_handle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <cstdlib>

#include "image_conversion.h"

// Handle numbers are 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right, 5 top middle, 7
// bottom middle, 6 left middle, 8 right middle, and 0 elsewhere (move). Corners need both
// distances under 5, and middles need under 3 along the edge. In a client 6 high, point (0,3)
// matches 1, then 3, then 6, and 6 is returned.
int HandleAt(QPoint point, QSize client) {
  // Later matches win; the halves are exact.
  const double x = point.x(), y = point.y(), l = 0, t = 0, r = client.width(), b = client.height();
  int handle = 0;
  auto near = [](double a, double c, double limit) { return std::abs(a - c) < limit; };
  if (near(x, l, 5) && near(y, t, 5)) handle = 1;
  if (near(x, r, 5) && near(y, b, 5)) handle = 4;
  if (near(x, r, 5) && near(y, t, 5)) handle = 2;
  if (near(x, l, 5) && near(y, b, 5)) handle = 3;
  if (near(x, (r - l) / 2, 3) && near(y, t, 5)) handle = 5;
  if (near(x, (r - l) / 2, 3) && near(y, b, 5)) handle = 7;
  if (near(y, (b - t) / 2, 3) && near(x, l, 5)) handle = 6;
  if (near(y, (b - t) / 2, 3) && near(x, r, 5)) handle = 8;
  return handle;
}

// Example: current (10,10) 45x45 gives L and T 12 and W and H 40. Handle 4 dragged from (40,40) to
// (50,45) with grid 1 gives width 50 and height 45, so the result is (10,10) 55x50.
QRect DraggedBounds(int handle, QPoint to, QPoint from, const QRect& current, int gridX, int gridY) {
  gridX = std::max(1, gridX);
  gridY = std::max(1, gridY);
  const int a = to.x(), b = to.y(), sx = from.x(), sy = from.y();
  // Worked out on the surrounded rectangle (2 pixels in from the window's left and
  // top, 3 from its right and bottom), so it follows the mouse exactly and its own
  // corner lands on the grid.
  const int L = current.x() + 2, T = current.y() + 2, W = current.width() - 5, H = current.height() - 5;
  // Integer division truncates toward zero, so a negative value snaps toward zero: with grid 8, -3
  // becomes 0.
  auto snapX = [&](int v) { return gridX * (v / gridX); };
  auto snapY = [&](int v) { return gridY * (v / gridY); };
  const bool movesLeft = handle == 0 || handle == 1 || handle == 3 || handle == 6;
  const bool movesTop = handle == 0 || handle == 1 || handle == 2 || handle == 5;
  const bool movesRight = handle == 2 || handle == 4 || handle == 8;
  const bool movesBottom = handle == 3 || handle == 4 || handle == 7;
  const int left = movesLeft ? snapX(a + L - sx) : L;
  const int top = movesTop ? snapY(b + T - sy) : T;
  int width = W, height = H;
  // A move (handle 0) keeps the size. A left or top handle keeps the opposite edge fixed by
  // growing the size as much as the edge moved out.
  if (handle != 0 && movesLeft) width = W + L - left;
  if (handle != 0 && movesTop) height = H + T - top;
  if (movesRight) width = snapX(a + W - sx);
  if (movesBottom) height = snapY(b + H - sy);
  // The surrounded rectangle is never narrower or shorter than 5.
  if (width <= 4) width = 5;
  if (height <= 4) height = 5;
  return QRect(left - 2, top - 2, width + 5, height + 5);
}

// The widget starts hidden and disabled until a control is attached. Mouse tracking lets the
// cursor follow the handles with no button down, and strong focus lets the arrow keys reach it.
TStretchHandle::TStretchHandle(QWidget* parent) : QWidget(parent) {
  setObjectName("StchHandle");
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  resize(24, 24);
  setEnabled(false);
  hide();
}

void TStretchHandle::AttachControl(QWidget* control) {
  if (!control) return;
  if (control->isWindow()) throw EBadChild(HandlesOnFormText);
  // A control already attached is ignored.
  for (const auto& c : controls_)
    if (c == control) return;
  // All attached controls must share one parent, so a control under another parent first clears
  // the set. The code then takes the first-control branch below.
  if (!controls_.empty() && controls_.front() && controls_.front()->parentWidget() != control->parentWidget())
    DetachAll();
  const QRect r = control->geometry();
  if (!controls_.empty()) {
    // Built from corner points, with right() + 3, the rectangle is 5 wider and 5 higher than the
    // control.
    const QRect grown(QPoint(r.left() - 2, r.top() - 2), QPoint(r.right() + 3, r.bottom() + 3));
    setGeometry(geometry().united(grown));
  } else {
    // The first control decides the parent and replaces any earlier size, and a stale outline is
    // hidden.
    setParent(control->parentWidget());
    if (outline_) outline_->hide();
    setEnabled(true);
    setGeometry(r.left() - 2, r.top() - 2, r.width() + 5, r.height() + 5);
    show();
  }
  controls_.emplace_back(control);
  // This falls back to moving, and raising keeps the squares above the siblings.
  activeHandle_ = 0;
  raise();
  setFocus();
}

void TStretchHandle::DetachAll() {
  controls_.clear();
  // Detaching also clears the lock and takes the widget out of any parent.
  Locked = false;
  resize(24, 24);
  setEnabled(false);
  hide();
  if (outline_) outline_->hide();
  setParent(nullptr);
}

void TStretchHandle::SetBounds(const QRect& bounds) {
  if (Locked) return;
  const QRect old = geometry();
  // Every control gets the same differences. Widening this window by 5 widens each attached
  // control by 5, and deleted controls (null QPointer) are skipped.
  const int dl = bounds.left() - old.left(), dt = bounds.top() - old.top();
  const int dw = bounds.width() - old.width(), dh = bounds.height() - old.height();
  for (const auto& c : controls_)
    if (c) c->setGeometry(c->x() + dl, c->y() + dt, c->width() + dw, c->height() + dh);
  setGeometry(bounds);
}

void TStretchHandle::SetColor(TColor color) {
  color_ = color;
  update();
}

void TStretchHandle::SetSecondaryColor(TColor color) {
  secondaryColor_ = color;
  update();
}

void TStretchHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // One control shows eight squares in the primary colour; several show only corner squares in the
  // secondary colour.
  const bool single = controls_.size() == 1;
  const QColor color(ColorToRgb(single ? color_ : secondaryColor_));
  for (const auto& c : controls_) {
    if (!c) continue;
    // The widget's rectangle here, grown by 2 on every side (right and bottom exclusive).
    const QRect g = c->geometry().translated(-pos());
    // For a 40x40 control in its 45x45 window, g is (2,2), l and t are 0 and r and b are 44. The
    // corner squares then start at 0 and 39, and the middle squares at 20.
    const int l = g.left() - 2, t = g.top() - 2, r = g.left() + g.width() + 2, b = g.top() + g.height() + 2;
    const int w = r - l, h = b - t;
    for (QPoint corner : {QPoint(l, t), QPoint(r - 5, t), QPoint(l, b - 5), QPoint(r - 5, b - 5)})
      painter.fillRect(QRect(corner, QSize(5, 5)), color);
    if (single) {
      painter.fillRect(QRect(l + w / 2 - 2, t, 5, 5), color);
      painter.fillRect(QRect(l + w / 2 - 2, b - 5, 5, 5), color);
      painter.fillRect(QRect(l, t + h / 2 - 2, 5, 5), color);
      painter.fillRect(QRect(r - 5, t + h / 2 - 2, 5, 5), color);
    }
  }
}

bool TStretchHandle::InsideControl(QPoint point) const {
  // The point arrives in this window's coordinates, while controls use the parent's, hence the
  // shift by pos().
  const QPoint inParent = point + pos();
  for (const auto& c : controls_)
    if (c && c->geometry().adjusted(-2, -2, 2, 2).contains(inParent)) return true;
  return false;
}

void TStretchHandle::PassOn(QMouseEvent* event) {
  // The press belongs to whatever lies beneath: the first sibling there, else the parent.
  QWidget* parent = parentWidget();
  if (!parent) return;
  const QPoint inParent = event->position().toPoint() + pos();
  QWidget* target = parent;
  QPoint local = inParent;
  for (QObject* child : parent->children()) {
    auto* sibling = qobject_cast<QWidget*>(child);
    // Hidden widgets and other stretch handles are skipped, so a press never goes back to a
    // handle.
    if (!sibling || sibling == this || qobject_cast<TStretchHandle*>(sibling) || sibling->isHidden()) continue;
    if (sibling->geometry().contains(inParent)) {
      target = sibling;
      local = inParent - sibling->pos();
      break;
    }
  }
  // The copy is sent synchronously, in the target's own coordinates.
  QMouseEvent copy(event->type(), QPointF(local), target->mapToGlobal(QPointF(local)), event->button(),
                   event->buttons(), event->modifiers());
  QApplication::sendEvent(target, &copy);
}

QPoint TStretchHandle::ClampToParent(QPoint point) const {
  if (!parentWidget()) return point;
  const QPoint p = point + pos();
  // The parent's width and height are included in the range, so a drag can reach one pixel past
  // the parent's last pixel.
  const QPoint clamped(std::clamp(p.x(), 0, parentWidget()->width()), std::clamp(p.y(), 0, parentWidget()->height()));
  return clamped - pos();
}

void TStretchHandle::ShowOutline(const QRect& bounds) {
  if (!parentWidget()) return;
  // The band is made lazily, and again when the handle has moved to another parent.
  if (!outline_ || outline_->parentWidget() != parentWidget())
    outline_ = new QRubberBand(QRubberBand::Rectangle, parentWidget());
  // The band is inset from the handle bounds toward the area the controls will take, 2 pixels from
  // the left and top.
  outline_->setGeometry(QRect(QPoint(bounds.left() + 2, bounds.top() + 2),
                              QPoint(bounds.left() + bounds.width() - 3, bounds.top() + bounds.height() - 3)));
  outline_->show();
  outline_->raise();
}

void TStretchHandle::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // A left press inside a control starts a drag unless locked. With several controls the active
  // handle stays at 0, so they only move. Other buttons inside are swallowed.
  if (InsideControl(point)) {
    if (event->button() == Qt::LeftButton && !Locked) {
      if (controls_.size() == 1) activeHandle_ = HandleAt(point, size());
      dragStart_ = point;
      dragging_ = true;
    }
    return;
  }
  setCursor(Qt::ArrowCursor);
  PassOn(event);
}

void TStretchHandle::mouseMoveEvent(QMouseEvent* event) {
  QPoint point = event->position().toPoint();
  // A left-button move with no drag running starts one at this point and does nothing else this
  // time.
  if ((event->buttons() & Qt::LeftButton) && !dragging_ && !Locked) {
    dragStart_ = point;
    dragging_ = true;
    return;
  }
  if (controls_.size() == 1 && !dragging_) {
    static const Qt::CursorShape cursors[9] = {Qt::ArrowCursor,    Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                               Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                               Qt::SizeHorCursor,  Qt::SizeVerCursor,   Qt::SizeHorCursor};
    activeHandle_ = HandleAt(point, size());
    // The cursor table is indexed by handle number.
    setCursor(Locked ? Qt::ForbiddenCursor : cursors[activeHandle_]);
  }
  if (dragging_) {
    point = ClampToParent(point);
    ShowOutline(DraggedBounds(activeHandle_, point, dragStart_, geometry(), GridX, GridY));
  }
}

void TStretchHandle::mouseReleaseEvent(QMouseEvent* event) {
  // Other buttons, and releases with no drag running, go to the widget beneath.
  if (!dragging_ || event->button() != Qt::LeftButton) {
    PassOn(event);
    return;
  }
  const QPoint point = ClampToParent(event->position().toPoint());
  // A drag that ends where it began leaves the bounds alone. Updating the parent repaints where
  // the squares were.
  if (point != dragStart_) SetBounds(DraggedBounds(activeHandle_, point, dragStart_, geometry(), GridX, GridY));
  if (outline_) outline_->hide();
  if (parentWidget()) parentWidget()->update();
  update();
  setFocus();
  dragging_ = false;
  setCursor(Qt::ArrowCursor);
}

void TStretchHandle::keyPressEvent(QKeyEvent* event) {
  QPoint step;
  switch (event->key()) {
    case Qt::Key_Left: step = QPoint(-1, 0); break;
    case Qt::Key_Up: step = QPoint(0, -1); break;
    case Qt::Key_Right: step = QPoint(1, 0); break;
    case Qt::Key_Down: step = QPoint(0, 1); break;
    default: QWidget::keyPressEvent(event); return;
  }
  // The step goes through SetBounds, so it moves the controls too, does nothing when locked, and
  // ignores the grid.
  SetBounds(geometry().translated(step));
}
