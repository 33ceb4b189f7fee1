// Draws the program's icon for the desktop's icon theme: one drawing, written as an
// SVG and as PNGs of the usual sizes, so the scalable and the bitmap icons agree.
// Usage: make_icons FOLDER   (writes FOLDER/scalable/apps/NAME.svg and
// FOLDER/SIZExSIZE/apps/NAME.png)
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <vector>

namespace {
// Base name shared by every file written; the SVG and each PNG differ only in their folders.
constexpr const char* IconName = "reelcraft";
// Drawn on a 64-unit square.
constexpr double Units = 64;
// Each size gets its own folder named SIZExSIZE, e.g. 48 gives 48x48/apps.
const int PngSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// One filled, outlined figure on the 64-unit square; the SVG writer and the PNG painter read the
// same fields, so both outputs draw the same geometry.
struct TShape {
  enum { RoundRect, Polygon } Kind;
  std::vector<QPointF> Points;  // RoundRect: top left and bottom right
  // Corner radius in units; only the rounded rectangle uses it.
  double Radius;
  QColor Fill;
  QColor Stroke;  // invalid: none
  // Outline width in units of the 64 square, so it shrinks with the PNG size: 2 units is half a
  // pixel at 16.
  double StrokeWidth;
};

// Three frames of an animation fanned out behind each other, the front one playing.
std::vector<TShape> IconShapes() {
  // Outline colour shared by every shape.
  const QColor outline(0x1d, 0x25, 0x33);
  // List order is painting order: later shapes cover earlier ones, and the play triangle comes
  // last, on top of the front frame.
  return {
      {TShape::RoundRect, {{4, 14}, {44, 46}}, 5, QColor(0xf2, 0xa9, 0x3b), outline, 2},
      {TShape::RoundRect, {{12, 8}, {52, 40}}, 5, QColor(0xe0, 0x4f, 0x5f), outline, 2},
      {TShape::RoundRect, {{20, 22}, {60, 56}}, 5, QColor(0x2f, 0x80, 0xed), outline, 2},
      {TShape::Polygon, {{33, 29}, {33, 49}, {50, 39}}, 0, QColor(Qt::white), outline, 1.5},
  };
}

// Writes each shape as one SVG element in list order. The viewBox spans the same 64 units, so
// coordinates go in unchanged.
QString Svg(const std::vector<TShape>& shapes) {
  QString text = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n");
  for (const TShape& s : shapes) {
    // The two-argument arg fills %1 and %2 with #rrggbb names, and the next arg fills the lowest
    // remaining marker, %3.
    const QString paint = QStringLiteral("fill=\"%1\" stroke=\"%2\" stroke-width=\"%3\" stroke-linejoin=\"round\"")
                              .arg(s.Fill.name(), s.Stroke.name())
                              .arg(s.StrokeWidth);
    if (s.Kind == TShape::RoundRect) {
      const QPointF a = s.Points[0], b = s.Points[1];
      // Corners become position and size: {20,22} to {60,56} gives x 20, y 22, width 40, height
      // 34.
      text += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" %6/>\n")
                  .arg(a.x()).arg(a.y()).arg(b.x() - a.x()).arg(b.y() - a.y()).arg(s.Radius).arg(paint);
    } else {
      QStringList points;
      // Points are joined as x,y pairs separated by spaces, e.g. 33,29 33,49 50,39.
      for (const QPointF& p : s.Points) points << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
      text += QStringLiteral("  <polygon points=\"%1\" %2/>\n").arg(points.join(' '), paint);
    }
  }
  return text + QStringLiteral("</svg>\n");
}

// Paints the same shapes into a transparent square bitmap whose side is the given number of
// pixels.
QImage Png(const std::vector<TShape>& shapes, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Maps the 64-unit square onto the bitmap: at 16 pixels the factor is 0.25, so the front frame's
  // corner {20,22} lands at 5, 5.5.
  painter.scale(size / Units, size / Units);
  for (const TShape& s : shapes) {
    QPen pen(s.Stroke, s.StrokeWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(s.Fill);
    if (s.Kind == TShape::RoundRect)
      painter.drawRoundedRect(QRectF(s.Points[0], s.Points[1]), s.Radius, s.Radius);
    else
      painter.drawPolygon(s.Points.data(), int(s.Points.size()));
  }
  return image;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // True only when the file opened, replacing any old content, and every byte was written.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
}  // namespace

int main(int argc, char** argv) {
  // Without a display the Qt platform falls back to offscreen rendering; a value the caller
  // already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Exit code 2 marks wrong usage and 1 a failed write.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const std::vector<TShape> shapes = IconShapes();
  const QString svgFolder = folder.filePath("scalable/apps");
  // The SVG is written first. Any failure stops the run and leaves files already written in place.
  if (!QDir().mkpath(svgFolder) ||
      !WriteFile(svgFolder + '/' + IconName + ".svg", Svg(shapes).toUtf8())) {
    std::fprintf(stderr, "make_icons: cannot write into %s\n", qPrintable(svgFolder));
    return 1;
  }
  for (int size : PngSizes) {
    const QString sizeFolder = folder.filePath(QStringLiteral("%1x%1/apps").arg(size));
    // Folders are created as needed; a failed save at any size ends the run at that size.
    if (!QDir().mkpath(sizeFolder) || !Png(shapes, size).save(sizeFolder + '/' + IconName + ".png")) {
      std::fprintf(stderr, "make_icons: cannot write into %s\n", qPrintable(sizeFolder));
      return 1;
    }
  }
  return 0;
}
