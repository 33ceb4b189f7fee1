// The frame editor's drawn pictograms on a dark colour scheme: each stands out from
// the buttons it sits on.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>

#include "dark_scheme.h"
#include "edit_form.h"

TEST(DarkScheme, EditorToolPictogramsStandOut) {
  TDarkScheme dark;
  TEditForm form;
  const QColor button = QApplication::palette().color(QPalette::Button);
  const char* tools[] = {"CursorAction", "SelectAction", "GetColorAction", "ClearAction", "SprayAction", "FillAction",
                         "PenAction", "BrushAction", "TextAction", "LineAction", "EllipseAction", "RectangleAction"};
  for (const char* name : tools) {
    QAction* action = form.findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    const QImage icon = action->icon().pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
    // The strongest mark of the drawing against the button.
    double best = 1;
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x) {
        const QColor pixel = icon.pixelColor(x, y);
        if (pixel.alpha() > 100) best = std::max(best, ContrastRatio(pixel, button));
      }
    EXPECT_GE(best, 3.0) << name;
  }
}
