#include "region_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

QRect DeviceRect(const QRectF& logical, qreal scale) {
  const QRectF r = logical.normalized();
  const int left = int(std::lround(r.left() * scale)), top = int(std::lround(r.top() * scale));
  const int right = int(std::lround(r.right() * scale)), bottom = int(std::lround(r.bottom() * scale));
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

TRegionPicker::TRegionPicker(const QImage& screenPicture, qreal scale, TMode mode,
                             std::function<std::optional<QRect>(QPoint)> windowAt, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(screenPicture.convertToFormat(QImage::Format_RGB32).copy()),
      scale_(scale),
      mode_(mode),
      windowAt_(std::move(windowAt)) {
  setObjectName("RegionPicker");
  setWindowTitle(mode == ClickWindow ? "Click the window to record" : "Drag the region to record");
  setCursor(mode == ClickWindow ? Qt::PointingHandCursor : Qt::CrossCursor);
  setMouseTracking(true);
  picture_.setDevicePixelRatio(1);
  // Half brightness: dark enough to tell from the selection, light enough to aim by.
  dimmed_ = picture_;
  for (int y = 0; y < dimmed_.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(dimmed_.scanLine(y));
    for (int x = 0; x < dimmed_.width(); ++x) row[x] = 0xFF000000u | ((row[x] >> 1) & 0x7F7F7Fu);
  }
  resize(QSizeF(picture_.width() / scale, picture_.height() / scale).toSize());
}

QPointF TRegionPicker::Logical(const QMouseEvent* event) const { return event->position(); }

void TRegionPicker::paintEvent(QPaintEvent*) {
  // Composed in screen pixels, then shown at the screen's own scale: the widget's
  // painter copies it pixel for pixel, so every edge lands where it is recorded.
  QImage shown = dimmed_;
  if (!selection_.isEmpty()) {
    QPainter screen(&shown);
    screen.drawImage(selection_.topLeft(), picture_, selection_);
    // The frame lies around the selection, never on a pixel that is recorded.
    screen.setPen(QPen(QColor(255, 200, 0), 0));
    screen.setBrush(Qt::NoBrush);
    screen.drawRect(selection_.adjusted(-1, -1, 0, 0));
    QFont font = screen.font();
    font.setPixelSize(std::max(10, int(14 * scale_)));
    screen.setFont(font);
    const int textHeight = QFontMetrics(font).height();
    const int baseline = selection_.top() - 4 - textHeight >= 0
                             ? selection_.top() - 6
                             : std::min(selection_.bottom() + 4 + textHeight, picture_.height() - 2);
    screen.setPen(Qt::white);
    screen.drawText(QPoint(selection_.left(), baseline),
                    QString("%1 x %2").arg(selection_.width()).arg(selection_.height()));
    // The label may not cover the selection either.
    screen.drawImage(selection_.topLeft(), picture_, selection_);
  }
  shown.setDevicePixelRatio(scale_);
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), shown);
}

void TRegionPicker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    reject();
    return;
  }
  if (mode_ == ClickWindow) {
    // The window under the click, whether or not the pointer moved there first.
    mouseMoveEvent(event);
    if (!selection_.isEmpty()) accept();
    return;
  }
  anchor_ = Logical(event);
  dragging_ = true;
  selection_ = {};
  update();
}

void TRegionPicker::mouseMoveEvent(QMouseEvent* event) {
  if (mode_ == ClickWindow) {
    const QRect previous = selection_;
    std::optional<QRect> window;
    if (windowAt_) window = windowAt_(DeviceRect(QRectF(Logical(event), QSizeF(0, 0)), scale_).topLeft());
    selection_ = window ? window->intersected(picture_.rect()) : QRect();
    if (selection_ != previous) update();
    return;
  }
  if (!dragging_) return;
  selection_ = DeviceRect(QRectF(anchor_, Logical(event)), scale_).intersected(picture_.rect());
  update();
}

void TRegionPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (mode_ != DragRegion || !dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  selection_ = DeviceRect(QRectF(anchor_, Logical(event)), scale_).intersected(picture_.rect());
  // A click without a drag is not a region; the user drags again.
  if (selection_.width() >= 2 && selection_.height() >= 2)
    accept();
  else
    selection_ = {};
  update();
}

void TRegionPicker::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    selection_ = {};
    reject();
  } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mode_ == DragRegion) {
    // Enter takes the whole screen.
    selection_ = picture_.rect();
    accept();
  }
}
