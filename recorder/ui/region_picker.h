// The frozen, dimmed picture of the screen on which the user drags the region to
// record (or clicks the window to record). What shows undimmed is exactly what will
// be recorded: the selection is kept in screen pixels and drawn in them, whatever
// the scale factor.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <optional>

class TRegionPicker : public QDialog {
  Q_OBJECT
public:
  enum TMode { DragRegion, ClickWindow };
  // screenPicture: the screen in its own pixels; the picker covers the widget area
  // of the screen (logical size = pixels / scale). windowAt gives the window under a
  // screen pixel, for ClickWindow.
  TRegionPicker(const QImage& screenPicture, qreal scale, TMode mode,
                std::function<std::optional<QRect>(QPoint)> windowAt = {}, QWidget* parent = nullptr);

  // The chosen rectangle in screen pixels (empty until chosen).
  QRect Selection() const { return selection_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QPointF Logical(const QMouseEvent* event) const;

  QImage picture_, dimmed_;
  qreal scale_;
  TMode mode_;
  std::function<std::optional<QRect>(QPoint)> windowAt_;
  QPointF anchor_;
  bool dragging_ = false;
  QRect selection_;
};
