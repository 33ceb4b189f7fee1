// A colour map drawn as a grid of swatches that reports the entry under the mouse
// and the entry clicked. Used by the extensions explorer and the global palette view.
#pragma once

#include <QWidget>

#include "color_map_tools.h"

class TPaletteBox : public QWidget {
  Q_OBJECT
public:
  explicit TPaletteBox(QWidget* parent, const char* name = "PaintBoxPalette");

  // Lays the grid out for the map in the box's size (none or an empty map: no grid).
  void SetPaletteMap(TGifColorMap* map);
  TGifColorMap* Map() const { return map_; }
  const TPaletteGrid& Grid() const { return grid_; }
  // Places past the last entry are filled with this colour (the box's own colour
  // when not set).
  void SetEmptyColor(const QColor& color) { emptyColor_ = color; }

signals:
  // The entry under the mouse, or -1 (outside the grid, past the last entry).
  void Hovered(int index);
  void Clicked(int index);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  TGifColorMap* map_ = nullptr;
  TPaletteGrid grid_;
  QColor emptyColor_;
};
