// A dark colour scheme for the length of a test (Qt's Fusion look with a dark
// palette, as desktops set it), and the contrast a reader needs between two colours.
#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <algorithm>
#include <cmath>

class TDarkScheme {
public:
  TDarkScheme() : saved_(QApplication::palette()) {
    QPalette dark;
    const QColor window(0x2d, 0x2d, 0x30), base(0x1e, 0x1e, 0x1e), text(0xe6, 0xe6, 0xe6);
    for (auto [role, color] : {std::pair{QPalette::Window, window}, {QPalette::WindowText, text},
                               {QPalette::Base, base}, {QPalette::Text, text}, {QPalette::Button, window},
                               {QPalette::ButtonText, text}})
      dark.setColor(role, color);
    QApplication::setPalette(dark);
  }
  ~TDarkScheme() { QApplication::setPalette(saved_); }

private:
  QPalette saved_;
};

// The contrast ratio of two colours as WCAG measures it: 1 (none) to 21 (black on
// white); body text wants 4.5 at least.
inline double ContrastRatio(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
