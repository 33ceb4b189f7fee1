/*
 * Builds a fixed 65 x 250 colour panel from three sunken boxes at fixed pixel positions: the
 * colour chart, the two colour swatches with the exchange label and the transparent square, and an
 * RGB readout with a sample. The panel filters the mouse events of these children. Moving over the
 * chart updates the hovered colour and the readout. A press on the chart sets the foreground (left
 * button) or the background (right button), and a press on a swatch asks ChooseColor. Every colour
 * change passes through a setter that repaints the swatch and reports both colours through
 * OnChangeColor.
 */
#include "gamma_panel.h"

#include <QColorDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "image_conversion.h"
#include "paint_tools.h"

namespace {
QFrame* BevelBox(QWidget* parent, int left, int top, int width, int height) {
  auto* box = new QFrame(parent);
  box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  box->setLineWidth(1);
  box->setGeometry(left, top, width, height);
  return box;
}

// Labels are 12 pixels high, so the tops of 2, 14 and 26 used below stack them without overlap.
QLabel* ReadoutLabel(QWidget* parent, int top, const char* name, const char* text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  QFont font("Arial");
  font.setPointSize(8);
  label->setFont(font);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->move(5, top);
  label->resize(48, 12);
  return label;
}

// The value is padded to width 3, so 'R' and 7 give "R :   7".
QString Readout(char letter, int value) { return QString("%1 : %2").arg(letter).arg(value, 3); }
}  // namespace

TGammaPanel::TGammaPanel(QWidget* parent) : QFrame(parent) {
  setObjectName("GammaPanel1");
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setFixedSize(65, 250);

  QFrame* chartBox = BevelBox(this, 5, 5, 55, 105);
  chart_ = ColorChart();
  ChartImage = new QLabel(chartBox);
  ChartImage->setObjectName("ChartImage");
  ChartImage->setPixmap(QPixmap::fromImage(chart_));
  // Centres the 45 x 96 chart in its 55 x 105 box, at (5, 4).
  ChartImage->setGeometry((55 - chart_.width()) / 2, (105 - chart_.height()) / 2, chart_.width(), chart_.height());
  ChartImage->setCursor(Qt::CrossCursor);
  // Tracking makes MouseMove arrive with no button held, which the hover readout needs.
  ChartImage->setMouseTracking(true);
  ChartImage->installEventFilter(this);

  QFrame* swatchBox = BevelBox(this, 5, 115, 55, 50);
  ForegroundShape = new QWidget(swatchBox);
  ForegroundShape->setObjectName("ForegroundShape");
  ForegroundShape->setGeometry(5, 5, 25, 25);
  ForegroundShape->setToolTip("Foreground Color");
  BackgroundShape = new QWidget(swatchBox);
  BackgroundShape->setObjectName("BackgroundShape");
  // This swatch overlaps the foreground one and, being created later, is drawn above it.
  BackgroundShape->setGeometry(25, 20, 25, 25);
  BackgroundShape->setToolTip("Background Color");
  ExchangeLabel = new QLabel("X", swatchBox);
  ExchangeLabel->setObjectName("ExchangeLabel");
  ExchangeLabel->setToolTip("Exchange colors");
  ExchangeLabel->move(7, 32);
  ExchangeLabel->setCursor(Qt::PointingHandCursor);
  TransparentShape = new QWidget(swatchBox);
  TransparentShape->setObjectName("TransparentShape");
  TransparentShape->setGeometry(36, 3, 14, 14);
  TransparentShape->setToolTip("Transparent");
  TransparentShape->setCursor(Qt::PointingHandCursor);
  Fill(TransparentShape, clNone);
  // The casts give the initializer list one element type.
  for (QWidget* w : {static_cast<QWidget*>(ForegroundShape), BackgroundShape, static_cast<QWidget*>(ExchangeLabel),
                     TransparentShape})
    w->installEventFilter(this);

  QFrame* readoutBox = BevelBox(this, 5, 170, 55, 75);
  RedLabel = ReadoutLabel(readoutBox, 2, "RedLabel", "R : ---");
  GreenLabel = ReadoutLabel(readoutBox, 14, "GreenLabel", "G : ---");
  BlueLabel = ReadoutLabel(readoutBox, 26, "BlueLabel", "B : ---");
  ColorSample = new QWidget(readoutBox);
  ColorSample->setObjectName("ColorSample");
  ColorSample->setGeometry(12, 40, 30, 30);

  Fill(ForegroundShape, foreground_);
  Fill(BackgroundShape, background_);
  Fill(ColorSample, clBlack);

  // A cancelled dialog returns an invalid colour, so the result is false and color is left as it
  // was.
  ChooseColor = [this](TColor& color) {
    QColor chosen = QColorDialog::getColor(QColor(ColorToRgb(color)), this);
    if (!chosen.isValid()) return false;
    color = RgbToColor(chosen.rgb());
    return true;
  };
}

QImage TGammaPanel::ColorChart() {
  QImage chart(45, 96, QImage::Format_RGB888);
  for (int row = 0; row < 96; ++row) {
    // fromHsvF takes the hue as a fraction of a turn, so the 96 rows at 3.75 degrees apart span 0
    // to 356.25 degrees.
    const QColor hue = QColor::fromHsvF(row * 3.75 / 360.0, 1.0, 1.0);
    for (int x = 0; x < 45; ++x) {
      // Black to the full hue over the left half, the full hue to white over the right.
      double r, g, b;
      if (x <= 22) {
        // At x = 22, t is 1 and the pixel is the full hue; on row 0 (red), x = 11 gives t = 0.5
        // and the pixel (128, 0, 0).
        const double t = x / 22.0;
        r = hue.redF() * t, g = hue.greenF() * t, b = hue.blueF() * t;
      } else {
        // At x = 44, t is 1 and every row ends in white.
        const double t = (x - 22) / 22.0;
        r = hue.redF() + (1 - hue.redF()) * t;
        g = hue.greenF() + (1 - hue.greenF()) * t;
        b = hue.blueF() + (1 - hue.blueF()) * t;
      }
      chart.setPixel(x, row, qRgb(qRound(r * 255), qRound(g * 255), qRound(b * 255)));
    }
  }
  return chart;
}

void TGammaPanel::Fill(QWidget* shape, TColor color) {
  // The colour is shown as the palette's Window brush, which the widget paints only with
  // autoFillBackground on.
  shape->setAutoFillBackground(true);
  QPalette palette = shape->palette();
  if (color == clNone) {
    // Transparent shows as the picture shows it: small squares.
    QPixmap tile(8, 8);
    QPainter painter(&tile);
    PaintCheckerboard(painter, tile.rect(), {}, 4);
    // The painter is ended before the tile is used as a brush.
    painter.end();
    palette.setBrush(QPalette::Window, QBrush(tile));
  } else {
    palette.setColor(QPalette::Window, QColor(ColorToRgb(color)));
  }
  shape->setPalette(palette);
}

void TGammaPanel::Changed() {
  // Nothing is reported while no handler is set.
  if (OnChangeColor) OnChangeColor(this, foreground_, background_);
}

void TGammaPanel::SetForegroundColor(TColor color) {
  foreground_ = color;
  Fill(ForegroundShape, color);
  Changed();
}

void TGammaPanel::SetBackgroundColor(TColor color) {
  background_ = color;
  Fill(BackgroundShape, color);
  Changed();
}

void TGammaPanel::ExchangeColors() {
  // The colours are swapped and both swatches repainted, with a single notification.
  std::swap(foreground_, background_);
  Fill(ForegroundShape, foreground_);
  Fill(BackgroundShape, background_);
  Changed();
}

void TGammaPanel::ChartMouseMove(QPoint point) {
  // Points off the chart leave the last hovered colour and the readout unchanged.
  if (!chart_.rect().contains(point)) return;
  hovered_ = RgbToColor(chart_.pixel(point));
  const TRGB c = ColorToRGB(hovered_);
  RedLabel->setText(Readout('R', c.r));
  GreenLabel->setText(Readout('G', c.g));
  BlueLabel->setText(Readout('B', c.b));
  Fill(ColorSample, hovered_);
}

// Buttons other than left and right do nothing. A press uses hovered_, the colour of the last move
// on the chart.
void TGammaPanel::ChartMouseDown(Qt::MouseButton button) {
  if (button == Qt::LeftButton)
    SetForegroundColor(hovered_);
  else if (button == Qt::RightButton)
    SetBackgroundColor(hovered_);
}

bool TGammaPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove && watched == ChartImage) {
    ChartMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
  } else if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == ChartImage) {
      ChartMouseDown(mouse->button());
      // Chart presses are consumed for every button.
      return true;
    }
    if (watched == TransparentShape) {
      if (mouse->button() == Qt::LeftButton) SetForegroundColor(clNone);
      if (mouse->button() == Qt::RightButton) SetBackgroundColor(clNone);
      // Consumed for every button, though only left and right set a colour.
      return true;
    }
    // Other buttons on the exchange label and the swatches go on to the default handling.
    if (mouse->button() != Qt::LeftButton) return false;
    if (watched == ExchangeLabel) {
      ExchangeColors();
      return true;
    }
    if (watched == ForegroundShape || watched == BackgroundShape) {
      const bool fore = watched == ForegroundShape;
      TColor color = fore ? foreground_ : background_;
      // The dialog works on a copy, so cancelling changes neither colour.
      if (ChooseColor && ChooseColor(color)) fore ? SetForegroundColor(color) : SetBackgroundColor(color);
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}
