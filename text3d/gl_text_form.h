// The 3D text designer: one line of extruded text in an OpenGL scene with lights,
// fog and a backdrop, written into the main window's selected frame on "Save image".
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QOpenGLWidget>
#include <array>

#include "glyph_outlines.h"
#include "scene.h"

class QButtonGroup;
class QColorDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class TColorSwatch;
class TDesignerHost;
struct TDesignerDialogs;
class TGLTextForm;

// The drawing panel: the OpenGL surface the scene is drawn on.
class TScenePanel : public QOpenGLWidget {
  Q_OBJECT
public:
  explicit TScenePanel(TGLTextForm* form);

protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  TGLTextForm* form_;
};

class TGLTextForm : public QDialog {
  Q_OBJECT
public:
  TGLTextForm(TDesignerHost& host, TDesignerDialogs& dialogs, QWidget* parent = nullptr);
  ~TGLTextForm() override;

  // The drawing panel's size; the window fits around it.
  void SetPanelSize(QSize size);

  // The scene as the panel shows it, rendered now and read back from the framebuffer.
  QImage RenderPicture(bool lightMarkers);

  const TScene& Scene() const { return scene_; }
  TScene& Scene() { return scene_; }
  const std::array<TGlyphMetrics, 256>& GlyphMetrics() const { return metrics_; }
  // The note shown when the glyph font had to be replaced (empty otherwise).
  QString FontNote() const;
  TScenePanel* Panel() const { return panel_; }
  QWidget* Pages() const;

  // Commands (also the tool bars' handlers).
  void ClearButtonClick();
  void BackButtonClick();
  void LoadBackground(const QString& path);
  void Shape1MouseDown();
  void TextEditChange();
  void ToolButton2Click();
  void SetGlyphFont(const QFont& font);
  void PrevButtonClick();
  void NextButtonClick();
  void SaveButtonClick();
  void CloseButtonClick();
  void FogButtonClick();
  void TextOptionButtonClick();
  void ColorShapeMouseDown();
  void ColorBox1Change();
  void ShowLightButtonClick();
  void CreateLightBtnClick();
  void DelLightBtnClick();
  void LightOptBtnClick();
  void FogOptionBtnClick();

  // Selection and mouse editing on the panel, in panel pixels.
  void Image1MouseDown(Qt::MouseButton button, QPoint at);
  void Image1MouseMove(QPoint at);
  void Image1MouseUp();

protected:
  void showEvent(QShowEvent* event) override;

private:
  friend class TScenePanel;
  static constexpr int TabStripHeight = 55;
  static constexpr int BottomPanelHeight = 35;
  static constexpr int TextPage = 0, LightPage = 2;

  // The tool pages above the panel and the bar below it (made once, by the constructor).
  QTabWidget* BuildPages();
  QWidget* BuildBottomPanel();
  void FormShow();
  void InitializeContext();
  void PrepareScene();
  void Repaint();
  void SetProjection();
  // Scales and places the text so that all of it is inside the panel.
  void FitText();
  // Whether the scene can take another light; says so when it cannot.
  bool RoomForLight();
  void AddLight();
  void RebuildLightList();
  void SwitchLightsOff();
  void LoadTexture(TSceneObject& object, const QString& path);
  void ShowErrorMessage(const QString& text);
  // Runs OpenGL calls with the panel's context current; skipped before the context
  // exists (it is then set up from the scene when made).
  template <class F>
  void InContext(F&& calls);

  TDesignerHost& host_;
  TDesignerDialogs& dialogs_;
  TScene scene_;
  std::array<TGlyphMetrics, 256> metrics_{};
  QFont glyphFont_;
  QFont outlineFont_;
  bool lightsOn_ = false;
  bool shown_ = false;
  // The text keeps fitting the panel as it is typed or its font changes, until the
  // user moves, scales or turns it.
  bool fitted_ = false;

  int lastX_ = 0, lastY_ = 0;
  bool dragObjectLeft_ = false, dragObjectRight_ = false;
  bool dragLightLeft_ = false, dragLightRight_ = false;

  QTabWidget* pages_ = nullptr;
  TScenePanel* panel_ = nullptr;
  QWidget* bottomPanel_ = nullptr;
  TColorSwatch* shape1_ = nullptr;
  TColorSwatch* colorShape_ = nullptr;
  QLineEdit* textEdit_ = nullptr;
  QToolButton* moveButton_ = nullptr;
  QToolButton* scaleButton_ = nullptr;
  QToolButton* rotateButton_ = nullptr;
  QComboBox* lightsBox_ = nullptr;
  QToolButton* showLightButton_ = nullptr;
  QToolButton* fogButton_ = nullptr;
  QLabel* fontNote_ = nullptr;
  QColorDialog* colorDialog_ = nullptr;
};

template <class F>
void TGLTextForm::InContext(F&& calls) {
  if (!panel_->isValid()) return;
  panel_->makeCurrent();
  calls();
  panel_->doneCurrent();
}

// The panel size for a frame of width x height: at most 500 wide, then at most 350
// high, keeping the proportions (halves rounded to even).
QSize DesignerPanelSize(int width, int height);

// The main window's "3D Text" command: a new designer sized to the selected frame,
// shown modally and destroyed when it closes.
void OpenTextDesigner(QWidget* mainWindow, TDesignerHost& host, TDesignerDialogs& dialogs);
