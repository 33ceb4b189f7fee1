/*
 * Implements the frame editor window and its two picture widgets. TEditingImage paints the picture
 * over a checkerboard with the onion skin and any rubber band on top, and hands its mouse events
 * to the form. TSelectImage drags the floating piece by moving its dotted frame, placing both on
 * release. TEditForm keeps the picture as ARGB32 with alpha only 0 or 255, keeps undo and redo
 * stacks of whole pictures, and puts a floating selection down before saving, undoing or redoing.
 * The enabled state of SaveAction serves as the modified flag that closing checks.
 */
#include "edit_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <chrono>

#include "gamma_panel.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "onion_skin.h"
#include "paint_tools.h"
#include "text_form.h"

// The window, its picture and the floating selection, and the commands of the action
// bar. The tool bars are built in edit_form_tools.cpp, the drawing is in
// edit_form_painting.cpp.

namespace {
// The dotted frame of a floating selection.
class TSelectShape : public QWidget {
public:
  using QWidget::QWidget;

protected:
  // With a one-pixel pen drawRect covers one pixel past the right and bottom edges, so shrinking
  // by one keeps the whole dotted outline inside the widget.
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
  // Transparent pixels show the checkerboard beneath; a rubber band goes on top.
  const QRect r = event->rect() & form_.Picture().rect();
  if (r.isEmpty()) return;
  // Only the exposed part lying on the picture is composed, off-screen, then drawn in one go;
  // since the widget is marked opaque, Qt erases nothing beneath it first.
  QImage shown(r.size(), QImage::Format_RGB32);
  {
    QPainter composer(&shown);
    // Shifting by the area's corner lets the calls below use picture coordinates while writing
    // into the small image that starts at 0,0.
    composer.translate(-r.topLeft());
    PaintCheckerboard(composer, r);
    composer.drawImage(r.topLeft(), form_.Picture(), r);
    form_.OnionSkin->Paint(composer, r);
    // The rubber band comes last so its not-xor inverts what is already composed.
    form_.PaintRubber(composer, r);
  }
  QPainter painter(this);
  painter.drawImage(r.topLeft(), shown);
}

void TEditingImage::mousePressEvent(QMouseEvent* event) {
  // The widget is exactly the picture's size, so widget coordinates are picture pixels; a move
  // passes the held buttons, press and release the single button.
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
  // The squares line up with those of the picture beneath.
  PaintCheckerboard(painter, rect(), -pos());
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
  // The frame's final position moves the piece too, one pixel inside it.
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
  // Each command is a toolbar action with a standard icon and its hint as text, tooltip and status
  // tip, calling the given member function when triggered.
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
  // The keys every editor has; here, not the main window's, while the editor is open.
  UndoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  RedoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  for (QAction* action : {UndoAction, RedoAction}) {
    // Adding the actions to the dialog itself, with window context, lets the keys work wherever
    // focus is in the editor window.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }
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
  OnionSkin = new TOnionSkin(*EditingImage, *ActionToolBar2);
  middle->addWidget(ScrollBox, 1);

  GammaPanel1 = new TGammaPanel;
  // Any colour change re-derives the pen and brush colours.
  GammaPanel1->OnChangeColor = [this](TGammaPanel*, TColor, TColor) { ApplyCanvasColors(); };
  middle->addWidget(GammaPanel1, 0, Qt::AlignTop);
  layout->addLayout(middle, 1);

  auto* status = new QStatusBar;
  status->setObjectName("StatusBar1");
  status->setSizeGripEnabled(false);
  const char* texts[7] = {"X", "Y", "Color", "Red", "Green", "Blue", "Hex"};
  const int widths[7] = {60, 60, 120, 70, 70, 70, 50};
  // Panel order matters: 0 and 1 show X and Y, 2 the colour, 3 to 5 red, green and blue, 6 the hex
  // text.
  for (int i = 0; i < 7; ++i) {
    StatusPanels[i] = new QLabel(texts[i]);
    StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->addWidget(StatusPanels[i]);
  }
  layout->addWidget(status);

  // Both selection widgets are children of the picture widget, so they scroll with it; the frame
  // lets the mouse through to the piece or picture beneath.
  selectShape_ = new TSelectShape(EditingImage);
  selectShape_->setObjectName("SelectShape");
  selectShape_->setAttribute(Qt::WA_TransparentForMouseEvents);
  selectShape_->hide();
  selectImage_ = new TSelectImage(*this, EditingImage);
  selectImage_->hide();

  TextForm = new TTextForm(this);
  ApplyCanvasColors();
  // The start picture is 100 by 100; the white fill comes after SetPicture, making every pixel
  // opaque white.
  SetPicture(QImage(100, 100, QImage::Format_ARGB32));
  picture_.fill(Qt::white);
  resize(640, 480);
}

TEditForm::~TEditForm() = default;

void TEditForm::SetPicture(QImage picture) {
  // Every pixel is either transparent (alpha 0) or opaque: the frame has no other kind.
  picture_ = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < picture_.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
    for (int x = 0; x < picture_.width(); ++x)
      line[x] = qAlpha(line[x]) < 128 ? (line[x] & 0x00FFFFFF) : (line[x] | 0xFF000000);
  }
  // The widget takes the picture's size, keeping mouse positions equal to pixels and the scroll
  // range right.
  EditingImage->setFixedSize(picture_.size());
  EditingImage->update();
}

void TEditForm::OpenFrame(const TBitmap& picture, int frameIndex) {
  // frameIndex is 0-based, so frame 0 shows as 1.
  setWindowTitle(QString("Editing frame - %1").arg(frameIndex + 1));
  TakePicture(picture);
}

void TEditForm::TakePicture(const TBitmap& picture) {
  // The mask becomes the alpha channel: whatever is painted on a transparent pixel,
  // even in the colour it hides, makes it opaque.
  if (picture.Empty()) {
    // An empty bitmap gives a 1 by 1 opaque black picture.
    QImage blank(1, 1, QImage::Format_RGB32);
    blank.fill(Qt::black);
    SetPicture(blank);
    return;
  }
  SetPicture(BitmapToImage(picture));
}

TBitmap TEditForm::PictureBitmap() const { return ImageToBitmap(picture_); }

void TEditForm::showEvent(QShowEvent* event) {
  // Each showing starts unmodified, with no history and no stroke or rubber band in progress; the
  // picture itself is left as it is.
  SaveAction->setEnabled(false);
  undoSteps_.clear();
  redoSteps_.clear();
  UpdateUndoActions();
  drawing_ = false;
  rubber_ = false;
  QDialog::showEvent(event);
}

// Floating selection

bool TEditForm::HasFloatingSelection() const { return !selectShape_->isHidden(); }
QRect TEditForm::SelectFrameGeometry() const { return selectShape_->geometry(); }

void TEditForm::MoveSelectFrame(QPoint topLeft) {
  selectShape_->move(topLeft);
  // The piece sits one pixel inside the frame's corner, as the selection is placed on mouse up.
  selectImage_->move(topLeft + QPoint(1, 1));
}

void TEditForm::PutDownSelection() {
  if (!HasFloatingSelection()) return;
  {
    // The piece is copied as it is, its transparent pixels included.
    QPainter painter(&picture_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(selectShape_->pos(), selectImage_->Piece);
  }
  selectShape_->hide();
  selectImage_->hide();
  selectImage_->Piece = QImage();
  EditingImage->update();
}

// Commands

void TEditForm::SaveActionExecute() {
  // The selection is put down first so the saved picture includes it; disabling Save marks the
  // picture unmodified.
  PutDownSelection();
  if (OnSaveFrame) OnSaveFrame(PictureBitmap());
  SaveAction->setEnabled(false);
}

void TEditForm::ReopenActionExecute() {
  PutDownSelection();
  if (OnReopenFrame) {
    // No answer or an empty bitmap leaves the picture as it is.
    if (std::optional<TBitmap> frame = OnReopenFrame())
      if (!frame->Empty()) TakePicture(*frame);
  }
  SaveAction->setEnabled(false);
}

void TEditForm::RememberForUndo() {
  undoSteps_.push_back(picture_);
  // At most UndoLevels steps are kept: the 101st push drops the oldest.
  if (undoSteps_.size() > UndoLevels) undoSteps_.erase(undoSteps_.begin());
  redoSteps_.clear();
  UpdateUndoActions();
}

void TEditForm::ForgetLastUndoStep() {
  if (!undoSteps_.empty()) undoSteps_.pop_back();
  UpdateUndoActions();
}

void TEditForm::UpdateUndoActions() {
  UndoAction->setEnabled(!undoSteps_.empty());
  RedoAction->setEnabled(!redoSteps_.empty());
}

// Example: steps [A, B] with picture C; after undo the picture is B, steps [A], redo [C]; redo
// reverses it.
void TEditForm::UndoActionExecute() {
  if (undoSteps_.empty()) return;
  PutDownSelection();
  redoSteps_.push_back(picture_);
  SetPicture(undoSteps_.back());
  undoSteps_.pop_back();
  UpdateUndoActions();
  SaveAction->setEnabled(true);
}

void TEditForm::RedoActionExecute() {
  if (redoSteps_.empty()) return;
  PutDownSelection();
  undoSteps_.push_back(picture_);
  SetPicture(redoSteps_.back());
  redoSteps_.pop_back();
  UpdateUndoActions();
  SaveAction->setEnabled(true);
}

void TEditForm::CloseActionExecute() { close(); }

bool TEditForm::FormCloseQuery() {
  // A disabled Save means nothing unsaved, so close without asking; Yes saves and closes, No
  // closes without saving, Cancel or Escape keeps the editor open.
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
  // Ending any stroke and rubber band keeps the next opening free of them.
  drawing_ = false;
  HideRubber();
  QDialog::done(result);
}
