/*
 * Draws a boxed rectangle filled with one colour and emits Pressed on every mouse press; scene
 * colours of 0 to 1 per channel become bytes on the way in and come back as byte / 255, so a round
 * trip snaps each value to the nearest 1/255.
 */
#include "color_swatch.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

// Clamps, then rounds half away from zero: 0.5 gives 127.5 and so 128, -0.2 gives 0, and 1.3 gives
// 255.
int UnitToByte(double unit) { return int(std::lround(std::clamp(unit, 0.0, 1.0) * 255)); }

TColorSwatch::TColorSwatch(const QString& name, QSize size, QWidget* parent) : QFrame(parent) {
  setObjectName(name);
  setFixedSize(size);
  setFrameShape(QFrame::Box);
}

void TColorSwatch::SetColor(const QColor& color) {
  // Stored as RGB, so red(), green() and blue() in SceneColor read real channels whatever colour
  // spec the caller used.
  color_ = color.toRgb();
  update();
}

void TColorSwatch::SetSceneColor(const TGLColor& color) {
  SetColor(QColor(UnitToByte(color[0]), UnitToByte(color[1]), UnitToByte(color[2])));
}

void TColorSwatch::SetSceneColor(const std::array<double, 3>& color) {
  SetColor(QColor(UnitToByte(color[0]), UnitToByte(color[1]), UnitToByte(color[2])));
}

TGLColor TColorSwatch::SceneColor() const {
  // Alpha is always 1, whatever was set before.
  return {ByteToUnit(color_.red()), ByteToUnit(color_.green()), ByteToUnit(color_.blue()), 1.0f};
}

void TColorSwatch::mousePressEvent(QMouseEvent*) { emit Pressed(); }

void TColorSwatch::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), color_);
  // The base frame is painted after the fill, so the box outline shows on top of the colour.
  QFrame::paintEvent(event);
}
