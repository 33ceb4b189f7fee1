// The selection over a scanned picture: a dotted rectangle (`SelectShape`) and the
// sizing handles around it (`StchHandle`), which move it by its inside and resize it
// by its eight handles, in whole pixels, always within the picture.
#pragma once

#include <QRect>
#include <QWidget>

class TSelectShape : public QWidget {
public:
  explicit TSelectShape(QWidget* parent);

protected:
  void paintEvent(QPaintEvent* event) override;
};

class TSelectionHandles : public QWidget {
  Q_OBJECT
public:
  // Covers the whole parent (the picture) and takes its mouse input.
  explicit TSelectionHandles(QWidget* parent);

  // Puts the handles around the shape; they move and size it from now on.
  void AttachControl(QWidget* shape);
  // Releases the shape and hides the handles.
  void DetachAll();
  QWidget* Attached() const { return shape_; }

  static constexpr int HandleSize = 6;

signals:
  void BoundsChanged(const QRect& bounds);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // 0..7 clockwise from the top-left corner, 8 inside, -1 nowhere.
  int HitTest(QPoint at) const;
  QRect HandleRect(int handle) const;

  QWidget* shape_ = nullptr;
  int dragging_ = -1;
  QPoint dragStart_;
  QRect startBounds_;
};
