// A flat rectangle of one colour that reports presses (the designer's colour shapes).
#pragma once

#include <QColor>
#include <QFrame>

#include "scene.h"

class TColorSwatch : public QFrame {
  Q_OBJECT
public:
  TColorSwatch(const QString& name, QSize size, QWidget* parent);
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);

  // Scene colour (0..1 each) to swatch: each component rounded to a byte.
  void SetSceneColor(const TGLColor& color);
  void SetSceneColor(const std::array<double, 3>& color);
  // Swatch to scene colour, alpha 1.
  TGLColor SceneColor() const;

signals:
  void Pressed();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QColor color_ = Qt::white;
};

// Byte to the scene's 0..1 and back.
inline float ByteToUnit(int byte) { return byte / 255.0f; }
int UnitToByte(double unit);
