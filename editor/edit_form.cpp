#include "edit_form.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QGridLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "gamma_panel.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "paint_tools.h"
#include "text_form.h"

namespace {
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

// The size d of each brush tip (entries 1 to 10).
constexpr int BrushTipSize[10] = {2, 3, 4, 5, 2, 3, 4, 2, 3, 4};

// Small pictograms for the tool and option bars, drawn rather than shipped.
QIcon DrawnIcon(const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 40, 40), 1.5));
  draw(painter);
  return QIcon(pixmap);
}

QIcon ToolIcon(TEditTool tool) {
  return DrawnIcon([tool](QPainter& p) {
    switch (tool) {
      case TEditTool::Cursor:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(5, 16), QPointF(9, 12), QPointF(12, 18), QPointF(14, 17),
                                 QPointF(11, 11), QPointF(16, 11)}));
        break;
      case TEditTool::Select:
        p.setPen(QPen(QColor(40, 40, 40), 1, Qt::DotLine));
        p.drawRect(3, 4, 14, 12);
        break;
      case TEditTool::GetColor:
        p.drawLine(4, 16, 12, 8);
        p.setBrush(QColor(40, 40, 40));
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
        p.setBrush(QColor(40, 40, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 12), 4, 4);
        break;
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

void DrawBrushTip(QPainter& painter, int entry, QPoint at) {
  const int d = BrushTipSize[entry - 1], x = at.x(), y = at.y();
  if (entry <= 4)
    painter.drawEllipse(QRect(QPoint(x - d, y - d), QPoint(x + d, y + d)));
  else if (entry <= 7)
    painter.drawLine(x - d, y - d, x + d, y + d);
  else
    painter.drawLine(x + d, y - d, x - d, y + d);
}

// The rectangle a shape from one point to another covers (right and bottom exclusive),
// as a QRect that a one-pixel outline draws inside.
QRect ShapeRect(QPoint from, QPoint to) {
  const int left = std::min(from.x(), to.x()), right = std::max(from.x(), to.x());
  const int top = std::min(from.y(), to.y()), bottom = std::max(from.y(), to.y());
  return QRect(left, top, std::max(0, right - left - 1), std::max(0, bottom - top - 1));
}

// The tool and option bars: buttons two to a row, so the twelve tools and the
// longest option bar fit beside a picture of any height.
QWidget* ButtonGrid(const char* name, QWidget* parent) {
  auto* grid = new QWidget(parent);
  grid->setObjectName(name);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  return grid;
}

QAction* AddGridAction(QWidget* grid, const QIcon& icon, const QString& text) {
  auto* action = new QAction(icon, text, grid);
  auto* button = new QToolButton;
  button->setDefaultAction(action);
  button->setAutoRaise(true);
  button->setIconSize(QSize(20, 20));
  auto* layout = static_cast<QGridLayout*>(grid->layout());
  const int index = layout->count();
  layout->addWidget(button, index / 2, index % 2);
  grid->addAction(action);
  return action;
}

// The dotted frame of a floating selection.
class TSelectShape : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};
}  // namespace

// The picture

TEditingImage::TEditingImage(TEditForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName("EditingImage");
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TEditingImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect r = event->rect();
  painter.drawImage(r.topLeft(), form_.Picture(), r);
}

void TEditingImage::mousePressEvent(QMouseEvent* event) {
  form_.EditingImageMouseDown(event->button(), event->position().toPoint());
}
void TEditingImage::mouseMoveEvent(QMouseEvent* event) {
  form_.EditingImageMouseMove(event->buttons(), event->position().toPoint());
}
void TEditingImage::mouseReleaseEvent(QMouseEvent* event) {
  form_.EditingImageMouseUp(event->button(), event->position().toPoint());
}

// The floating piece

TSelectImage::TSelectImage(TEditForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName("SelectImage");
  setCursor(Qt::SizeAllCursor);
}

void TSelectImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(rect(), Piece);
}

void TSelectImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  pressGlobal_ = event->globalPosition().toPoint();
  frameStart_ = form_.SelectFrameGeometry().topLeft();
}

void TSelectImage::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // The dotted frame follows the mouse; the piece catches up on release.
  form_.selectShape_->move(frameStart_ + event->globalPosition().toPoint() - pressGlobal_);
}

void TSelectImage::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  form_.MoveSelectFrame(form_.selectShape_->pos());
}

// The editor

TEditForm::TEditForm(QWidget* parent) : QDialog(parent) {
  setObjectName("EditForm");
  setWindowTitle("Editing frame");
  setSizeGripEnabled(true);
  random_.seed(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ActionToolBar2 = new QToolBar("ActionToolBar2");
  ActionToolBar2->setObjectName("ActionToolBar2");
  auto command = [this](const char* name, QStyle::StandardPixmap icon, const char* hint, void (TEditForm::*run)()) {
    auto* action = ActionToolBar2->addAction(style()->standardIcon(icon), hint);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
    return action;
  };
  ReopenAction = command("ReopenAction", QStyle::SP_BrowserReload, "Reopen frame", &TEditForm::ReopenActionExecute);
  SaveAction = command("SaveAction", QStyle::SP_DialogSaveButton, "Save changes", &TEditForm::SaveActionExecute);
  ActionToolBar2->addSeparator();
  UndoAction = command("UndoAction", QStyle::SP_ArrowBack, "Undo last action", &TEditForm::UndoActionExecute);
  RedoAction = command("RedoAction", QStyle::SP_ArrowForward, "Redo last action", &TEditForm::RedoActionExecute);
  ActionToolBar2->addSeparator();
  CloseAction = command("CloseAction", QStyle::SP_DialogCloseButton, "Close frame editor", &TEditForm::CloseActionExecute);
  layout->addWidget(ActionToolBar2);

  auto* middle = new QHBoxLayout;
  middle->setSpacing(2);
  auto* column = new QWidget;
  column->setObjectName("ToolColumn");
  BuildToolBars(column);
  middle->addWidget(column);

  ScrollBox = new QScrollArea;
  ScrollBox->setObjectName("ScrollBox");
  ScrollBox->setBackgroundRole(QPalette::Dark);
  EditingImage = new TEditingImage(*this);
  ScrollBox->setWidget(EditingImage);
  middle->addWidget(ScrollBox, 1);

  GammaPanel1 = new TGammaPanel;
  GammaPanel1->OnChangeColor = [this](TGammaPanel*, TColor, TColor) { ApplyCanvasColors(); };
  middle->addWidget(GammaPanel1, 0, Qt::AlignTop);
  layout->addLayout(middle, 1);

  auto* status = new QStatusBar;
  status->setObjectName("StatusBar1");
  status->setSizeGripEnabled(false);
  const char* texts[7] = {"X", "Y", "Color", "Red", "Green", "Blue", "Hex"};
  const int widths[7] = {60, 60, 120, 70, 70, 70, 50};
  for (int i = 0; i < 7; ++i) {
    StatusPanels[i] = new QLabel(texts[i]);
    StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->addWidget(StatusPanels[i]);
  }
  layout->addWidget(status);

  selectShape_ = new TSelectShape(EditingImage);
  selectShape_->setObjectName("SelectShape");
  selectShape_->setAttribute(Qt::WA_TransparentForMouseEvents);
  selectShape_->hide();
  selectImage_ = new TSelectImage(*this, EditingImage);
  selectImage_->hide();

  TextForm = new TTextForm(this);
  ApplyCanvasColors();
  SetPicture(QImage(100, 100, QImage::Format_RGB32));
  picture_.fill(Qt::white);
  resize(640, 480);
}

TEditForm::~TEditForm() = default;

void TEditForm::BuildToolBars(QWidget* column) {
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(2, 2, 2, 2);
  QWidget* tools = ButtonGrid("ToolsToolBar", column);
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
    connect(action, &QAction::triggered, this, [this, tool] { PanelActionExecute(tool); });
  }
  toolActions_[int(TEditTool::Cursor)]->setChecked(true);
  layout->addWidget(tools);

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
    list.first()->setChecked(true);
  };
  sprayBar_ = OptionBar("SprayBar", column);
  entries(
      sprayBar_, sprayActions_, 2,
      [](int i) {
        return DrawnIcon([i](QPainter& p) {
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
          p.setPen(QPen(QColor(40, 40, 40), i));
          p.drawLine(3, 10, 17, 10);
        }); },
      [](int i) { return QString("LineAction%1").arg(i); }, [this](int i) { ChooseLineWidth(i); });
  eraserBar_ = OptionBar("EraserBar", column);
  entries(
      eraserBar_, eraserActions_, 4,
      [](int i) { return DrawnIcon([i](QPainter& p) {
          const int half = 2 + i * 2;
          p.setBrush(QColor(250, 180, 190));
          p.drawRect(10 - half, 10 - half, 2 * half - 1, 2 * half - 1);
        }); },
      [](int i) { return QString("ClearAction%1").arg(i); }, [this](int i) { ChooseEraser(i); });
  brushBar_ = OptionBar("BrushTipBar", column);
  entries(
      brushBar_, brushActions_, 10,
      [](int i) { return DrawnIcon([i](QPainter& p) {
          p.setRenderHint(QPainter::Antialiasing, false);
          p.setPen(QPen(QColor(40, 40, 40), 3));
          p.setBrush(QColor(40, 40, 40));
          DrawBrushTip(p, i, QPoint(10, 10));
        }); },
      [](int i) { return QString("BrushAction%1").arg(i); }, [this](int i) { ChooseBrushTip(i); });
  fillBar_ = OptionBar("FillStyleBar", column);
  entries(
      fillBar_, fillActions_, 3,
      [](int i) { return DrawnIcon([i](QPainter& p) {
          p.setPen(i == 3 ? Qt::NoPen : QPen(QColor(40, 40, 40), 1.5));
          p.setBrush(i == 2 ? Qt::NoBrush : QBrush(QColor(120, 160, 220)));
          p.drawRect(3, 5, 14, 10);
        }); },
      [](int i) { return QString("BrushStyleAction%1").arg(i); }, [this](int i) { ChooseFillStyle(i); });
  for (QWidget* bar : {sprayBar_, lineBar_, eraserBar_, brushBar_, fillBar_}) layout->addWidget(bar);
  layout->addStretch(1);
}

QWidget* TEditForm::OptionBar(const char* name, QWidget* column) {
  QWidget* bar = ButtonGrid(name, column);
  bar->setAutoFillBackground(true);
  bar->hide();
  return bar;
}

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
  PutDownSelection();
  tool_ = tool;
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
  EditingImage->setCursor(tool == TEditTool::Cursor ? Qt::ArrowCursor : Qt::CrossCursor);
}

void TEditForm::ChooseSpray(bool big) {
  bigSpray_ = big;
  sprayActions_[big ? 1 : 0]->setChecked(true);
}
void TEditForm::ChooseLineWidth(int width) {
  penWidth_ = std::clamp(width, 1, 6);
  lineActions_[penWidth_ - 1]->setChecked(true);
}
void TEditForm::ChooseEraser(int entry) {
  entry = std::clamp(entry, 1, 4);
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
  ApplyCanvasColors();
}

void TEditForm::ApplyCanvasColors() {
  penColor_ = QColor(ColorToRgb(GammaPanel1->ForegroundColor()));
  brushColor_ = QColor(ColorToRgb(GammaPanel1->BackgroundColor()));
  // Fill styles: 1 filled with outline, 2 outline only, 3 filled without outline.
  penClear_ = fillStyle_ == 3;
  brushClear_ = fillStyle_ == 2;
}

void TEditForm::SetPicture(QImage picture) {
  picture_ = picture.convertToFormat(QImage::Format_RGB32);
  EditingImage->setFixedSize(picture_.size());
  EditingImage->update();
}

void TEditForm::OpenFrame(const TBitmap& picture, int frameIndex) {
  setWindowTitle(QString("Editing frame - %1").arg(frameIndex + 1));
  TakePicture(picture);
}

void TEditForm::TakePicture(const TBitmap& picture) {
  // Drawing works on direct colours; transparent pixels show the colour beneath.
  TBitmap opaque = picture;
  openedMask_ = picture.Mask();
  opaque.ClearMask();
  if (opaque.Empty()) opaque = TBitmap(1, 1, 24);
  SetPicture(BitmapToImage(opaque));
  opened_ = picture_;
}

TBitmap TEditForm::PictureBitmap() const {
  TBitmap bitmap = ImageToBitmap(picture_.convertToFormat(QImage::Format_RGB888));
  if (openedMask_.empty() || opened_.size() != picture_.size()) return bitmap;
  std::vector<uint8_t> mask(openedMask_.size());
  bool any = false;
  for (int y = 0; y < picture_.height(); ++y) {
    const QRgb* now = reinterpret_cast<const QRgb*>(picture_.constScanLine(y));
    const QRgb* before = reinterpret_cast<const QRgb*>(opened_.constScanLine(y));
    for (int x = 0; x < picture_.width(); ++x) {
      const size_t i = size_t(y) * picture_.width() + x;
      mask[i] = openedMask_[i] && ((now[x] ^ before[x]) & 0xFFFFFF) == 0;
      any |= mask[i] != 0;
    }
  }
  if (any) bitmap.SetMask(std::move(mask));
  return bitmap;
}

void TEditForm::showEvent(QShowEvent* event) {
  SaveAction->setEnabled(false);
  undo_ = QImage();
  redo_ = QImage();
  UndoAction->setEnabled(false);
  RedoAction->setEnabled(false);
  drawing_ = false;
  QDialog::showEvent(event);
}

void TEditForm::Changed(const QRect& rect) { EditingImage->update(rect.adjusted(-2, -2, 2, 2)); }

// Mouse

void TEditForm::EditingImageMouseDown(Qt::MouseButton button, QPoint at) {
  PutDownSelection();
  if (tool_ == TEditTool::Cursor) return;
  if (tool_ == TEditTool::GetColor) {
    if (!picture_.rect().contains(at)) return;
    const TColor color = RgbToColor(picture_.pixel(at));
    if (button == Qt::LeftButton)
      GammaPanel1->SetForegroundColor(color);
    else if (button == Qt::RightButton)
      GammaPanel1->SetBackgroundColor(color);
    ApplyCanvasColors();
    return;
  }
  undo_ = picture_.copy();
  UndoAction->setEnabled(true);
  SaveAction->setEnabled(true);
  if (tool_ == TEditTool::Fill) {
    if (!brushClear_ && FloodFillSurface(picture_, at, brushColor_.rgb()) > 0) EditingImage->update();
    return;
  }
  if (tool_ == TEditTool::Text) {
    TextTool(at);
    return;
  }
  drawing_ = true;
  start_ = last_ = at;
  switch (tool_) {
    case TEditTool::Spray: Spray(at); break;
    case TEditTool::Clear: Erase(at); break;
    case TEditTool::Brush: BrushTip(at); break;
    case TEditTool::Pen:
      if (picture_.rect().contains(at)) {
        picture_.setPixel(at, penColor_.rgb());
        Changed(QRect(at, QSize(1, 1)));
      }
      break;
    default: break;  // rubber bands start on the first move
  }
}

void TEditForm::EditingImageMouseMove(Qt::MouseButtons, QPoint at) {
  ShowPixelStatus(at);
  if (!drawing_) return;
  switch (tool_) {
    case TEditTool::Rectangle:
    case TEditTool::Select:
    case TEditTool::Line:
    case TEditTool::Ellipse:
      DrawRubber(start_, last_);
      DrawRubber(start_, at);
      break;
    case TEditTool::Pen: {
      QPainter painter(&picture_);
      painter.setPen(QPen(penColor_, penWidth_));
      painter.drawLine(last_, at);
      Changed(QRect(last_, at).normalized().adjusted(-penWidth_, -penWidth_, penWidth_, penWidth_));
      break;
    }
    case TEditTool::Spray: Spray(at); break;
    default: break;
  }
  if (tool_ == TEditTool::Clear)
    Erase(at);
  else if (tool_ == TEditTool::Brush)
    BrushTip(at);
  else
    last_ = at;
}

void TEditForm::EditingImageMouseUp(Qt::MouseButton, QPoint at) {
  if (!drawing_) return;
  drawing_ = false;
  switch (tool_) {
    case TEditTool::Line:
    case TEditTool::Rectangle:
    case TEditTool::Ellipse:
      DrawRubber(start_, last_);
      ApplyCanvasColors();
      DrawShape(start_, at, false);
      break;
    case TEditTool::Select: {
      DrawRubber(start_, last_);
      ApplyCanvasColors();
      const TSelectionPlace place = SelectionFromDrag(start_, at, picture_.size());
      if (!place.Source.isEmpty()) {
        selection_ = place.Source;
        selectShape_->setGeometry(place.Frame);
        selectImage_->Piece = picture_.copy(place.Source);
        selectImage_->setGeometry(QRect(place.Frame.topLeft() + QPoint(1, 1), place.Source.size()));
        selectShape_->show();
        selectImage_->show();
        selectShape_->raise();
        selectImage_->raise();
      }
      UndoAction->setEnabled(false);
      break;
    }
    case TEditTool::Pen: {
      QPainter painter(&picture_);
      painter.setPen(QPen(penColor_, penWidth_));
      painter.drawLine(last_, at);
      Changed(QRect(last_, at).normalized().adjusted(-penWidth_, -penWidth_, penWidth_, penWidth_));
      break;
    }
    default: break;
  }
  ApplyCanvasColors();
  SaveAction->setEnabled(true);
}

void TEditForm::DrawRubber(QPoint from, QPoint to) {
  if (tool_ == TEditTool::Line) {
    QPainter painter(&picture_);
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.setPen(QPen(penColor_, penWidth_));
    painter.drawLine(from, to);
    Changed(QRect(from, to).normalized().adjusted(-penWidth_, -penWidth_, penWidth_, penWidth_));
    return;
  }
  DrawShape(from, to, true);
}

void TEditForm::DrawShape(QPoint from, QPoint to, bool rubber) {
  QPainter painter(&picture_);
  if (rubber) painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  // A selection's rubber band is a plain one-pixel rectangle.
  // Lines always have a pen: the fill style's clear pen is for rectangles and ellipses.
  const bool select = tool_ == TEditTool::Select, line = tool_ == TEditTool::Line;
  const int width = select ? 1 : penWidth_;
  painter.setPen(penClear_ && !select && !line ? QPen(Qt::NoPen)
                                                : QPen(penColor_, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(rubber || brushClear_ ? QBrush(Qt::NoBrush) : QBrush(brushColor_));
  if (tool_ == TEditTool::Line) {
    painter.drawLine(from, to);
  } else {
    const QRect r = ShapeRect(from, to);
    if (tool_ == TEditTool::Ellipse)
      painter.drawEllipse(r);
    else
      painter.drawRect(r);
  }
  Changed(QRect(from, to).normalized().adjusted(-width, -width, width, width));
}

void TEditForm::Spray(QPoint at) {
  random_.seed(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  const QRgb color = penColor_.rgb();
  for (QPoint p : SprayPoints(at, bigSpray_ ? TSpraySize::Big : TSpraySize::Small, random_))
    if (picture_.rect().contains(p)) picture_.setPixel(p, color);
  Changed(QRect(at - QPoint(8, 6), QSize(16, 16)));
}

void TEditForm::Erase(QPoint at) {
  const QRect square(at.x() - eraserHalf_, at.y() - eraserHalf_, 2 * eraserHalf_, 2 * eraserHalf_);
  QPainter painter(&picture_);
  painter.fillRect(square, brushColor_);
  Changed(square);
}

void TEditForm::BrushTip(QPoint at) {
  QPainter painter(&picture_);
  painter.setPen(QPen(penColor_, 3));
  painter.setBrush(penColor_);
  DrawBrushTip(painter, brushTip_, at);
  Changed(QRect(at - QPoint(7, 7), QSize(15, 15)));
}

void TEditForm::TextTool(QPoint at) {
  if (TextForm->exec() != QDialog::Accepted) return;
  const std::optional<int> displacement = TextForm->Displacement();
  if (!displacement) {
    ShowError(this, DisplacementError);
    return;
  }
  const int d = *displacement;
  const QString text = TextForm->Text();
  QPainter painter(&picture_);
  // Plain pixels, so a shadow under the text leaves no fringe of its colour.
  QFont font = TextForm->TextFont();
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);
  const QFontMetrics metrics(painter.font());
  // Text is written with its cell's top-left corner at the point.
  auto write = [&](QPoint p, QColor color) {
    painter.setPen(color);
    painter.drawText(p + QPoint(0, metrics.ascent()), text);
  };
  if (TextForm->Shadow()) {
    static const QPoint offsets[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const QPoint offset = offsets[int(TextForm->Position())] * d;
    write(at + offset, QColor(ColorToRgb(TextForm->ShadowColor())));
    write(at, QColor(ColorToRgb(TextForm->FontColor())));
  } else {
    if (!brushClear_)
      painter.fillRect(QRect(at, QSize(metrics.horizontalAdvance(text), metrics.height())), brushColor_);
    write(at, QColor(ColorToRgb(TextForm->FontColor())));
  }
  EditingImage->update();
}

void TEditForm::ShowPixelStatus(QPoint at) {
  StatusPanels[0]->setText(QString("X:%1").arg(at.x()));
  StatusPanels[1]->setText(QString("Y:%1").arg(at.y()));
  if (!picture_.rect().contains(at)) return;
  const TColor color = RgbToColor(picture_.pixel(at));
  const TRGB c = ColorToRGB(color);
  StatusPanels[2]->setText("Color:" + ColorText(color));
  StatusPanels[3]->setText(QString("Red:%1").arg(c.r));
  StatusPanels[4]->setText(QString("Green:%1").arg(c.g));
  StatusPanels[5]->setText(QString("Blue:%1").arg(c.b));
  StatusPanels[6]->setText("Hex:" + HexText(color));
}

// Floating selection

bool TEditForm::HasFloatingSelection() const { return !selectShape_->isHidden(); }
QRect TEditForm::SelectFrameGeometry() const { return selectShape_->geometry(); }

void TEditForm::MoveSelectFrame(QPoint topLeft) {
  selectShape_->move(topLeft);
  selectImage_->move(topLeft + QPoint(1, 1));
}

void TEditForm::PutDownSelection() {
  if (!HasFloatingSelection()) return;
  {
    QPainter painter(&picture_);
    painter.drawImage(selectShape_->pos(), selectImage_->Piece);
  }
  selectShape_->hide();
  selectImage_->hide();
  selectImage_->Piece = QImage();
  EditingImage->update();
}

// Commands

void TEditForm::SaveActionExecute() {
  PutDownSelection();
  if (OnSaveFrame) OnSaveFrame(PictureBitmap());
  SaveAction->setEnabled(false);
}

void TEditForm::ReopenActionExecute() {
  PutDownSelection();
  if (OnReopenFrame) {
    if (std::optional<TBitmap> frame = OnReopenFrame())
      if (!frame->Empty()) TakePicture(*frame);
  }
  SaveAction->setEnabled(false);
}

void TEditForm::UndoActionExecute() {
  if (undo_.isNull()) return;
  PutDownSelection();
  redo_ = picture_;
  SetPicture(undo_);
  UndoAction->setEnabled(false);
  RedoAction->setEnabled(true);
  SaveAction->setEnabled(true);
}

void TEditForm::RedoActionExecute() {
  if (redo_.isNull()) return;
  PutDownSelection();
  undo_ = picture_;
  SetPicture(redo_);
  RedoAction->setEnabled(false);
  UndoAction->setEnabled(true);
  SaveAction->setEnabled(true);
}

void TEditForm::CloseActionExecute() { close(); }

bool TEditForm::FormCloseQuery() {
  if (!SaveAction->isEnabled()) return true;
  QMessageBox box(QMessageBox::Question, MessageText::ConfirmTitle, ModifiedQuestion,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  switch (box.exec()) {
    case QMessageBox::Yes: SaveActionExecute(); return true;
    case QMessageBox::No: return true;
    default: return false;
  }
}

void TEditForm::done(int result) {
  // Escape and accept come here without a close event.
  if (isVisible() && !FormCloseQuery()) return;
  drawing_ = false;
  QDialog::done(result);
}
