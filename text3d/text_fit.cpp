#include "text_fit.h"

#include <QMatrix4x4>
#include <algorithm>
#include <cmath>

#include "glyph_outlines.h"

namespace {
// The scene pass's transform of an object, in panel pixels (Z dropped by the
// orthographic projection): translate (8, 28), scale 40, the offset / 30, the turns
// and the object's own scale.
constexpr float OriginX = 8, OriginY = 28, PixelsPerUnit = 40, OffsetDivisor = 30;

QMatrix4x4 ObjectTransform(const TSceneObject& text) {
  QMatrix4x4 m;
  m.translate(OriginX, OriginY, 0);
  m.scale(PixelsPerUnit, PixelsPerUnit, 1);
  m.translate(text.X / OffsetDivisor, text.Y / OffsetDivisor, text.Z / OffsetDivisor);
  m.rotate(float(text.RotationX + 40), 1, 0, 0);
  m.rotate(float(text.RotationY + 180), 0, 1, 0);
  m.rotate(float(text.RotationZ + 180), 0, 0, 1);
  m.scale(float(text.ScaleX), float(text.ScaleY), float(text.ScaleZ));
  return m;
}
}  // namespace

QRectF TextPanelBounds(const TSceneObject& text, const QRectF& emBounds) {
  if (emBounds.isEmpty()) return {};
  const QMatrix4x4 m = ObjectTransform(text);
  double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
  for (double x : {emBounds.left(), emBounds.right()})
    for (double y : {emBounds.top(), emBounds.bottom()})
      for (double z : {0.0, double(-GlyphExtrusion)}) {
        const QVector3D p = m.map(QVector3D(float(x), float(y), float(z)));
        left = std::min(left, double(p.x()));
        right = std::max(right, double(p.x()));
        top = std::min(top, double(p.y()));
        bottom = std::max(bottom, double(p.y()));
      }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void FitTextToPanel(TSceneObject& text, const QRectF& emBounds, int panelWidth, int panelHeight) {
  const QRectF now = TextPanelBounds(text, emBounds);
  if (now.width() <= 0 || now.height() <= 0 || panelWidth <= 0 || panelHeight <= 0) return;
  const double margin = std::max(2.0, std::round(std::min(panelWidth, panelHeight) * 0.08));
  const double room = std::max(1.0, panelWidth - 2 * margin), roomHigh = std::max(1.0, panelHeight - 2 * margin);
  // A text too long for the panel stays readable rather than shrinking to a line.
  const double readable = std::min(12.0, roomHigh) / now.height();
  const double k = std::max(readable, std::min(room / now.width(), roomHigh / now.height()));
  text.ScaleX *= k;
  text.ScaleY *= k;
  text.ScaleZ *= k;
  // The outline scales about the object's origin; then it is moved to the middle.
  const QRectF scaled = TextPanelBounds(text, emBounds);
  text.X += float((panelWidth / 2.0 - scaled.center().x()) * OffsetDivisor / PixelsPerUnit);
  text.Y += float((panelHeight / 2.0 - scaled.center().y()) * OffsetDivisor / PixelsPerUnit);
}
