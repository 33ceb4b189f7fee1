/*
 * Runs the 3D text designer dialog, whose OpenGL panel sends its context setup, resizes, paints
 * and mouse events to the form, which owns the shared scene_ state. Context setup builds the glyph
 * outlines, and the destructor deletes them inside the same context. On the first show the scene
 * is reset to one text object fitted to the panel and one light. RenderPicture draws the scene
 * again inside the panel's context and reads the pixels back as an RGB picture of the panel's
 * size. OpenTextDesigner sizes the panel from the host's selected frame and runs the dialog
 * modally.
 */
#include "gl_text_form.h"

#include <GL/gl.h>

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "designer_host.h"
#include "gif_document.h"
#include "option_dialogs.h"
#include "scene_pass.h"
#include "text3d_texts.h"
#include "text_fit.h"

// The window, its OpenGL panel and the picture read back from it. The tool pages are
// built in gl_text_form_pages.cpp; their commands are in gl_text_form_commands.cpp.

namespace {

QSurfaceFormat SceneFormat() {
  // Fixed-function OpenGL: a compatibility context, RGBA with depth, double-buffered.
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(8);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  return format;
}

QFont InitialGlyphFont() {
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(16);
  font.setBold(true);
  return font;
}

}  // namespace

// --- The drawing panel ---

TScenePanel::TScenePanel(TGLTextForm* form) : QOpenGLWidget(form), form_(form) {
  setObjectName(QStringLiteral("Image1"));
  setFormat(SceneFormat());
}

void TScenePanel::initializeGL() { form_->InitializeContext(); }

// Writes the widget's size and pixel ratio into the scene before the projection is rebuilt, the
// same values PrepareScene writes before each paint.
void TScenePanel::resizeGL(int, int) {
  form_->scene_.PanelWidth = width();
  form_->scene_.PanelHeight = height();
  form_->scene_.PixelRatio = devicePixelRatioF();
  ::SetProjection(form_->scene_);
}

// Fog and size are taken again on each paint, then the scene is drawn with its light markers.
void TScenePanel::paintGL() {
  form_->PrepareScene();
  ScenePass(form_->scene_, TPassMode::Render, true);
}

void TScenePanel::mousePressEvent(QMouseEvent* event) {
  form_->Image1MouseDown(event->button(), event->position().toPoint());
}

void TScenePanel::mouseMoveEvent(QMouseEvent* event) {
  form_->Image1MouseMove(event->position().toPoint());
}

void TScenePanel::mouseReleaseEvent(QMouseEvent*) { form_->Image1MouseUp(); }

// --- The window ---

TGLTextForm::TGLTextForm(TDesignerHost& host, TDesignerDialogs& dialogs, QWidget* parent)
    : QDialog(parent), host_(host), dialogs_(dialogs), glyphFont_(InitialGlyphFont()) {
  setObjectName(QStringLiteral("GLTextForm"));
  // A fixed-size dialog with a title and a close button only.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8(Text3DText::FormCaption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildPages());

  panel_ = new TScenePanel(this);
  panel_->setFont(glyphFont_);
  layout->addWidget(panel_, 0, Qt::AlignLeft | Qt::AlignTop);

  layout->addWidget(BuildBottomPanel());

  // Made once with the form and reused each time a colour is picked.
  colorDialog_ = new QColorDialog(this);
  colorDialog_->setOption(QColorDialog::DontUseNativeDialog);

  // The text is encoded before the outline font is made and before the first fit uses both.
  scene_.TextBytes = EncodeGlyphText(textEdit_->text());
  QString note;
  outlineFont_ = OutlineFont(glyphFont_, &note);
  fontNote_->setText(note);
  // Needs pages_, whose widths set the minimum form width, so it comes after BuildPages.
  SetPanelSize(QSize(400, 200));
}

TGLTextForm::~TGLTextForm() {
  // The glyph lists go before the context does.
  InContext(DeleteGlyphOutlines);
}

void TGLTextForm::SetPanelSize(QSize size) {
  panel_->setFixedSize(size);
  // Never narrower than the tool bars, so every button stays in reach.
  int toolBars = 401;
  // The form is at least 401 wide, and at least the widest page's hint + 8: a 300 × 100 panel with
  // a 450-wide page gives a width of 458.
  for (int i = 0; i < pages_->count(); ++i)
    toolBars = std::max(toolBars, pages_->widget(i)->sizeHint().width() + 8);
  setFixedSize(std::max(size.width(), toolBars), size.height() + TabStripHeight + BottomPanelHeight);
}

QWidget* TGLTextForm::Pages() const { return pages_; }
QString TGLTextForm::FontNote() const { return fontNote_->text(); }


// shown_ makes FormShow run on the first show only; later shows keep the scene as the user left
// it.
void TGLTextForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// Rebuilds the scene: one default text object fitted to the panel, one light, the text page in
// front and light markers on; the wait cursor is restored at the end.
void TGLTextForm::FormShow() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  scene_.Objects.clear();
  scene_.Objects.emplace_back();
  scene_.Selected = 0;
  FitText();
  scene_.Lights.clear();
  AddLight();
  pages_->setCurrentIndex(TextPage);
  showLightButton_->setChecked(true);
  // setChecked does not emit clicked, so the handler is called directly.
  ShowLightButtonClick();
  QApplication::restoreOverrideCursor();
}

// Runs from the panel's initializeGL, inside its context, which the glyph outlines and lights
// need.
void TGLTextForm::InitializeContext() {
  InitSceneState();
  BuildGlyphOutlines(outlineFont_, metrics_);
  SwitchLights(scene_, lightsOn_);
}

void TGLTextForm::PrepareScene() {
  scene_.Fog = dialogs_.FogForm->Settings();
  scene_.PanelWidth = panel_->width();
  scene_.PanelHeight = panel_->height();
  scene_.PixelRatio = panel_->devicePixelRatioF();
}

void TGLTextForm::Repaint() { panel_->update(); }

// Returns at once when there is no object; otherwise fits object 0 from a fresh object's place and
// scales, so fitting twice gives the same result as fitting once.
void TGLTextForm::FitText() {
  if (scene_.Objects.empty()) return;
  TSceneObject& text = scene_.Objects[0];
  // From the text's first place and size, so that a fit does not build on the last.
  const TSceneObject initial;
  text.X = initial.X;
  text.Y = initial.Y;
  text.ScaleX = initial.ScaleX;
  text.ScaleY = initial.ScaleY;
  text.ScaleZ = initial.ScaleZ;
  FitTextToPanel(text, TextOutlineBounds(outlineFont_, scene_.TextBytes), panel_->width(), panel_->height());
  fitted_ = true;
}

// Needs the panel's context current, so it runs through InContext.
void TGLTextForm::SetProjection() {
  PrepareScene();
  InContext([this] { ::SetProjection(scene_); });
}

// The panel is made valid first, because drawing and reading pixels need its context.
QImage TGLTextForm::RenderPicture(bool lightMarkers) {
  if (!panel_->isValid()) {
    // Not drawn yet: let the panel make its context first.
    panel_->grabFramebuffer();
  }
  PrepareScene();
  QImage picture;
  InContext([&] {
    ::SetProjection(scene_);
    ScenePass(scene_, TPassMode::Render, lightMarkers);
    // The viewport may be in device pixels, such as 800 × 400 for a 400 × 200 panel at a ratio of
    // 2; the picture is scaled back to the panel's size below.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    QImage read(viewport[2], viewport[3], QImage::Format_RGBA8888);
    // RGBA rows are width × 4 bytes, already multiples of 4, so the read rows fit the picture's
    // lines without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, read.bits());
    // OpenGL's rows run bottom up.
    picture = read.mirrored(false, true).convertToFormat(QImage::Format_RGB888);
  });
  // Scaled without keeping proportions, so the result always matches the panel's size exactly.
  if (!picture.isNull() && picture.size() != panel_->size())
    picture = picture.scaled(panel_->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return picture;
}

// Modal warning with one OK button, returning once it is dismissed.
void TGLTextForm::ShowErrorMessage(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(Text3DText::ErrorTitle), text,
                  QMessageBox::Ok, this);
  box.exec();
}

// --- Opening ---

QSize DesignerPanelSize(int width, int height) {
  // Width is capped at 500 first, then height at 350, each keeping proportions: 1000 × 800 becomes
  // 500 × 400 and then 438 × 350.
  if (width > 500) {
    height = int(std::nearbyint(height * 500.0 / width));
    width = 500;
  }
  if (height > 350) {
    width = int(std::nearbyint(width * 350.0 / height));
    height = 350;
  }
  // A side that rounded to 0 becomes 1: 2000 × 1 gives 500 × 0 and so 500 × 1.
  return QSize(std::max(width, 1), std::max(height, 1));
}

void OpenTextDesigner(QWidget* mainWindow, TDesignerHost& host, TDesignerDialogs& dialogs) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto form = std::make_unique<TGLTextForm>(host, dialogs, mainWindow);
  // Stays 1 × 1 when there is no document, the selected index is out of range, or the frame has no
  // bitmap.
  QSize size(1, 1);
  if (TGifDocument* document = host.Document()) {
    const int index = host.SelectedFrame();
    if (index >= 0 && index < document->FrameItems().ItemCount())
      if (const TBitmap* bitmap = document->FrameItems().FrameAt(index)->FrameBitmap())
        size = QSize(bitmap->Width(), bitmap->Height());
  }
  form->SetPanelSize(DesignerPanelSize(size.width(), size.height()));
  QApplication::restoreOverrideCursor();
  // Modal; the form is destroyed when this function returns.
  form->exec();
}
