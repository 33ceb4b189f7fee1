/*
 * Shows a colour map as a grid and turns a cell pick into a colour. TColorGrid paints and tracks
 * the selected cell and emits CellSelected for clicks and arrow keys. TPaletteForm listens, maps
 * column and row to the index column + row * 16 and stores that map colour in SelectedColor. The
 * caller must set PaletteColorMap before Execute, which also hands it to the grid.
 */
#include "palette_form.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "dialog_layout.h"
#include "gif_errors.h"
#include "image_conversion.h"
#include "settings_store.h"

TColorGrid::TColorGrid(QWidget* parent) : QWidget(parent) {
  setObjectName("ColorGrid");
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
}

void TColorGrid::SelectCell(int column, int row) {
  // Clamping keeps a move past the edge on the edge: Left at column 0 stays at 0, and the signal
  // is still emitted.
  column_ = std::clamp(column, 0, Columns - 1);
  row_ = std::clamp(row, 0, Rows - 1);
  update();
  emit CellSelected(column_, row_);
}

void TColorGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (!Map) return;
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Columns; ++c) {
      const int index = c + r * Columns;
      // Cells past the map's last colour are skipped and show the window background; with 20
      // colours, row 1 column 4 (index 20) stays empty.
      if (index > Map->ColorCount() - 1) continue;
      const bool selected = c == column_ && r == row_;
      painter.setPen(selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
      painter.setBrush(QColor(ColorToRgb(Map->ColorAt(index))));
      painter.drawRect(c * CellWidth, r * CellHeight, CellWidth - 1, CellHeight - 1);
    }
}

void TColorGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // The widget is one pixel wider and taller than the cells, so x = 352 is outside; a click at
  // (50, 30) selects column 2, row 2.
  if (p.x() < 0 || p.y() < 0 || p.x() >= Columns * CellWidth || p.y() >= Rows * CellHeight) return;
  SelectCell(p.x() / CellWidth, p.y() / CellHeight);
}

void TColorGrid::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left: SelectCell(column_ - 1, row_); break;
    case Qt::Key_Right: SelectCell(column_ + 1, row_); break;
    case Qt::Key_Up: SelectCell(column_, row_ - 1); break;
    case Qt::Key_Down: SelectCell(column_, row_ + 1); break;
    default: QWidget::keyPressEvent(event);
  }
}

TPaletteForm::TPaletteForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PaletteForm");
  setWindowTitle("Palette");
  auto* layout = new QVBoxLayout(this);
  ColorGrid = new TColorGrid(this);
  layout->addWidget(ColorGrid, 0, Qt::AlignHCenter);

  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  status->setSizeGripEnabled(false);
  const char* texts[3] = {"Color index:", "Color", ""};
  const int widths[3] = {100, 120, 50};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(texts[i]);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanels[i]->setMinimumWidth(widths[i]);
    status->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }
  layout->addWidget(status);

  AddOkCancelRow(*this, layout);
  setFixedSize(sizeHint());

  connect(ColorGrid, &TColorGrid::CellSelected, this, &TPaletteForm::ColorGridSelectCell);
}

int TPaletteForm::Execute() {
  if (!PaletteColorMap) throw EGifError(GifText::ColorTableEmpty);
  SelectedColor = PaletteColorMap->ColorAt(0);
  ColorGrid->Map = PaletteColorMap;
  // The cell still selected from the last showing supplies the colour when it has one.
  const int index = ColorGrid->Column() + ColorGrid->Row() * TColorGrid::Columns;
  if (index < PaletteColorMap->ColorCount()) SelectedColor = PaletteColorMap->ColorAt(index);
  ColorGrid->update();
  // Centred over the owner's top-level window.
  if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
  return exec();
}

void TPaletteForm::ColorGridSelectCell(int column, int row) {
  if (!PaletteColorMap) return;
  const int index = column + row * TColorGrid::Columns;
  // A cell with no colour changes nothing, so SelectedColor and the status texts keep the last
  // real pick.
  if (index > PaletteColorMap->ColorCount() - 1) return;
  SelectedColor = PaletteColorMap->ColorAt(index);
  // The index is shown counted from 1.
  StatusPanels[0]->setText(QString("Color index:%1").arg(index + 1));
  StatusPanels[1]->setText(QString("Color:%1").arg(ColorToString(SelectedColor)));
}
