// Synthetic mouse input for the editor tests: presses, moves and releases sent
// straight to a widget, as the window system would deliver them.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <initializer_list>

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

inline void Press(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(widget, QEvent::MouseButtonPress, at, button, button);
}
inline void MoveHeld(QWidget* widget, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
  SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, buttons);
}
inline void Release(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// A left-button drag from one point through the others, released at the last.
inline void Drag(QWidget* widget, std::initializer_list<QPoint> path) {
  auto it = path.begin();
  Press(widget, *it);
  for (++it; it != path.end(); ++it) MoveHeld(widget, *it);
  Release(widget, *(path.end() - 1));
}
