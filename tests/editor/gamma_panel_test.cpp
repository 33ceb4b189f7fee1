// The colour panel: chart picks by button, exchange, readout, fixed size.
#include <gtest/gtest.h>

#include <QLabel>

#include "gamma_panel.h"
#include "mouse_util.h"

namespace {
// Counts OnChangeColor calls and keeps the last colours passed. The handler captures this, so the
// Recorder must outlive any use of the panel's handler.
struct Recorder {
  int raised = 0;
  TColor foreground = 0, background = 0;
  TOnChangeColor Handler() {
    return [this](TGammaPanel*, TColor f, TColor b) {
      ++raised;
      foreground = f;
      background = b;
    };
  }
};

TEST(GammaPanelTest, ChartPicksByButtonAndReadsOutTheHoveredColour) {
  TGammaPanel panel;
  Recorder seen;
  panel.OnChangeColor = seen.Handler();
  // Before any move the hovered colour is black.
  panel.SetBackgroundColor(0x123456);
  Press(panel.ChartImage, {20, 20}, Qt::LeftButton);
  EXPECT_EQ(panel.ForegroundColor(), clBlack);

  SendMouse(panel.ChartImage, QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(panel.RedLabel->text(), "R :   0");
  EXPECT_EQ(panel.GreenLabel->text(), "G :   0");
  EXPECT_EQ(panel.BlueLabel->text(), "B :   0");

  // Right column is white, the middle of the top row full red.
  SendMouse(panel.ChartImage, QEvent::MouseMove, {44, 10}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(panel.RedLabel->text(), "R : 255");
  Press(panel.ChartImage, {44, 10}, Qt::RightButton);
  EXPECT_EQ(panel.BackgroundColor(), clWhite);
  SendMouse(panel.ChartImage, QEvent::MouseMove, {22, 0}, Qt::NoButton, Qt::NoButton);
  const int before = seen.raised;
  // A middle-button press changes nothing and raises no event.
  Press(panel.ChartImage, {22, 0}, Qt::MiddleButton);
  EXPECT_EQ(seen.raised, before);
  Press(panel.ChartImage, {22, 0}, Qt::LeftButton);
  EXPECT_EQ(panel.ForegroundColor(), RGBToColor(255, 0, 0));
  EXPECT_EQ(seen.foreground, RGBToColor(255, 0, 0));
  EXPECT_EQ(seen.background, clWhite);
}

TEST(GammaPanelTest, ExchangeTwiceRestoresAndRaisesTwice) {
  TGammaPanel panel;
  Recorder seen;
  panel.OnChangeColor = seen.Handler();
  panel.SetForegroundColor(0x0000FF);
  panel.SetBackgroundColor(0x00FF00);
  // The count is reset after the two Set calls, so it counts only the swaps.
  seen.raised = 0;
  Press(panel.ExchangeLabel, {2, 2});
  EXPECT_EQ(panel.ForegroundColor(), 0x00FF00u);
  EXPECT_EQ(seen.background, 0x0000FFu);
  Press(panel.ExchangeLabel, {2, 2});
  EXPECT_EQ(panel.ForegroundColor(), 0x0000FFu);
  EXPECT_EQ(panel.BackgroundColor(), 0x00FF00u);
  EXPECT_EQ(seen.raised, 2);
}

TEST(GammaPanelTest, SwatchClickAsksForAColour) {
  TGammaPanel panel;
  bool asked = false;
  // The callback gets the swatch's current colour, replaces it, and returns true to accept the new
  // one.
  panel.ChooseColor = [&asked](TColor& color) {
    asked = color == clWhite;  // preset with the swatch's colour
    color = 0x336699;
    return true;
  };
  Press(panel.BackgroundShape, {3, 3});
  EXPECT_TRUE(asked);
  EXPECT_EQ(panel.BackgroundColor(), 0x336699u);
}

TEST(GammaPanelTest, KeepsItsSize) {
  TGammaPanel panel;
  // The resize is ignored, and the panel stays 65 x 250.
  panel.resize(200, 100);
  EXPECT_EQ(panel.size(), QSize(65, 250));
  const QImage chart = TGammaPanel::ColorChart();
  EXPECT_EQ(chart.size(), QSize(45, 96));
  EXPECT_EQ(QColor(chart.pixel(22, 32)).hue(), 120);  // green at row 32
  EXPECT_EQ(QColor(chart.pixel(22, 64)).hue(), 240);  // blue at row 64
}
}  // namespace
