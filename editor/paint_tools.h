// The frame editor's pixel work that needs no window: flood fill, spray points, the
// brush tips, the selection taken from a drag and the colour texts of the status bar.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <random>
#include <vector>

#include "gif_types.h"

class QPainter;

// Fills the 4-connected area around seed that looks like the seed pixel with color.
// Pixels look alike when both are transparent (alpha below 128, whatever colour they
// hide) or both opaque with the same colour. A color with alpha below 128 fills with
// transparency (the image becomes ARGB32 if it has no alpha channel). Returns the
// number of pixels changed; nothing when the seed lies outside or already looks so.
int FloodFillSurface(QImage& image, QPoint seed, QRgb color);

// Light and dark squares of `cell` pixels over area, the way the main window shows
// transparent pixels; the squares' grid starts at origin (painter coordinates).
void PaintCheckerboard(QPainter& painter, const QRect& area, QPoint origin = {}, int cell = 8);

enum class TSpraySize { Small, Big };
// The pixels one spray puff sets around (x, y): small, 31 pixels at (x + r - 5,
// y + s - 5) with r, s in 0..9; big, 101 pixels at (x + r - 8, y + s - 6) with
// r, s in 0..15.
std::vector<QPoint> SprayPoints(QPoint at, TSpraySize size, std::mt19937& random);

// Brush tip entry 1..10 at a point, with the painter's pen and brush: 1 to 4 are
// round, 5 to 7 slant down to the right, 8 to 10 up to the right.
void DrawBrushTip(QPainter& painter, int entry, QPoint at);

// A selection dragged from start to end over a picture of the given size: the
// source rectangle of the piece (right and bottom exclusive) and the dotted frame
// around it. The corners are put in order, the first clamped to the picture's
// origin and the second to its last pixel, and the piece starts one pixel in from
// the first. Empty source when the drag covers no pixel.
struct TSelectionPlace {
  QRect Source;
  QRect Frame;
};
TSelectionPlace SelectionFromDrag(QPoint start, QPoint end, QSize picture);

// A colour as the status bar names it: clWhite and the other named colours, else a
// dollar sign and eight hexadecimal digits of 00BBGGRR.
QString ColorText(TColor color);
// Six upper-case hexadecimal digits RRGGBB.
QString HexText(TColor color);
