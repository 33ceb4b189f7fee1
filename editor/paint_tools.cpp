/*
 * Stateless helpers that do the frame editor's pixel work without a window: a scan-line flood fill
 * on a QImage, a checkerboard for transparent areas, random spray offsets, brush tips, the
 * selection rectangle from a drag, and the status bar's colour strings. Each function works only
 * on its arguments. The spray draws from the caller's generator, so a given seed always gives the
 * same puff.
 */
#include "paint_tools.h"

#include <QPainter>
#include <algorithm>

int FloodFillSurface(QImage& image, QPoint seed, QRgb color) {
  // A seed outside the image returns before any conversion, so the image keeps its format.
  if (!image.rect().contains(seed)) return 0;
  const bool clear = qAlpha(color) < 128;
  // The scan lines are later read as 32-bit QRgb, so only ARGB32 or RGB32 will do. A clear colour
  // needs alpha, so it forces ARGB32. Otherwise RGB32 is kept, and any other format becomes ARGB32
  // if it had alpha, else RGB32 (an Indexed8 image without alpha and an opaque colour gives
  // RGB32).
  if (image.format() != QImage::Format_ARGB32 && (clear || image.format() != QImage::Format_RGB32))
    image = image.convertToFormat(clear || image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const bool alpha = image.format() == QImage::Format_ARGB32;
  // What the user sees: every transparent pixel alike (key 0), opaque ones by colour.
  auto key = [alpha](QRgb pixel) { return alpha && qAlpha(pixel) < 128 ? QRgb(0) : (pixel | 0xFF000000); };
  const int width = image.width(), height = image.height();
  auto row = [&](int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)); };
  const QRgb target = key(row(seed.y())[seed.x()]);
  // A clear colour writes 0; an opaque one gets full alpha, so 0x80FF0000 is written as
  // 0xFFFF0000.
  const QRgb fill = clear ? QRgb(0) : (color | 0xFF000000);
  // Besides saving work, this stops an endless loop: if the fill keyed like the target, filled
  // pixels would keep matching and be pushed again.
  if (target == key(fill)) return 0;
  auto matches = [&](const QRgb* line, int x) { return key(line[x]) == target; };

  // Scan-line fill: each stacked seed fills its whole run, then seeds the runs above
  // and below it once each.
  int changed = 0;
  std::vector<QPoint> stack{seed};
  while (!stack.empty()) {
    const QPoint p = stack.back();
    stack.pop_back();
    QRgb* line = row(p.y());
    // Another run may have filled this point since it was pushed.
    if (!matches(line, p.x())) continue;
    int left = p.x(), right = p.x();
    while (left > 0 && matches(line, left - 1)) --left;
    while (right + 1 < width && matches(line, right + 1)) ++right;
    std::fill(line + left, line + right + 1, fill);
    changed += right - left + 1;
    for (int ny : {p.y() - 1, p.y() + 1}) {
      if (ny < 0 || ny >= height) continue;
      const QRgb* next = row(ny);
      bool inRun = false;
      for (int x = left; x <= right; ++x) {
        const bool m = matches(next, x);
        // Each maximal matching stretch within left..right pushes one seed, and the pop later
        // widens it past those bounds. For left 2, right 7 and matches at x 3, 4 and 6, the seeds
        // are (3, ny) and (6, ny).
        if (m && !inRun) stack.push_back(QPoint(x, ny));
        inRun = m;
      }
    }
  }
  // Each pixel is counted once, since a filled pixel no longer matches the target.
  return changed;
}

void PaintCheckerboard(QPainter& painter, const QRect& area, QPoint origin, int cell) {
  if (area.isEmpty()) return;
  cell = std::max(cell, 1);
  // The main window's squares: white and light grey.
  const QColor light(255, 255, 255), dark(204, 204, 204);
  // Rounds toward negative infinity, so squares left of or above origin get the right index:
  // floorDiv(-1, 8) is -1, where -1 / 8 in C++ is 0.
  auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  const int firstX = floorDiv(area.left() - origin.x(), cell), lastX = floorDiv(area.right() - origin.x(), cell);
  const int firstY = floorDiv(area.top() - origin.y(), cell), lastY = floorDiv(area.bottom() - origin.y(), cell);
  for (int j = firstY; j <= lastY; ++j)
    for (int i = firstX; i <= lastX; ++i) {
      const QRect square(origin.x() + i * cell, origin.y() + j * cell, cell, cell);
      // Intersecting with area keeps the edge squares inside it. The parity of i + j picks the
      // colour, so the square at origin is light.
      painter.fillRect(square & area, ((i + j) & 1) ? dark : light);
    }
}

std::vector<QPoint> SprayPoints(QPoint at, TSpraySize size, std::mt19937& random) {
  const bool big = size == TSpraySize::Big;
  // The offsets give x in -5..4 and y in -5..4 for small, and x in -8..7 and y in -6..9 for big.
  // Points may repeat and are not clipped to any picture.
  const int count = big ? 101 : 31, span = big ? 16 : 10, dx = big ? 8 : 5, dy = big ? 6 : 5;
  std::uniform_int_distribution<int> pick(0, span - 1);
  std::vector<QPoint> points;
  points.reserve(count);
  for (int i = 0; i < count; ++i) {
    const int r = pick(random), s = pick(random);
    points.emplace_back(at.x() + r - dx, at.y() + s - dy);
  }
  return points;
}

// The size d of each brush tip (entries 1 to 10).
constexpr int BrushTipSize[10] = {2, 3, 4, 5, 2, 3, 4, 2, 3, 4};

void DrawBrushTip(QPainter& painter, int entry, QPoint at) {
  // entry must be 1..10 because it indexes the table. For the round tips, the QRect built from two
  // points is 2d + 1 wide, so d = 2 gives 5 pixels.
  const int d = BrushTipSize[entry - 1], x = at.x(), y = at.y();
  if (entry <= 4)
    painter.drawEllipse(QRect(QPoint(x - d, y - d), QPoint(x + d, y + d)));
  else if (entry <= 7)
    painter.drawLine(x - d, y - d, x + d, y + d);
  else
    painter.drawLine(x + d, y - d, x - d, y + d);
}

TSelectionPlace SelectionFromDrag(QPoint start, QPoint end, QSize picture) {
  // Example: a drag from (5,5) to (2,3) on 10x10 gives x1 2, y1 3, x2 5, y2 5. Then left 3, top 4,
  // right 6, bottom 6, so Source is (3,4) 3x2 and Frame is (3,4) 6x5.
  int x1 = std::max(0, std::min(start.x(), end.x())), y1 = std::max(0, std::min(start.y(), end.y()));
  // The far corner stops at the last pixel, so the piece never reaches past the edge.
  int x2 = std::min(picture.width() - 1, std::max(start.x(), end.x()));
  int y2 = std::min(picture.height() - 1, std::max(start.y(), end.y()));
  TSelectionPlace place;
  const int left = x1 + 1, top = y1 + 1, right = x2 + 1, bottom = y2 + 1;
  // When x2 equals x1 (a one-column drag), right equals left and both rectangles stay default.
  if (right <= left || bottom <= top) return place;
  place.Source = QRect(left, top, right - left, bottom - top);
  place.Frame = QRect(left, top, (right - left) + 3, (bottom - top) + 3);
  return place;
}

QString ColorText(TColor color) {
  struct Named {
    TColor color;
    const char* name;
  };
  static const Named names[] = {
      {0x000000, "clBlack"},   {0x000080, "clMaroon"},     {0x008000, "clGreen"},   {0x008080, "clOlive"},
      {0x800000, "clNavy"},    {0x800080, "clPurple"},     {0x808000, "clTeal"},    {0x808080, "clGray"},
      {0xC0C0C0, "clSilver"},  {0x0000FF, "clRed"},        {0x00FF00, "clLime"},    {0x00FFFF, "clYellow"},
      {0xFF0000, "clBlue"},    {0xFF00FF, "clFuchsia"},    {0xFFFF00, "clAqua"},    {0xFFFFFF, "clWhite"},
      {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"},   {0xA4A0A0, "clMedGray"},
      {clNone, "clNone"},
  };
  for (const Named& n : names)
    if (n.color == color) return n.name;
  // Colours not in the table, for example 0x123456, become "$00123456".
  return QString("$%1").arg(color, 8, 16, QChar('0')).toUpper();
}

QString HexText(TColor color) {
  // Each channel gets two zero-padded digits, so r 255, g 8, b 0 gives "FF0800".
  const TRGB c = ColorToRGB(color);
  return QString("%1%2%3")
      .arg(c.r, 2, 16, QChar('0'))
      .arg(c.g, 2, 16, QChar('0'))
      .arg(c.b, 2, 16, QChar('0'))
      .toUpper();
}
