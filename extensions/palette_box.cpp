/*
 * Draws a colour map as a grid of swatches and turns mouse positions into entry indexes.
 * SetPaletteMap and resizeEvent keep the grid matched to the map's colour count and the box's
 * size. Painting and the mouse handlers only read that grid.
 */
#include "palette_box.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "image_conversion.h"

TPaletteBox::TPaletteBox(QWidget* parent, const char* name) : QWidget(parent) {
  setObjectName(QString::fromLatin1(name));
  // Tracking makes moves report an entry even with no button held.
  setMouseTracking(true);
}

void TPaletteBox::SetPaletteMap(TGifColorMap* map) {
  // An empty map counts as none, so the box paints blank and reports -1.
  map_ = map && map->ColorCount() > 0 ? map : nullptr;
  grid_ = map_ ? LayPaletteGrid(map_->ColorCount(), width(), height()) : TPaletteGrid{};
  update();
}

void TPaletteBox::resizeEvent(QResizeEvent*) {
  if (map_) grid_ = LayPaletteGrid(map_->ColorCount(), width(), height());
}

void TPaletteBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QColor face = palette().button().color();
  painter.fillRect(event->rect(), face);
  // Swatches under two pixels either way are not drawn; only the face shows.
  if (!map_ || grid_.SwatchHeight < 2 || grid_.SwatchWidth < 2) return;
  const QColor empty = emptyColor_.isValid() ? emptyColor_ : face;
  // Cells big enough for it get a sunken inner edge, the swatch inside it.
  const bool edges = grid_.SwatchHeight > 6 && grid_.SwatchWidth > 3;
  const QColor shade = palette().dark().color(), light = palette().light().color();
  // Places past the last entry are visited too and get the empty colour.
  for (int index = 0; index < grid_.Rows * grid_.Columns; ++index) {
    const TRect r = grid_.CellRect(index);
    QRect cell(r.left, r.top, r.Width(), r.Height());
    if (!cell.intersects(event->rect())) continue;
    if (index >= grid_.Count) {
      painter.fillRect(cell, empty);
      continue;
    }
    if (edges) {
      painter.fillRect(cell.left(), cell.top(), cell.width(), 1, shade);
      painter.fillRect(cell.left(), cell.top(), 1, cell.height(), shade);
      painter.fillRect(cell.left(), cell.bottom(), cell.width(), 1, light);
      painter.fillRect(cell.right(), cell.top(), 1, cell.height(), light);
      // The swatch sits inside the one-pixel edge, so a 10x8 cell leaves 8x6.
      cell.adjust(1, 1, -1, -1);
    }
    painter.fillRect(cell, QColor(ColorToRgb(RGBToColor(map_->EntryAt(index)))));
  }
}

void TPaletteBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit Hovered(map_ ? grid_.IndexAt(p.x(), p.y()) : -1);
}

void TPaletteBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const int index = map_ ? grid_.IndexAt(p.x(), p.y()) : -1;
  // Clicks outside the grid or past the last entry emit nothing.
  if (index >= 0) emit Clicked(index);
}

// Leaving reports -1, as a move outside the grid would.
void TPaletteBox::leaveEvent(QEvent*) { emit Hovered(-1); }
