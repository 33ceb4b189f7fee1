// The colour panel: a chart to pick from with the mouse, a foreground and a
// background swatch, a label that exchanges them and a readout of the colour under
// the mouse. Always 65 x 250 pixels.
#pragma once

#include <QFrame>
#include <QImage>
#include <functional>

#include "gif_types.h"

class QLabel;
class TGammaPanel;

using TOnChangeColor = std::function<void(TGammaPanel* Sender, TColor Foreground, TColor Background)>;

class TGammaPanel : public QFrame {
  Q_OBJECT
public:
  explicit TGammaPanel(QWidget* parent = nullptr);

  TColor ForegroundColor() const { return foreground_; }
  TColor BackgroundColor() const { return background_; }
  void SetForegroundColor(TColor color);
  void SetBackgroundColor(TColor color);
  void ExchangeColors();

  TOnChangeColor OnChangeColor;

  // The colour chart: 45 x 96, one hue per row (3.75 degrees apart, red at the top),
  // from black on the left through the full hue to white on the right.
  static QImage ColorChart();

  QLabel* ChartImage = nullptr;
  QWidget* ForegroundShape = nullptr;
  QWidget* BackgroundShape = nullptr;
  QLabel* ExchangeLabel = nullptr;
  // The transparent colour (clNone): the left button makes it the foreground colour,
  // the right button the background colour.
  QWidget* TransparentShape = nullptr;
  QLabel* RedLabel = nullptr;
  QLabel* GreenLabel = nullptr;
  QLabel* BlueLabel = nullptr;
  QWidget* ColorSample = nullptr;

  // Lets tests and scripts answer the swatches' colour dialog; by default QColorDialog.
  std::function<bool(TColor& color)> ChooseColor;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ChartMouseMove(QPoint point);
  void ChartMouseDown(Qt::MouseButton button);
  void Changed();
  static void Fill(QWidget* shape, TColor color);

  TColor foreground_ = clBlack;
  TColor background_ = clWhite;
  TColor hovered_ = clBlack;
  QImage chart_;
};
