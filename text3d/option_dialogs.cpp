/*
 * Builds the designer's option dialogs with Qt widgets and moves values between their controls and
 * the scene structures. TOptionDialog gives each dialog its fixed-size tab control and an OK
 * button, plus Cancel when asked. It also owns one colour dialog that all of its swatches share:
 * pressing a swatch opens that dialog preset to the swatch's colour. The object, light and fog
 * dialogs build their pages through AddPage and the swatch helpers. LoadFrom fills the controls
 * from a scene object or light, StoreInto writes them back, and the fog dialog's Settings reads
 * type and density.
 */
#include "option_dialogs.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "color_swatch.h"
#include "file_filter.h"
#include "text3d_texts.h"

namespace {

// A read-only drop-down whose item index is the value stored, so callers must list the items in
// the order of the matching enum or table.
QComboBox* MakeList(const QString& name, const QStringList& items, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->addItems(items);
  list->setEditable(false);
  return list;
}

QLabel* BoldUnderlined(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setUnderline(true);
  label->setFont(font);
  return label;
}

}  // namespace

TOptionDialog::TOptionDialog(const QString& caption, const QString& name, bool withCancel,
                             QWidget* parent)
    : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(caption);
  // Only the title and close button are requested on the frame; with setFixedSize the dialog keeps
  // one size.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(296, 311);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(pages_, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OKBtn"));
  // OK is the default button, so Enter accepts; the box's accepted and rejected signals end the
  // dialog through accept or reject.
  ok->setDefault(true);
  if (withCancel) {
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
  }
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // One colour dialog per option dialog, owned by it and reused for every swatch; the Qt dialog is
  // used instead of the platform's.
  colorDialog_ = new QColorDialog(this);
  colorDialog_->setOption(QColorDialog::DontUseNativeDialog);
}

QVBoxLayout* TOptionDialog::AddPage(const QString& title, const QString& heading) {
  auto* page = new QWidget(pages_);
  // The layout is installed on page, so callers recover the page with layout->parentWidget() and
  // parent their controls to it.
  auto* layout = new QVBoxLayout(page);
  auto* head = new QHBoxLayout;
  auto* picture = new QLabel(page);
  // Heading row: a 24 x 24 info icon from the current style, then the bold heading taking the
  // spare width.
  picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(24, 24));
  head->addWidget(picture);
  auto* label = new QLabel(heading, page);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  head->addWidget(label, 1);
  layout->addLayout(head);
  pages_->addTab(page, title);
  return layout;
}

TColorSwatch* TOptionDialog::AddSwatch(QWidget* page, const QString& name, QSize size) {
  auto* swatch = new TColorSwatch(name, size, page);
  swatch->setCursor(Qt::PointingHandCursor);
  connect(swatch, &TColorSwatch::Pressed, this, [this, swatch] { EditSwatch(swatch); });
  return swatch;
}

TColorSwatch* TOptionDialog::AddSwatchRow(QWidget* page, QFormLayout* form, const QString& caption,
                                          const QString& name, QSize size) {
  TColorSwatch* swatch = AddSwatch(page, name, size);
  form->addRow(caption, swatch);
  return swatch;
}

void TOptionDialog::EditSwatch(TColorSwatch* swatch) {
  colorDialog_->setCurrentColor(swatch->Color());
  // exec is modal; if the colour dialog is cancelled, the swatch keeps its colour.
  if (colorDialog_->exec() == QDialog::Accepted) swatch->SetColor(colorDialog_->selectedColor());
}

// --- Object option ---

TObjectOption::TObjectOption(QWidget* parent)
    : TOptionDialog(QString::fromUtf8(Text3DText::ObjectOptionCaption),
                    QStringLiteral("ObjectOption"), true, parent) {
  {
    QVBoxLayout* layout = AddPage(QStringLiteral("Option"), QStringLiteral("General object Information"));
    QWidget* page = layout->parentWidget();
    auto* form = new QFormLayout;
    colorShape_ = AddSwatch(page, QStringLiteral("ColorShape"), QSize(177, 17));
    form->addRow(QStringLiteral("Object color"), colorShape_);
    const char* names[] = {"SlicesEdit", "StacksEdit", "BaseRadEdit", "TopRadEdit"};
    const char* captions[] = {"Slices", "Stacks", "Base radius", "Top radius"};
    // names and captions pair with optionEdits_ by index; the spin boxes keep QSpinBox's default
    // range, so the minimum 0 shows as the blank special value.
    for (int i = 0; i < 4; ++i) {
      optionEdits_[i] = new QSpinBox(page);
      optionEdits_[i]->setObjectName(QString::fromLatin1(names[i]));
      // The lowest value shows as an empty box.
      optionEdits_[i]->setSpecialValueText(QStringLiteral(" "));
      form->addRow(QString::fromLatin1(captions[i]), optionEdits_[i]);
    }
    layout->addLayout(form);
    layout->addStretch(1);
  }
  {
    QVBoxLayout* layout = AddPage(QStringLiteral("Material"), QStringLiteral("Material Information"));
    QWidget* page = layout->parentWidget();
    auto* form = new QFormLayout;
    const QSize size(55, 16);
    ambientShape_ = AddSwatchRow(page, form, QStringLiteral("Ambient color"), QStringLiteral("AmbientShape"), size);
    diffuseShape_ = AddSwatchRow(page, form, QStringLiteral("Diffuse color"), QStringLiteral("DiffuseShape"), size);
    specularShape_ = AddSwatchRow(page, form, QStringLiteral("Specular color"), QStringLiteral("SpecularShape"), size);
    emissShape_ = AddSwatchRow(page, form, QStringLiteral("Emissive color"), QStringLiteral("EmissShape"), size);
    slicesMEdit_ = new QSpinBox(page);
    slicesMEdit_->setObjectName(QStringLiteral("SlicesMEdit"));
    // The material slice count is limited to 0..127.
    slicesMEdit_->setRange(0, 127);
    form->addRow(QStringLiteral("Slices"), slicesMEdit_);
    layout->addLayout(form);
    layout->addStretch(1);
  }
  {
    QVBoxLayout* layout = AddPage(QStringLiteral("Texture"), QStringLiteral("Material Information"));
    QWidget* page = layout->parentWidget();
    auto* form = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    fileNameEdit_ = new QLineEdit(page);
    fileNameEdit_->setObjectName(QStringLiteral("FileNameEdit"));
    auto* browse = new QToolButton(page);
    browse->setObjectName(QStringLiteral("ChooseFileBtn"));
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, &TObjectOption::ChooseFileBtnClick);
    fileRow->addWidget(fileNameEdit_, 1);
    fileRow->addWidget(browse);
    form->addRow(QStringLiteral("File name"), fileRow);
    auto* clear = new QPushButton(QStringLiteral("Clear"), page);
    clear->setObjectName(QStringLiteral("Button3"));
    // Clear acts at once through OnClearTexture, not on OK; with no handler set it does nothing.
    connect(clear, &QPushButton::clicked, this, [this] {
      if (OnClearTexture) OnClearTexture();
    });
    form->addRow(QString(), clear);
    // Item orders follow TTextureMode and TTextureWrap, and the filter lists follow MinFilter 0..5
    // and MagFilter 0..1, so a current index is the stored value.
    textureMode_ = MakeList(QStringLiteral("TextureMode"),
                            {"Decal", "Modulate", "Blend", "Replace"}, page);
    textureWrap_ = MakeList(QStringLiteral("TextureWrap"),
                            {"Both", "None", "Vertical", "Horizontal"}, page);
    minFilter_ = MakeList(QStringLiteral("MinFilter"),
                          {"Nearest", "Linear", "NearestMipmapNearest", "LinearMipmapNearest",
                           "NearestMipmapLinear", "LinearMipmapLinear"},
                          page);
    maxFilter_ = MakeList(QStringLiteral("MaxFilter"), {"Nearest", "Linear"}, page);
    form->addRow(QStringLiteral("Texture mode"), textureMode_);
    form->addRow(QStringLiteral("Texture wrap"), textureWrap_);
    form->addRow(QStringLiteral("Min filter"), minFilter_);
    form->addRow(QStringLiteral("Mag filter"), maxFilter_);
    layout->addLayout(form);
    layout->addStretch(1);
  }
}

void TObjectOption::showEvent(QShowEvent* event) {
  // Each opening starts on the first page with an empty file name, so StoreInto loads a texture
  // only when a file was named during this opening.
  Pages()->setCurrentIndex(0);
  fileNameEdit_->clear();
  TOptionDialog::showEvent(event);
}

void TObjectOption::ChooseFileBtnClick() {
  const QString path = AskExistingFile(this, QString::fromUtf8(Text3DText::TextureFilter));
  // An empty result leaves the current text.
  if (!path.isEmpty()) fileNameEdit_->setText(path);
}

void TObjectOption::LoadFrom(const TSceneObject& object) {
  colorShape_->SetSceneColor(object.Color);
  ambientShape_->SetSceneColor(object.Ambient);
  diffuseShape_->SetSceneColor(object.Diffuse);
  specularShape_->SetSceneColor(object.Specular);
  emissShape_->SetSceneColor(object.Emission);
  slicesMEdit_->setValue(object.MaterialSlices);
  // Stored bytes are brought into list range the way the scene pass reads them: mode and wrap are
  // masked to 0..3, and a min filter above 5 shows as 0. The mag filter is masked to 0..1, so a
  // MinFilter of 9 shows Nearest.
  textureMode_->setCurrentIndex(object.TextureMode & 3);
  textureWrap_->setCurrentIndex(object.TextureWrap & 3);
  minFilter_->setCurrentIndex(object.MinFilter <= 5 ? object.MinFilter : 0);
  maxFilter_->setCurrentIndex(object.MagFilter & 1);
  // The text has no use for the shape values.
  for (QSpinBox* edit : optionEdits_) {
    // The minimum shows as the blank special value, and the disabled boxes cannot be edited.
    edit->setValue(edit->minimum());
    edit->setEnabled(false);
  }
}

void TObjectOption::StoreInto(TSceneObject& object,
                              const std::function<void(const QString&)>& loadTexture) {
  const TGLColor color = colorShape_->SceneColor();
  // The swatch's alpha is dropped because the object colour holds only RGB.
  object.Color = {color[0], color[1], color[2]};
  object.Ambient = ambientShape_->SceneColor();
  object.Diffuse = diffuseShape_->SceneColor();
  object.Specular = specularShape_->SceneColor();
  object.Emission = emissShape_->SceneColor();
  object.MaterialSlices = slicesMEdit_->value();
  const QString fileName = fileNameEdit_->text();
  // A texture that fails to load ends the store here: its settings stay as they were.
  if (!fileName.isEmpty() && QFileInfo(fileName).isFile() && loadTexture) loadTexture(fileName);
  // The indices go in unchanged; the lists hold 4, 4, 6 and 2 items, all within the ranges
  // LoadFrom and the scene pass accept.
  object.TextureMode = uint8_t(textureMode_->currentIndex());
  object.TextureWrap = uint8_t(textureWrap_->currentIndex());
  object.MinFilter = uint8_t(minFilter_->currentIndex());
  object.MagFilter = uint8_t(maxFilter_->currentIndex());
}

// --- Light option ---

TLightsForm::TLightsForm(QWidget* parent)
    : TOptionDialog(QString::fromUtf8(Text3DText::LightOptionCaption), QStringLiteral("LightsForm"),
                    true, parent) {
  QVBoxLayout* layout = AddPage(QStringLiteral("General"), QStringLiteral("General Light Information"));
  QWidget* page = layout->parentWidget();
  auto* form = new QFormLayout;
  const QSize size(130, 25);
  ambientShape_ = AddSwatchRow(page, form, QStringLiteral("Ambient color"), QStringLiteral("AmbientShape"), size);
  diffuseShape_ = AddSwatchRow(page, form, QStringLiteral("Diffuse color"), QStringLiteral("DiffuseShape"), size);
  specularShape_ = AddSwatchRow(page, form, QStringLiteral("Specular color"), QStringLiteral("SpecularShape"), size);
  // The first light shades the text rather than bleaching it: a white ambient light
  // turns every face of the text white, and so does a white specular one on every lit
  // face (the material's shininess is OpenGL's 0), which is white on the white backdrop.
  ambientShape_->SetColor(Qt::black);
  specularShape_->SetColor(Qt::black);
  layout->addLayout(form);
  layout->addStretch(1);
}

void TLightsForm::LoadFrom(const TSceneLight& light) {
  // Loading replaces the constructor's black presets with the light's own colours.
  ambientShape_->SetSceneColor(light.Ambient);
  diffuseShape_->SetSceneColor(light.Diffuse);
  specularShape_->SetSceneColor(light.Specular);
}

void TLightsForm::StoreInto(TSceneLight& light) const {
  light.Ambient = ambientShape_->SceneColor();
  light.Diffuse = diffuseShape_->SceneColor();
  light.Specular = specularShape_->SceneColor();
}

// --- Fog option ---

TFogForm::TFogForm(QWidget* parent)
    : TOptionDialog(QString::fromUtf8(Text3DText::FogOptionCaption), QStringLiteral("FogForm"),
                    false, parent) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowCloseButtonHint, false);  // it answers with "OK" only
  QVBoxLayout* layout = AddPage(QStringLiteral("General fog options"), QStringLiteral("General fog information"));
  QWidget* page = layout->parentWidget();
  layout->addWidget(BoldUnderlined(QStringLiteral("Fog parameters"), page));
  auto* form = new QFormLayout;
  densityEdit_ = new QSpinBox(page);
  densityEdit_->setObjectName(QStringLiteral("DensityEdit"));
  // Density 0..20; for example, 5 reaches OpenGL as a fog density of 0.05.
  densityEdit_->setRange(0, 20);
  form->addRow(QStringLiteral("Fog density"), densityEdit_);
  shadeColor_ = AddSwatch(page, QStringLiteral("ShadeColor"), QSize(57, 21));
  form->addRow(QStringLiteral("Color"), shadeColor_);
  layout->addLayout(form);
  layout->addWidget(BoldUnderlined(QStringLiteral("Fog type"), page));
  auto* types = new QHBoxLayout;
  // The three buttons share the page as parent, so Qt keeps them mutually exclusive; button i + 1
  // stands for fog type i + 1, which TypeButton(type) reads at index type - 1.
  for (int i = 0; i < 3; ++i) {
    typeButtons_[i] = new QRadioButton(QString::number(i + 1), page);
    typeButtons_[i]->setObjectName(QStringLiteral("FogType%1").arg(i + 1));
    types->addWidget(typeButtons_[i]);
  }
  typeButtons_[0]->setChecked(true);
  types->addStretch(1);
  layout->addLayout(types);
  layout->addStretch(1);
}

TFogSettings TFogForm::Settings() const {
  TFogSettings settings;
  // The second button gives FogExp2 and the third gives FogLinear; any other state, including the
  // first button, gives FogExp.
  settings.Type = typeButtons_[1]->isChecked()   ? FogExp2
                  : typeButtons_[2]->isChecked() ? FogLinear
                                                 : FogExp;
  settings.Density = densityEdit_->value();
  return settings;
}

// Each dialog gets the given parent; the QPointers track them so the destructor can tell which
// ones are already gone.
TDesignerDialogs::TDesignerDialogs(QWidget* parent)
    : ObjectOption(new TObjectOption(parent)),
      LightsForm(new TLightsForm(parent)),
      FogForm(new TFogForm(parent)) {}

TDesignerDialogs::~TDesignerDialogs() {
  // A QPointer is null once its dialog has been destroyed, for instance with its parent, so these
  // deletes free only dialogs still alive.
  delete ObjectOption.data();
  delete LightsForm.data();
  delete FogForm.data();
}
