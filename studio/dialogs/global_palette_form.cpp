/*
 * Shows a colour map in a grid of swatches with a status bar of readouts for the entry under the
 * mouse. Hovering updates the readouts. A click opens a colour dialog and passes the chosen colour
 * to ColorChanged, then repaints. The dialog never writes to the map itself; only the caller's
 * ColorChanged does. The map is fetched from MapSource again on each update: when the dialog is
 * shown, resized, after "Update" and after a change.
 */
#include "global_palette_form.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "studio_dialog_parts.h"
#include "image_conversion.h"
#include "settings_store.h"

// Index 0 is shown as "Index:1". Red 255, green 8, blue 0 gives "Hex:FF0800": each part is two
// upper-case hex digits, padded with 0.
QStringList PaletteReadouts(int index, TColor color) {
  // Any negative index gives the bare labels.
  if (index < 0) return {"Index:", "Color:", "Red:", "Green:", "Blue:", "Hex:"};
  const TRGB c = ColorToRGB(color);
  return {QString("Index:%1").arg(index + 1),
          QString("Color:%1").arg(ColorToString(color)),
          QString("Red:%1").arg(c.r),
          QString("Green:%1").arg(c.g),
          QString("Blue:%1").arg(c.b),
          "Hex:" + QString("%1%2%3")
                       .arg(c.r, 2, 16, QChar('0'))
                       .arg(c.g, 2, 16, QChar('0'))
                       .arg(c.b, 2, 16, QChar('0'))
                       .toUpper()};
}

TGlobalPaletteForm::TGlobalPaletteForm(QWidget* parent) : QDialog(parent) {
  setObjectName("GlobalPaletteForm");
  setWindowTitle("Gif global palette");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PaintBoxPalette = new TPaletteBox(this);
  PaintBoxPalette->setMinimumSize(320, 240);
  layout->addWidget(PaintBoxPalette, 1);

  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  status->setSizeGripEnabled(false);
  // Seven panels: the first six take the readouts, and the seventh stretches to fill the bar.
  const char* texts[7] = {"Index:", "Color", "Red", "Green", "Blue", "Hex", ""};
  for (int i = 0; i < 7; ++i) {
    StatusPanels[i] = new QLabel(QString::fromLatin1(texts[i]), status);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanels[i]->setMinimumWidth(i < 6 ? 80 : 100);
    status->addWidget(StatusPanels[i], i == 6 ? 1 : 0);
  }
  layout->addWidget(status);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 6, 8, 8);
  buttons->addStretch(1);
  auto* update = new QPushButton("Update", this);
  update->setObjectName("Button1");
  auto* close = new QPushButton("Close", this);
  close->setObjectName("OKButton");
  buttons->addWidget(update);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  resize(720, 420);

  connect(update, &QPushButton::clicked, this, &TGlobalPaletteForm::UpdatePalette);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(PaintBoxPalette, &TPaletteBox::Hovered, this, &TGlobalPaletteForm::PaintBoxPaletteMouseMove);
  connect(PaintBoxPalette, &TPaletteBox::Clicked, this, &TGlobalPaletteForm::PaintBoxPaletteMouseUp);
}

// Without a MapSource the box is given a null map.
void TGlobalPaletteForm::UpdatePalette() { PaintBoxPalette->SetPaletteMap(MapSource ? MapSource() : nullptr); }

void TGlobalPaletteForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The grid is laid out again to fit the new size.
  UpdatePalette();
}

int TGlobalPaletteForm::exec() {
  CentreOnOwner(*this);
  UpdatePalette();
  return QDialog::exec();
}

void TGlobalPaletteForm::PaintBoxPaletteMouseMove(int index) {
  TGifColorMap* map = PaintBoxPalette->Map();
  const QStringList texts =
      PaletteReadouts(map && index >= 0 ? index : -1, map && index >= 0 ? RGBToColor(map->EntryAt(index)) : 0);
  for (int i = 0; i < 6; ++i) StatusPanels[i]->setText(texts[i]);
}

void TGlobalPaletteForm::PaintBoxPaletteMouseUp(int index) {
  TGifColorMap* map = PaintBoxPalette->Map();
  // The index is checked against ColorCount before EntryAt reads the entry.
  if (!map || index < 0 || index >= map->ColorCount()) return;
  // The colour dialog opens on the entry's current colour.
  QColorDialog dialog(QColor(ColorToRgb(RGBToColor(map->EntryAt(index)))), this);
  dialog.setObjectName("ColorDialog1");
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return;
  // Without a ColorChanged handler the chosen colour is dropped, though the grid is still
  // repainted.
  if (ColorChanged) ColorChanged(index, RgbToColor(dialog.selectedColor().rgb()));
  // Repaints from MapSource, so the grid shows the map as the caller left it.
  UpdatePalette();
}
