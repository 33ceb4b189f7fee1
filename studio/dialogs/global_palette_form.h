// "Gif global palette": the global colour map as a grid of swatches with readouts of
// the entry under the mouse; a click opens the colour dialog to change that entry.
//
// MapSource gives the map to show (the saved copy's global map, read anew on every
// paint because the copy is replaced after a change); ColorChanged(index, colour)
// is how the caller makes a chosen colour its own.
#pragma once

#include <QDialog>
#include <QLabel>
#include <functional>

#include "palette_box.h"

class TGlobalPaletteForm : public QDialog {
  Q_OBJECT
public:
  explicit TGlobalPaletteForm(QWidget* parent = nullptr);

  std::function<TGifColorMap*()> MapSource;
  std::function<void(int index, TColor color)> ColorChanged;

  // Lays out and repaints from MapSource ("Update", resizing, showing).
  void UpdatePalette();
  int exec() override;

  TPaletteBox* PaintBoxPalette = nullptr;
  QLabel* StatusPanels[7] = {};

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void PaintBoxPaletteMouseMove(int index);
  void PaintBoxPaletteMouseUp(int index);
};

// The readouts of an entry: "Index:" + number from 1, "Color:" + colour text, "Red:",
// "Green:", "Blue:" + components, "Hex:" + RRGGBB; bare labels for index -1.
QStringList PaletteReadouts(int index, TColor color);
