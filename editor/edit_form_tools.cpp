/*
 * Builds the editor's left column: a grid of twelve checkable tool buttons with pictograms drawn
 * at run time, and five option bars (spray size, line width, eraser size, brush tip, fill style)
 * that stay hidden until their tool is chosen. Each tool action is stored in toolActions_ under
 * its TEditTool value, and triggering it calls PanelActionExecute. That call puts down the
 * selection, records the tool, shows at most one option bar and sets the picture's cursor. Option
 * entries are numbered from 1, and each Choose method clamps its number, stores the setting and
 * checks the matching entry, so code can call these methods directly as well as through the
 * buttons.
 */
#include "edit_form.h"

#include <QActionGroup>
#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "paint_tools.h"

// The tool bar and the option bars beside the picture, and choosing among them.

namespace {
// The name becomes the action's object name, the hint its text and tool tip, and the shortcut a
// key sequence, where an empty string means no shortcut.
struct TToolRow {
  TEditTool tool;
  const char* name;
  const char* hint;
  const char* shortcut;
};
// In the order of the tool bar.
const TToolRow ToolRows[] = {
    {TEditTool::Cursor, "CursorAction", "Cursor", ""},
    {TEditTool::Select, "SelectAction", "Select", "A"},
    {TEditTool::GetColor, "GetColorAction", "Get color", "G"},
    {TEditTool::Clear, "ClearAction", "Clear", "C"},
    {TEditTool::Spray, "SprayAction", "Spray", "S"},
    {TEditTool::Fill, "FillAction", "Fill", "F"},
    {TEditTool::Pen, "PenAction", "Pen", "P"},
    {TEditTool::Brush, "BrushAction", "Brush", "B"},
    {TEditTool::Text, "TextAction", "Text", "T"},
    {TEditTool::Line, "LineAction", "Line", "L"},
    {TEditTool::Ellipse, "EllipseAction", "Ellipse", "E"},
    {TEditTool::Rectangle, "RectangleAction", "Rectangle", "R"},
};

// The pictograms' ink: the desktop's button text colour, so they stand out on a dark
// colour scheme as on a light one.
QColor Ink() { return QApplication::palette().color(QPalette::ButtonText); }

// Small pictograms for the tool and option bars, drawn rather than shipped.
QIcon DrawnIcon(const std::function<void(QPainter&)>& draw) {
  // Twenty pixels square, the same as the icon size AddGridAction gives each button, so the
  // pictogram shows unscaled; the transparent fill leaves only the strokes over the button.
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The default pen for every pictogram; a draw callback may change pen and brush freely, since
  // the painter is thrown away afterwards.
  painter.setPen(QPen(Ink(), 1.5));
  draw(painter);
  return QIcon(pixmap);
}

// Coordinates are in the 20 x 20 pixmap, with the centre at (10, 10).
QIcon ToolIcon(TEditTool tool) {
  return DrawnIcon([tool](QPainter& p) {
    switch (tool) {
      case TEditTool::Cursor:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(5, 16), QPointF(9, 12), QPointF(12, 18), QPointF(14, 17),
                                 QPointF(11, 11), QPointF(16, 11)}));
        break;
      case TEditTool::Select:
        p.setPen(QPen(Ink(), 1, Qt::DotLine));
        p.drawRect(3, 4, 14, 12);
        break;
      case TEditTool::GetColor:
        p.drawLine(4, 16, 12, 8);
        p.setBrush(Ink());
        p.drawEllipse(QPointF(14, 6), 3, 3);
        break;
      case TEditTool::Clear:
        p.setBrush(QColor(250, 180, 190));
        p.drawRect(4, 6, 12, 8);
        break;
      case TEditTool::Spray:
        for (QPointF d : {QPointF(5, 5), QPointF(9, 4), QPointF(13, 6), QPointF(7, 9), QPointF(11, 10),
                          QPointF(15, 11), QPointF(6, 14), QPointF(10, 15), QPointF(14, 15)})
          p.drawPoint(d);
        break;
      case TEditTool::Fill:
        p.setBrush(QColor(70, 130, 220));
        p.drawPolygon(QPolygonF({QPointF(4, 9), QPointF(10, 3), QPointF(16, 9), QPointF(10, 15)}));
        p.drawEllipse(QPointF(16, 15), 2, 2);
        break;
      case TEditTool::Pen:
        p.drawLine(4, 16, 15, 5);
        p.drawLine(4, 16, 6, 11);
        break;
      case TEditTool::Brush:
        p.setPen(QPen(QColor(120, 80, 40), 2));
        p.drawLine(12, 8, 17, 3);
        p.setBrush(Ink());
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 12), 4, 4);
        break;
      // The braces scope the local font, which a case label could not otherwise jump past.
      case TEditTool::Text: {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(15);
        p.setFont(font);
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, "A");
        break;
      }
      case TEditTool::Line:
        p.drawLine(3, 17, 17, 3);
        break;
      case TEditTool::Rectangle:
        p.drawRect(3, 5, 14, 10);
        break;
      case TEditTool::Ellipse:
        p.drawEllipse(QRectF(2, 5, 16, 10));
        break;
    }
  });
}

// The tool and option bars: buttons two to a row, so the twelve tools and the
// longest option bar fit beside a picture of any height.
QWidget* ButtonGrid(const char* name, QWidget* parent) {
  auto* grid = new QWidget(parent);
  grid->setObjectName(name);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  // No margins and one pixel between buttons keep the two columns narrow.
  layout->setSpacing(1);
  return grid;
}

// Places buttons in reading order, two to a row, taking the next cell from the number of items
// already in the layout; for example, the fifth button (index 4) lands at row 2, column 0. The
// action is also added to the grid, because a QAction's shortcut only takes effect once the action
// belongs to a widget.
QAction* AddGridAction(QWidget* grid, const QIcon& icon, const QString& text) {
  auto* action = new QAction(icon, text, grid);
  auto* button = new QToolButton;
  button->setDefaultAction(action);
  button->setAutoRaise(true);
  button->setIconSize(QSize(20, 20));
  // The cast relies on the grid coming from ButtonGrid, which always installs a QGridLayout.
  auto* layout = static_cast<QGridLayout*>(grid->layout());
  const int index = layout->count();
  layout->addWidget(button, index / 2, index % 2);
  grid->addAction(action);
  return action;
}
}  // namespace

void TEditForm::BuildToolBars(QWidget* column) {
  // The column must not have a layout yet, since this call gives it one.
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(2, 2, 2, 2);
  QWidget* tools = ButtonGrid("ToolsToolBar", column);
  // An exclusive group by default, so checking one tool unchecks the one before.
  auto* group = new QActionGroup(this);
  for (const TToolRow& row : ToolRows) {
    QAction* action = AddGridAction(tools, ToolIcon(row.tool), row.hint);
    action->setObjectName(row.name);
    action->setToolTip(row.hint);
    action->setCheckable(true);
    action->setData(int(row.tool));
    if (*row.shortcut) action->setShortcut(QKeySequence(row.shortcut));
    group->addAction(action);
    toolActions_[int(row.tool)] = action;
    const TEditTool tool = row.tool;
    // triggered fires on a click or shortcut but not on setChecked, which is why ChooseTool calls
    // PanelActionExecute itself.
    connect(action, &QAction::triggered, this, [this, tool] { PanelActionExecute(tool); });
  }
  // Only the button is checked here; no triggered signal follows.
  toolActions_[int(TEditTool::Cursor)]->setChecked(true);
  layout->addWidget(tools);

  // Fills a bar with entries numbered 1 to count. Each number is stored as the action's data and
  // passed to the icon maker, the name maker and, on trigger, to choose. The name serves as both
  // the text and the object name.
  auto entries = [this](QWidget* bar, QList<QAction*>& list, int count, const std::function<QIcon(int)>& icon,
                        const std::function<QString(int)>& name, const std::function<void(int)>& choose) {
    auto* group = new QActionGroup(this);
    for (int i = 1; i <= count; ++i) {
      QAction* action = AddGridAction(bar, icon(i), name(i));
      action->setObjectName(name(i));
      action->setCheckable(true);
      action->setData(i);
      group->addAction(action);
      list.append(action);
      connect(action, &QAction::triggered, this, [choose, i] { choose(i); });
    }
    // Needs count of at least 1; every call below passes 2 or more.
    list.first()->setChecked(true);
  };
  sprayBar_ = OptionBar("SprayBar", column);
  entries(
      sprayBar_, sprayActions_, 2,
      [](int i) {
        return DrawnIcon([i](QPainter& p) {
          // The dots lie on a spiral: the angle is k × 2.4 radians and the radius is 6 × (k % 3 +
          // 1) / 3 × i / 1.5. For the big spray (i = 2) the largest radius is 6 × 3 / 3 × 2 / 1.5
          // = 8, which stays inside the 20-pixel icon around (10, 10).
          const int n = i == 1 ? 6 : 14;
          for (int k = 0; k < n; ++k) p.drawPoint(QPointF(10 + 6 * std::cos(k * 2.4) * (k % 3 + 1) / 3.0 * i / 1.5,
                                                          10 + 6 * std::sin(k * 2.4) * (k % 3 + 1) / 3.0 * i / 1.5));
        });
      },
      [](int i) { return QString(i == 1 ? "Small spray" : "Big spray"); }, [this](int i) { ChooseSpray(i == 2); });
  lineBar_ = OptionBar("LineWidthBar", column);
  entries(
      lineBar_, lineActions_, 6,
      [](int i) { return DrawnIcon([i](QPainter& p) {
          // The pen width equals the entry number, 1 to 6 pixels, the range ChooseLineWidth clamps
          // to.
          p.setPen(QPen(Ink(), i));
          p.drawLine(3, 10, 17, 10);
        }); },
      [](int i) { return QString("LineAction%1").arg(i); }, [this](int i) { ChooseLineWidth(i); });
  eraserBar_ = OptionBar("EraserBar", column);
  entries(
      eraserBar_, eraserActions_, 4,
      [](int i) { return DrawnIcon([i](QPainter& p) {
          // The same 2 + 2 × entry as ChooseEraser: entry 1 gives half 4, and entry 4 gives half
          // 10 and a 19-pixel square from (0, 0).
          const int half = 2 + i * 2;
          p.setBrush(QColor(250, 180, 190));
          p.drawRect(10 - half, 10 - half, 2 * half - 1, 2 * half - 1);
        }); },
      [](int i) { return QString("ClearAction%1").arg(i); }, [this](int i) { ChooseEraser(i); });
  brushBar_ = OptionBar("BrushTipBar", column);
  entries(
      brushBar_, brushActions_, 10,
      [](int i) { return DrawnIcon([i](QPainter& p) {
          // Antialiasing is turned off so the tip is drawn with hard pixel edges.
          p.setRenderHint(QPainter::Antialiasing, false);
          p.setPen(QPen(Ink(), 3));
          p.setBrush(Ink());
          DrawBrushTip(p, i, QPoint(10, 10));
        }); },
      [](int i) { return QString("BrushAction%1").arg(i); }, [this](int i) { ChooseBrushTip(i); });
  fillBar_ = OptionBar("FillStyleBar", column);
  entries(
      fillBar_, fillActions_, 3,
      [](int i) { return DrawnIcon([i](QPainter& p) {
          // Style 1 draws an outline and a fill, style 2 only the outline and style 3 only the
          // fill.
          p.setPen(i == 3 ? Qt::NoPen : QPen(Ink(), 1.5));
          p.setBrush(i == 2 ? Qt::NoBrush : QBrush(QColor(120, 160, 220)));
          p.drawRect(3, 5, 14, 10);
        }); },
      [](int i) { return QString("BrushStyleAction%1").arg(i); }, [this](int i) { ChooseFillStyle(i); });
  for (QWidget* bar : {sprayBar_, lineBar_, eraserBar_, brushBar_, fillBar_}) layout->addWidget(bar);
  // The stretch holds the bars at the top of the column.
  layout->addStretch(1);
}

QWidget* TEditForm::OptionBar(const char* name, QWidget* column) {
  QWidget* bar = ButtonGrid(name, column);
  // Hidden from the start; PanelActionExecute shows a bar only for its tool.
  bar->setAutoFillBackground(true);
  bar->hide();
  return bar;
}

// PanelActionExecute leaves at most one bar shown, so the first one found is the one. The result
// is null for tools without a bar. isHidden reports the bar's own state even before the window is
// shown.
QWidget* TEditForm::VisibleOptionBar() const {
  for (QWidget* bar : {sprayBar_, lineBar_, eraserBar_, brushBar_, fillBar_})
    if (!bar->isHidden()) return bar;
  return nullptr;
}

void TEditForm::ChooseTool(TEditTool tool) {
  toolActions_[int(tool)]->setChecked(true);
  PanelActionExecute(tool);
}

void TEditForm::PanelActionExecute(TEditTool tool) {
  // Runs while tool_ still holds the previous tool.
  PutDownSelection();
  tool_ = tool;
  // Every bar is hidden first, so switching between two tools that have bars never leaves both
  // bars showing.
  for (QWidget* bar : {sprayBar_, lineBar_, eraserBar_, brushBar_, fillBar_}) bar->hide();
  switch (tool) {
    case TEditTool::Clear: eraserBar_->show(); break;
    case TEditTool::Spray: sprayBar_->show(); break;
    case TEditTool::Brush: brushBar_->show(); break;
    case TEditTool::Line: lineBar_->show(); break;
    case TEditTool::Ellipse:
    case TEditTool::Rectangle: fillBar_->show(); break;
    default: break;
  }
  // Only the Cursor tool keeps the arrow; every painting tool gets the cross.
  EditingImage->setCursor(tool == TEditTool::Cursor ? Qt::ArrowCursor : Qt::CrossCursor);
}

void TEditForm::ChooseSpray(bool big) {
  bigSpray_ = big;
  // The big spray is entry 2, at index 1.
  sprayActions_[big ? 1 : 0]->setChecked(true);
}
void TEditForm::ChooseLineWidth(int width) {
  // Out-of-range widths are pulled back, so 9 becomes 6 and checks the entry at index 5.
  penWidth_ = std::clamp(width, 1, 6);
  lineActions_[penWidth_ - 1]->setChecked(true);
}
void TEditForm::ChooseEraser(int entry) {
  entry = std::clamp(entry, 1, 4);
  // For example, entry 3 gives an eraser half-size of 8.
  eraserHalf_ = 2 + 2 * entry;
  eraserActions_[entry - 1]->setChecked(true);
}
void TEditForm::ChooseBrushTip(int entry) {
  brushTip_ = std::clamp(entry, 1, 10);
  brushActions_[brushTip_ - 1]->setChecked(true);
}
void TEditForm::ChooseFillStyle(int entry) {
  fillStyle_ = std::clamp(entry, 1, 3);
  fillActions_[fillStyle_ - 1]->setChecked(true);
  // The only setter here that also calls ApplyCanvasColors.
  ApplyCanvasColors();
}
