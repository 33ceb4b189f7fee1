// "Palette": a colour map as a 16 x 16 grid of swatches; the caller sets
// PaletteColorMap, runs the dialog and on OK reads SelectedColor (a colour value).
#pragma once

#include <QDialog>
#include <QLabel>

#include "gif_color_map.h"

class TColorGrid : public QWidget {
  Q_OBJECT
public:
  static constexpr int Columns = 16, Rows = 16, CellWidth = 22, CellHeight = 12;
  explicit TColorGrid(QWidget* parent);

  TGifColorMap* Map = nullptr;
  int Column() const { return column_; }
  int Row() const { return row_; }
  void SelectCell(int column, int row);
  QSize sizeHint() const override { return QSize(Columns * CellWidth + 1, Rows * CellHeight + 1); }

signals:
  void CellSelected(int column, int row);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int column_ = 0, row_ = 0;
};

class TPaletteForm : public QDialog {
  Q_OBJECT
public:
  explicit TPaletteForm(QWidget* parent);

  TGifColorMap* PaletteColorMap = nullptr;
  TColor SelectedColor = 0;

  // Shows the dialog modally for PaletteColorMap; an empty or missing map raises the
  // engine's error before anything is shown.
  int Execute();

  TColorGrid* ColorGrid = nullptr;
  QLabel* StatusPanels[3] = {nullptr, nullptr, nullptr};

private:
  void ColorGridSelectCell(int column, int row);
};
