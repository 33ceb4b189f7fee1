#include "gl_text_form.h"

#include <GL/gl.h>

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "color_swatch.h"
#include "designer_host.h"
#include "file_filter.h"
#include "gif_document.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "option_dialogs.h"
#include "picture_errors.h"
#include "scene_pass.h"
#include "scene_pictures.h"
#include "text3d_texts.h"

namespace {

constexpr int TabStripHeight = 55;
constexpr int BottomPanelHeight = 35;
constexpr int TextPage = 0, LightPage = 2;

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

QIcon LetterIcon(const QString& letter) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QFont font(QStringLiteral("Serif"));
  font.setPixelSize(17);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, letter);
  return QIcon(pixmap);
}

QToolButton* AddButton(QToolBar* bar, const QString& name, const QString& hint, const QIcon& icon) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  if (icon.isNull()) {
    button->setText(hint);
  } else {
    button->setIcon(icon);
    button->setText(hint);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  bar->addWidget(button);
  return button;
}

QToolBar* AddPage(QTabWidget* pages, const QString& title) {
  auto* bar = new QToolBar(pages);
  bar->setObjectName(title + QStringLiteral("Bar"));
  bar->setIconSize(QSize(20, 20));
  pages->addTab(bar, title);
  return bar;
}

}  // namespace

// --- The drawing panel ---

TScenePanel::TScenePanel(TGLTextForm* form) : QOpenGLWidget(form), form_(form) {
  setObjectName(QStringLiteral("Image1"));
  setFormat(SceneFormat());
}

void TScenePanel::initializeGL() { form_->InitializeContext(); }

void TScenePanel::resizeGL(int, int) {
  form_->scene_.PanelWidth = width();
  form_->scene_.PanelHeight = height();
  form_->scene_.PixelRatio = devicePixelRatioF();
  ::SetProjection(form_->scene_);
}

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
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8(Text3DText::FormCaption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QStyle* look = style();

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  pages_->setFixedHeight(TabStripHeight);
  {
    QToolBar* bar = AddPage(pages_, QStringLiteral("Text"));
    connect(AddButton(bar, QStringLiteral("ClearButton"), QStringLiteral("Clear objects"),
                      look->standardIcon(QStyle::SP_TrashIcon)),
            &QToolButton::clicked, this, &TGLTextForm::ClearButtonClick);
    bar->addSeparator();
    connect(AddButton(bar, QStringLiteral("BackButton"), QStringLiteral("Background"),
                      look->standardIcon(QStyle::SP_DirOpenIcon)),
            &QToolButton::clicked, this, &TGLTextForm::BackButtonClick);
    shape1_ = new TColorSwatch(QStringLiteral("Shape1"), QSize(23, 22), bar);
    shape1_->setToolTip(QStringLiteral("Background color"));
    connect(shape1_, &TColorSwatch::Pressed, this, &TGLTextForm::Shape1MouseDown);
    bar->addWidget(shape1_);
    bar->addSeparator();
    textEdit_ = new QLineEdit(QStringLiteral("Tavrin"), bar);
    textEdit_->setObjectName(QStringLiteral("TextEdit"));
    textEdit_->setFixedWidth(118);
    connect(textEdit_, &QLineEdit::textChanged, this, &TGLTextForm::TextEditChange);
    bar->addWidget(textEdit_);
    connect(AddButton(bar, QStringLiteral("ToolButton2"), QStringLiteral("Change font"),
                      LetterIcon(QStringLiteral("F"))),
            &QToolButton::clicked, this, &TGLTextForm::ToolButton2Click);
    connect(AddButton(bar, QStringLiteral("TextOptionButton"), QStringLiteral("Text option"),
                      look->standardIcon(QStyle::SP_FileDialogDetailedView)),
            &QToolButton::clicked, this, &TGLTextForm::TextOptionButtonClick);
    bar->addSeparator();
    connect(AddButton(bar, QStringLiteral("PrevButton"), QStringLiteral("Previous frame"),
                      look->standardIcon(QStyle::SP_MediaSkipBackward)),
            &QToolButton::clicked, this, &TGLTextForm::PrevButtonClick);
    connect(AddButton(bar, QStringLiteral("NextButton"), QStringLiteral("Next frame"),
                      look->standardIcon(QStyle::SP_MediaSkipForward)),
            &QToolButton::clicked, this, &TGLTextForm::NextButtonClick);
    connect(AddButton(bar, QStringLiteral("SaveButton"), QStringLiteral("Save image"),
                      look->standardIcon(QStyle::SP_DialogSaveButton)),
            &QToolButton::clicked, this, &TGLTextForm::SaveButtonClick);
    bar->addSeparator();
    connect(AddButton(bar, QStringLiteral("CloseButton"), QStringLiteral("Exit"),
                      look->standardIcon(QStyle::SP_DialogCloseButton)),
            &QToolButton::clicked, this, &TGLTextForm::CloseButtonClick);
  }
  {
    QToolBar* bar = AddPage(pages_, QStringLiteral("Operations"));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    moveButton_ = AddButton(bar, QStringLiteral("MoveButton"), QStringLiteral("Move"), {});
    scaleButton_ = AddButton(bar, QStringLiteral("ScaleButton"), QStringLiteral("Scale"), {});
    rotateButton_ = AddButton(bar, QStringLiteral("RotateButton"), QStringLiteral("Rotate"), {});
    for (QToolButton* button : {moveButton_, scaleButton_, rotateButton_}) {
      button->setCheckable(true);
      group->addButton(button);
    }
    moveButton_->setChecked(true);
  }
  {
    QToolBar* bar = AddPage(pages_, QStringLiteral("Light"));
    bar->addWidget(new QLabel(QStringLiteral("Selected: "), bar));
    lightsBox_ = new QComboBox(bar);
    lightsBox_->setObjectName(QStringLiteral("LightsBox"));
    lightsBox_->setMinimumWidth(50);
    bar->addWidget(lightsBox_);
    bar->addSeparator();
    showLightButton_ = AddButton(bar, QStringLiteral("ShowLightButton"), QStringLiteral("Show"), {});
    showLightButton_->setToolTip(QStringLiteral("Show/hide lights"));
    showLightButton_->setCheckable(true);
    connect(showLightButton_, &QToolButton::clicked, this, &TGLTextForm::ShowLightButtonClick);
    connect(AddButton(bar, QStringLiteral("CreateLightBtn"), QStringLiteral("Create lights"),
                      look->standardIcon(QStyle::SP_FileDialogNewFolder)),
            &QToolButton::clicked, this, &TGLTextForm::CreateLightBtnClick);
    connect(AddButton(bar, QStringLiteral("DelLightBtn"), QStringLiteral("Delete selected lights"),
                      look->standardIcon(QStyle::SP_TrashIcon)),
            &QToolButton::clicked, this, &TGLTextForm::DelLightBtnClick);
    connect(AddButton(bar, QStringLiteral("LightOptBtn"), QStringLiteral("Lights option"),
                      look->standardIcon(QStyle::SP_FileDialogDetailedView)),
            &QToolButton::clicked, this, &TGLTextForm::LightOptBtnClick);
  }
  {
    QToolBar* bar = AddPage(pages_, QStringLiteral("Fog"));
    fogButton_ = AddButton(bar, QStringLiteral("FogButton"), QStringLiteral("Show/Hide fog"), {});
    fogButton_->setCheckable(true);
    connect(fogButton_, &QToolButton::clicked, this, &TGLTextForm::FogButtonClick);
    connect(AddButton(bar, QStringLiteral("FogOptionBtn"), QStringLiteral("Fog option"), {}),
            &QToolButton::clicked, this, &TGLTextForm::FogOptionBtnClick);
  }
  layout->addWidget(pages_);

  panel_ = new TScenePanel(this);
  panel_->setFont(glyphFont_);
  layout->addWidget(panel_, 0, Qt::AlignLeft | Qt::AlignTop);

  bottomPanel_ = new QWidget(this);
  bottomPanel_->setObjectName(QStringLiteral("Panel1"));
  bottomPanel_->setFixedHeight(BottomPanelHeight);
  auto* bottom = new QHBoxLayout(bottomPanel_);
  bottom->setContentsMargins(6, 2, 6, 2);
  bottom->addWidget(new QLabel(QStringLiteral("Quick text color"), bottomPanel_));
  colorShape_ = new TColorSwatch(QStringLiteral("ColorShape"), QSize(40, 20), bottomPanel_);
  colorShape_->setCursor(Qt::PointingHandCursor);
  connect(colorShape_, &TColorSwatch::Pressed, this, &TGLTextForm::ColorShapeMouseDown);
  bottom->addWidget(colorShape_);
  fontNote_ = new QLabel(bottomPanel_);
  fontNote_->setObjectName(QStringLiteral("FontNote"));
  fontNote_->setWordWrap(true);
  {
    QFont small = fontNote_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    fontNote_->setFont(small);
  }
  bottom->addWidget(fontNote_, 1);
  layout->addWidget(bottomPanel_);

  colorDialog_ = new QColorDialog(this);
  colorDialog_->setOption(QColorDialog::DontUseNativeDialog);

  scene_.TextBytes = EncodeGlyphText(textEdit_->text());
  QString note;
  outlineFont_ = OutlineFont(glyphFont_, &note);
  fontNote_->setText(note);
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
  for (int i = 0; i < pages_->count(); ++i)
    toolBars = std::max(toolBars, pages_->widget(i)->sizeHint().width() + 8);
  setFixedSize(std::max(size.width(), toolBars), size.height() + TabStripHeight + BottomPanelHeight);
}

QWidget* TGLTextForm::Pages() const { return pages_; }
QString TGLTextForm::FontNote() const { return fontNote_->text(); }

template <class F>
void TGLTextForm::InContext(F&& calls) {
  if (!panel_->isValid()) return;
  panel_->makeCurrent();
  calls();
  panel_->doneCurrent();
}

void TGLTextForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TGLTextForm::FormShow() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  scene_.Objects.clear();
  scene_.Objects.emplace_back();
  scene_.Selected = 0;
  scene_.Lights.clear();
  AddLight();
  pages_->setCurrentIndex(TextPage);
  showLightButton_->setChecked(true);
  ShowLightButtonClick();
  QApplication::restoreOverrideCursor();
}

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

void TGLTextForm::SetProjection() {
  PrepareScene();
  InContext([this] { ::SetProjection(scene_); });
}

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
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    QImage read(viewport[2], viewport[3], QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, read.bits());
    // OpenGL's rows run bottom up.
    picture = read.mirrored(false, true).convertToFormat(QImage::Format_RGB888);
  });
  if (!picture.isNull() && picture.size() != panel_->size())
    picture = picture.scaled(panel_->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return picture;
}

void TGLTextForm::ShowErrorMessage(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(Text3DText::ErrorTitle), text,
                  QMessageBox::Ok, this);
  box.exec();
}

// --- "Text" page ---

void TGLTextForm::ClearButtonClick() {
  scene_.FogColor[0] = scene_.FogColor[1] = scene_.FogColor[2] = 0;
  scene_.Objects.resize(std::min<size_t>(scene_.Objects.size(), 1));
  scene_.Selected = 0;
  Repaint();
}

void TGLTextForm::BackButtonClick() {
  QFileDialog dialog(this);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilter(QtFileFilter(QString::fromUtf8(Text3DText::PictureFilter)));
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    LoadBackground(dialog.selectedFiles().first());
  SetProjection();
  Repaint();
}

void TGLTextForm::LoadBackground(const QString& path) {
  try {
    auto picture = std::make_unique<TRgbPicture>(
        LoadBackgroundPicture(path, panel_->width(), panel_->height()));
    scene_.Background = std::move(picture);
  } catch (const std::exception& error) {
    // The old background stays.
    ShowException(this, error);
  }
}

void TGLTextForm::Shape1MouseDown() {
  if (colorDialog_->exec() == QDialog::Accepted) {
    shape1_->SetColor(colorDialog_->selectedColor());
    const QColor color = shape1_->Color();
    scene_.BackgroundRGB[0] = uint8_t(color.red());
    scene_.BackgroundRGB[1] = uint8_t(color.green());
    scene_.BackgroundRGB[2] = uint8_t(color.blue());
  }
  SetProjection();
  Repaint();
}

void TGLTextForm::TextEditChange() {
  scene_.TextBytes = EncodeGlyphText(textEdit_->text());
  Repaint();
}

void TGLTextForm::ToolButton2Click() {
  QFont proposed(QStringLiteral("Times New Roman"));
  proposed.setPixelSize(16);
  proposed.setBold(true);
  proposed.setItalic(true);
  QFontDialog dialog(proposed, this);
  dialog.setOptions(QFontDialog::ScalableFonts | QFontDialog::DontUseNativeDialog);
  if (dialog.exec() == QDialog::Accepted) SetGlyphFont(dialog.selectedFont());
}

void TGLTextForm::SetGlyphFont(const QFont& font) {
  glyphFont_ = font;
  panel_->setFont(font);
  QString note;
  outlineFont_ = OutlineFont(font, &note);
  fontNote_->setText(note);
  InContext([this] { BuildGlyphOutlines(outlineFont_, metrics_); });
  Repaint();
}

void TGLTextForm::PrevButtonClick() { host_.PreviousFrame(); }
void TGLTextForm::NextButtonClick() { host_.NextFrame(); }

void TGLTextForm::SaveButtonClick() {
  TGifDocument* document = host_.Document();
  const int index = host_.SelectedFrame();
  if (!document || index < 0 || index >= document->FrameItems().ItemCount()) return;
  TGifFrame* frame = document->FrameItems().FrameAt(index);
  const QImage picture = RenderPicture(false);
  host_.MarkModified();
  QSize size(frame->FrameWidth(), frame->FrameHeight());
  if (const TBitmap* bitmap = frame->FrameBitmap()) size = QSize(bitmap->Width(), bitmap->Height());
  if (!picture.isNull() && !size.isEmpty()) {
    const QImage stretched =
        picture.size() == size
            ? picture
            : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const TBitmap bitmap = ImageToBitmap(stretched.convertToFormat(QImage::Format_RGB888));
    frame->ReplaceFromGraphic(&bitmap);
    host_.FrameReplaced();
  }
  Repaint();
}

void TGLTextForm::CloseButtonClick() { close(); }

void TGLTextForm::FogButtonClick() {
  scene_.FogOn = fogButton_->isChecked();
  Repaint();
}

// --- Text options ---

void TGLTextForm::LoadTexture(TSceneObject& object, const QString& path) {
  int maxSize = 1024;
  InContext([&] { glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize); });
  try {
    auto texture = std::make_unique<TRgbPicture>(LoadTexturePixels(path, maxSize));
    object.Texture = std::move(texture);
  } catch (const ETextureError&) {
    ShowErrorMessage(QString::fromUtf8(Text3DText::ErrorReadTexture));
  }
}

void TGLTextForm::TextOptionButtonClick() {
  scene_.Selected = 0;
  TSceneObject& text = scene_.Objects.at(0);
  TObjectOption& dialog = *dialogs_.ObjectOption;
  dialog.LoadFrom(text);
  dialog.OnClearTexture = [this] { scene_.Objects.at(0).Texture.reset(); };
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  dialog.OnClearTexture = nullptr;
  if (confirmed) {
    try {
      dialog.StoreInto(text, [&](const QString& path) { LoadTexture(text, path); });
    } catch (const std::exception& error) {
      ShowException(this, error);
    }
  }
  SetProjection();
  Repaint();
}

void TGLTextForm::ColorShapeMouseDown() {
  colorDialog_->setCurrentColor(colorShape_->Color());
  if (colorDialog_->exec() == QDialog::Accepted) colorShape_->SetColor(colorDialog_->selectedColor());
  ColorBox1Change();
}

void TGLTextForm::ColorBox1Change() {
  scene_.Selected = 0;
  TSceneObject& text = scene_.Objects.at(0);
  TObjectOption& dialog = *dialogs_.ObjectOption;
  dialog.LoadFrom(text);
  dialog.Ambient()->SetColor(colorShape_->Color());
  dialog.Emission()->SetColor(colorShape_->Color());
  dialog.Specular()->SetColor(Qt::white);
  dialog.Diffuse()->SetColor(Qt::white);
  try {
    dialog.StoreInto(text, [&](const QString& path) { LoadTexture(text, path); });
  } catch (const std::exception& error) {
    ShowException(this, error);
  }
  Repaint();
}

// --- Lights ---

void TGLTextForm::RebuildLightList() {
  lightsBox_->clear();
  for (size_t i = 0; i < scene_.Lights.size(); ++i) lightsBox_->addItem(QString::number(i + 1));
  lightsBox_->setCurrentIndex(-1);
}

void TGLTextForm::AddLight() {
  int maxLights = 8;
  InContext([&] { maxLights = MaxLights(); });
  if (int(scene_.Lights.size()) >= maxLights) {
    ShowErrorMessage(QString::fromUtf8(Text3DText::TooManyLights).arg(maxLights));
    return;
  }
  scene_.Lights.emplace_back();
  const int index = int(scene_.Lights.size()) - 1;
  RebuildLightList();
  lightsBox_->setCurrentIndex(index);
  dialogs_.LightsForm->StoreInto(scene_.Lights[index]);
  InContext([&] {
    SendLight(index, scene_.Lights[index]);
    if (showLightButton_->isChecked()) glEnable(GL_LIGHT0 + index);
  });
  SetProjection();
  Repaint();
}

void TGLTextForm::SwitchLightsOff() {
  showLightButton_->setChecked(false);
  showLightButton_->setText(QStringLiteral("Show"));
  lightsOn_ = false;
  InContext([this] { SwitchLights(scene_, false); });
}

void TGLTextForm::ShowLightButtonClick() {
  if (showLightButton_->isChecked()) {
    if (scene_.Lights.empty()) {
      ShowErrorMessage(QString::fromUtf8(Text3DText::NoLights));
      showLightButton_->setChecked(false);
      return;
    }
    showLightButton_->setText(QStringLiteral("Hide"));
    lightsOn_ = true;
    InContext([this] { SwitchLights(scene_, true); });
  } else {
    SwitchLightsOff();
  }
  Repaint();
}

void TGLTextForm::CreateLightBtnClick() {
  int maxLights = 8;
  InContext([&] { maxLights = MaxLights(); });
  if (int(scene_.Lights.size()) >= maxLights) {
    ShowErrorMessage(QString::fromUtf8(Text3DText::TooManyLights).arg(maxLights));
    return;
  }
  if (dialogs_.LightsForm->exec() == QDialog::Accepted) AddLight();
}

void TGLTextForm::DelLightBtnClick() {
  const int selected = lightsBox_->currentIndex();
  if (selected < 0 || selected >= int(scene_.Lights.size())) {
    ShowErrorMessage(QString::fromUtf8(Text3DText::NoLightSelected));
  } else {
    SwitchLightsOff();
    scene_.Lights.erase(scene_.Lights.begin() + selected);
  }
  RebuildLightList();
  Repaint();
}

void TGLTextForm::LightOptBtnClick() {
  if (scene_.Lights.empty()) {
    ShowErrorMessage(QString::fromUtf8(Text3DText::NoLights));
    SwitchLightsOff();
    Repaint();
    return;
  }
  const int selected = lightsBox_->currentIndex();
  if (selected < 0 || selected >= int(scene_.Lights.size())) return;
  TLightsForm& dialog = *dialogs_.LightsForm;
  dialog.LoadFrom(scene_.Lights[selected]);
  if (dialog.exec() != QDialog::Accepted) return;
  dialog.StoreInto(scene_.Lights[selected]);
  InContext([&] { SendLight(selected, scene_.Lights[selected]); });
  SetProjection();
  Repaint();
}

// --- Fog ---

void TGLTextForm::FogOptionBtnClick() {
  TFogForm& dialog = *dialogs_.FogForm;
  dialog.ShadeColor()->SetSceneColor(scene_.FogColor);
  dialog.exec();
  const QColor color = dialog.ShadeColor()->Color();
  scene_.FogColor = {float(color.red() * 0.00392156862745098),
                     float(color.green() * 0.00392156862745098),
                     float(color.blue() * 0.00392156862745098), 1.0f};
  Repaint();
}

// --- Mouse ---

void TGLTextForm::Image1MouseDown(Qt::MouseButton button, QPoint at) {
  const int light = lightsBox_->currentIndex();
  const bool onLight = pages_->currentIndex() == LightPage && light >= 0 &&
                       light < int(scene_.Lights.size());
  if (button == Qt::LeftButton) {
    dragObjectRight_ = dragLightRight_ = false;
    lastX_ = at.x();
    lastY_ = at.y();
    if (onLight) {
      dragLightLeft_ = true;
    } else {
      PrepareScene();
      InContext([&] { scene_.Selected = SelectObject(scene_, at.x(), at.y()); });
      if (scene_.Selected >= 0) dragObjectLeft_ = true;
      SetProjection();
    }
  } else {
    // A right-button press neither selects nor sets the last position.
    dragObjectLeft_ = dragLightLeft_ = false;
    if (onLight)
      dragLightRight_ = true;
    else if (scene_.Selected >= 0)
      dragObjectRight_ = true;
  }
  Repaint();
}

void TGLTextForm::Image1MouseMove(QPoint at) {
  const int dX = at.x() - lastX_, dY = at.y() - lastY_;
  const int light = lightsBox_->currentIndex();
  const bool lightValid = light >= 0 && light < int(scene_.Lights.size());
  const bool objectValid = scene_.Selected >= 0 && scene_.Selected < int(scene_.Objects.size());
  if ((dragLightLeft_ || dragLightRight_) && lightValid) {
    TSceneLight& moved = scene_.Lights[light];
    if (dragLightLeft_) {
      moved.Position[0] += float(dX);
      moved.Position[1] += float(dY);
    } else {
      moved.Position[2] += dY / 2.0f;
      moved.Position[0] += float(dX);
    }
    InContext([&] { SendLight(light, moved); });
    Repaint();
  } else if ((dragObjectLeft_ || dragObjectRight_) && objectValid) {
    TSceneObject& object = scene_.Objects[scene_.Selected];
    if (dragObjectLeft_) {
      if (moveButton_->isChecked()) {
        object.X += float(dX);
        object.Y += float(dY);
      } else if (scaleButton_->isChecked()) {
        object.ScaleX += dX / 100.0;
        object.ScaleY += dY / 100.0;
      } else {
        object.RotationX += dY / 2.0;
        object.RotationY += dX / 2.0;
      }
    } else {
      if (scaleButton_->isChecked())
        object.ScaleZ += dY / 10.0;
      else if (rotateButton_->isChecked())
        object.RotationZ += dY / 2.0;
    }
    Repaint();
  }
  lastX_ = at.x();
  lastY_ = at.y();
}

void TGLTextForm::Image1MouseUp() {
  dragObjectLeft_ = dragObjectRight_ = dragLightLeft_ = dragLightRight_ = false;
  panel_->setCursor(Qt::ArrowCursor);
  Repaint();
}

// --- Opening ---

QSize DesignerPanelSize(int width, int height) {
  if (width > 500) {
    height = int(std::nearbyint(height * 500.0 / width));
    width = 500;
  }
  if (height > 350) {
    width = int(std::nearbyint(width * 350.0 / height));
    height = 350;
  }
  return QSize(std::max(width, 1), std::max(height, 1));
}

void OpenTextDesigner(QWidget* mainWindow, TDesignerHost& host, TDesignerDialogs& dialogs) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto form = std::make_unique<TGLTextForm>(host, dialogs, mainWindow);
  QSize size(1, 1);
  if (TGifDocument* document = host.Document()) {
    const int index = host.SelectedFrame();
    if (index >= 0 && index < document->FrameItems().ItemCount())
      if (const TBitmap* bitmap = document->FrameItems().FrameAt(index)->FrameBitmap())
        size = QSize(bitmap->Width(), bitmap->Height());
  }
  form->SetPanelSize(DesignerPanelSize(size.width(), size.height()));
  QApplication::restoreOverrideCursor();
  form->exec();
}
