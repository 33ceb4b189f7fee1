// The frame editor: a modal paint window on a copy of one frame, with twelve tools,
// many levels of undo and redo (Ctrl+Z, Ctrl+Y), text with a shadow and a floating selection. The
// caller gives it the frame's picture and takes the edited picture back through
// OnSaveFrame.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <functional>
#include <vector>
#include <optional>
#include <random>

#include "bitmap.h"
#include "gif_types.h"

class QAction;
class QPainter;
class QActionGroup;
class QLabel;
class QScrollArea;
class QToolBar;
class TGammaPanel;
class TOnionSkin;
class TTextForm;
class TEditForm;

// The tools; the numbers are their tags.
enum class TEditTool {
  Cursor = 0,
  Select = 1,
  Clear = 2,
  Fill = 3,
  GetColor = 4,
  Pen = 5,
  Brush = 6,
  Spray = 7,
  Text = 8,
  Line = 9,
  Rectangle = 10,
  Ellipse = 11
};

// The picture, shown at its own size; the editor draws on it and handles its mouse.
class TEditingImage : public QWidget {
  Q_OBJECT
public:
  explicit TEditingImage(TEditForm& form, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  TEditForm& form_;
};

// The floating piece of a selection: dragged with the mouse inside its dotted frame.
class TSelectImage : public QWidget {
  Q_OBJECT
public:
  explicit TSelectImage(TEditForm& form, QWidget* parent);
  QImage Piece;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  TEditForm& form_;
  QPoint pressGlobal_, frameStart_;
  bool dragging_ = false;
};

class TEditForm : public QDialog {
  Q_OBJECT
public:
  explicit TEditForm(QWidget* parent = nullptr);
  ~TEditForm() override;

  // Caption "Editing frame - " + (frameIndex + 1); the picture becomes a 24-bit copy
  // with an alpha channel: the pixels its mask marks are transparent until painted on.
  void OpenFrame(const TBitmap& picture, int frameIndex);

  // Writes the picture into the frame (the caller re-reduces it and shows it again).
  std::function<void(const TBitmap& picture)> OnSaveFrame;
  // The frame's picture as it is now, for "Reopen frame"; none leaves the picture.
  std::function<std::optional<TBitmap>()> OnReopenFrame;

  // The picture as drawn so far (a floating selection not yet put down is not in it),
  // ARGB32 with alpha 0 on transparent pixels and 255 on all others; as a bitmap, with
  // the mask of its transparent pixels.
  const QImage& Picture() const { return picture_; }
  QImage& MutablePicture() { return picture_; }
  TBitmap PictureBitmap() const;

  TEditTool Tool() const { return tool_; }
  void ChooseTool(TEditTool tool);
  QAction* ToolAction(TEditTool tool) const { return toolActions_[int(tool)]; }

  // The option bars' choices (1-based as the entries are numbered).
  void ChooseSpray(bool big);
  void ChooseLineWidth(int width);   // 1..6
  void ChooseEraser(int entry);      // 1..4: half size 4, 6, 8, 10
  void ChooseBrushTip(int entry);    // 1..10
  void ChooseFillStyle(int entry);   // 1..3
  QWidget* VisibleOptionBar() const;

  // The mouse on the picture, in picture pixels.
  void EditingImageMouseDown(Qt::MouseButton button, QPoint at);
  void EditingImageMouseMove(Qt::MouseButtons buttons, QPoint at);
  void EditingImageMouseUp(Qt::MouseButton button, QPoint at);

  // The floating selection.
  bool HasFloatingSelection() const;
  QRect SelectionRect() const { return selection_; }
  QRect SelectFrameGeometry() const;
  void MoveSelectFrame(QPoint topLeft);
  void PutDownSelection();

  void SaveActionExecute();
  void ReopenActionExecute();
  void UndoActionExecute();
  void RedoActionExecute();
  void CloseActionExecute();

  TGammaPanel* GammaPanel1 = nullptr;
  TOnionSkin* OnionSkin = nullptr;  // the previous frame, faintly, on screen
  TTextForm* TextForm = nullptr;
  TEditingImage* EditingImage = nullptr;
  QScrollArea* ScrollBox = nullptr;
  QToolBar* ActionToolBar2 = nullptr;
  QAction* ReopenAction = nullptr;
  QAction* SaveAction = nullptr;
  QAction* UndoAction = nullptr;
  QAction* RedoAction = nullptr;
  QAction* CloseAction = nullptr;
  QLabel* StatusPanels[7] = {};

  static constexpr const char* ModifiedQuestion = "Frame was modified Save changes?";
  static constexpr const char* DisplacementError = "Displacement must be a whole number.";

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  friend class TSelectImage;
  friend class TEditingImage;
  void BuildToolBars(QWidget* column);
  QWidget* OptionBar(const char* name, QWidget* column);
  void PanelActionExecute(TEditTool tool);
  void ApplyCanvasColors();
  bool FormCloseQuery();
  void ShowPixelStatus(QPoint at);
  void SetPicture(QImage picture);
  void TakePicture(const TBitmap& picture);
  void TextTool(QPoint at);
  void Spray(QPoint at);
  void Erase(QPoint at);
  void BrushTip(QPoint at);
  void PenStroke(QPoint from, QPoint to);
  // The rubber band of Select, Line, Rectangle and Ellipse is drawn over the picture
  // on screen only, so it never touches a pixel of the picture.
  void ShowRubber(QPoint from, QPoint to);
  void HideRubber();
  void PaintRubber(QPainter& painter, const QRect& area) const;
  void DrawShape(QPainter& painter, QPoint from, QPoint to, bool rubber) const;
  void Changed(const QRect& rect);

  // Remembers the picture before a stroke; a new stroke forgets what was undone.
  void RememberForUndo();
  // Takes back the step RememberForUndo just remembered (a stroke that changed nothing).
  void ForgetLastUndoStep();
  void UpdateUndoActions();

  QImage picture_;
  // Pictures before each stroke, oldest first, and those undone, last undone last.
  // QImage shares its pixels until written, so a step costs one copy of the picture
  // only once the next stroke writes.
  std::vector<QImage> undoSteps_, redoSteps_;
  static constexpr size_t UndoLevels = 100;
  TEditTool tool_ = TEditTool::Cursor;
  QAction* toolActions_[12] = {};
  QWidget* sprayBar_ = nullptr;
  QWidget* lineBar_ = nullptr;
  QWidget* eraserBar_ = nullptr;
  QWidget* brushBar_ = nullptr;
  QWidget* fillBar_ = nullptr;
  QList<QAction*> sprayActions_, lineActions_, eraserActions_, brushActions_, fillActions_;

  // Canvas state.
  QColor penColor_ = Qt::black, brushColor_ = Qt::white;
  int penWidth_ = 1;
  bool penClear_ = false, brushClear_ = false;
  bool bigSpray_ = false;
  int eraserHalf_ = 4, brushTip_ = 1, fillStyle_ = 1;

  bool drawing_ = false;
  QPoint start_, last_;
  bool rubber_ = false;
  QPoint rubberFrom_, rubberTo_;
  std::mt19937 random_;

  // Floating selection.
  QRect selection_;
  QWidget* selectShape_ = nullptr;
  TSelectImage* selectImage_ = nullptr;
};
