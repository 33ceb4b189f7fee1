/*
 * Builds the designer's widgets: a fixed-height tab strip with the Text, Operations, Light and Fog
 * tool pages above the panel, and a bar below it with the quick text colour swatch and the font
 * note. Small helpers make auto-raised tool buttons, with or without an icon, and connect them to
 * a member command; each page is a QToolBar added as a tab. The widgets are kept in the form's
 * pointer members, which start null and which the command handlers read, so the commands need
 * these builders to have run first.
 */
#include "gl_text_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "color_swatch.h"

// The four tool pages above the panel and the quick colour bar below it.

namespace {

QIcon LetterIcon(const QString& letter) {
  // Draws one bold 17-pixel serif letter, centred on a transparent 20x20 pixmap that matches the
  // pages' 20x20 icon size. It serves commands with no standard icon.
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
  // The hint always becomes the button's text too. It shows as the label when there is no icon and
  // is hidden by the icon-only style when there is one.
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
  // Each page is a tool bar named after its title plus "Bar", parented to the tab widget that
  // shows it as the page.
  auto* bar = new QToolBar(pages);
  bar->setObjectName(title + QStringLiteral("Bar"));
  bar->setIconSize(QSize(20, 20));
  pages->addTab(bar, title);
  return bar;
}

// A tool button that runs one of the window's commands.
QToolButton* AddCommand(QToolBar* bar, const QString& name, const QString& hint, const QIcon& icon,
                        TGLTextForm* form, void (TGLTextForm::*command)()) {
  QToolButton* button = AddButton(bar, name, hint, icon);
  // The form is the connection's context object, so the connection goes with it. clicked's checked
  // argument is dropped because the commands take no arguments.
  QObject::connect(button, &QToolButton::clicked, form, command);
  return button;
}

}  // namespace

QTabWidget* TGLTextForm::BuildPages() {
  QStyle* look = style();
  // Standard icons come from the form's current style, so they follow the platform's look.
  auto icon = [look](QStyle::StandardPixmap pixmap) { return look->standardIcon(pixmap); };
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  pages_->setFixedHeight(TabStripHeight);
  {
    QToolBar* bar = AddPage(pages_, QStringLiteral("Text"));
    AddCommand(bar, QStringLiteral("ClearButton"), QStringLiteral("Clear objects"), icon(QStyle::SP_TrashIcon), this,
               &TGLTextForm::ClearButtonClick);
    bar->addSeparator();
    AddCommand(bar, QStringLiteral("BackButton"), QStringLiteral("Background"), icon(QStyle::SP_DirOpenIcon), this,
               &TGLTextForm::BackButtonClick);
    shape1_ = new TColorSwatch(QStringLiteral("Shape1"), QSize(23, 22), bar);
    shape1_->setToolTip(QStringLiteral("Background color"));
    connect(shape1_, &TColorSwatch::Pressed, this, &TGLTextForm::Shape1MouseDown);
    bar->addWidget(shape1_);
    bar->addSeparator();
    textEdit_ = new QLineEdit(QStringLiteral("Tavrin"), bar);
    textEdit_->setObjectName(QStringLiteral("TextEdit"));
    textEdit_->setFixedWidth(118);
    // textChanged fires on every edit, so each keystroke encodes the text again and redraws the
    // scene.
    connect(textEdit_, &QLineEdit::textChanged, this, &TGLTextForm::TextEditChange);
    bar->addWidget(textEdit_);
    AddCommand(bar, QStringLiteral("ToolButton2"), QStringLiteral("Change font"), LetterIcon(QStringLiteral("F")),
               this, &TGLTextForm::ToolButton2Click);
    AddCommand(bar, QStringLiteral("TextOptionButton"), QStringLiteral("Text option"),
               icon(QStyle::SP_FileDialogDetailedView), this, &TGLTextForm::TextOptionButtonClick);
    bar->addSeparator();
    AddCommand(bar, QStringLiteral("PrevButton"), QStringLiteral("Previous frame"),
               icon(QStyle::SP_MediaSkipBackward), this, &TGLTextForm::PrevButtonClick);
    AddCommand(bar, QStringLiteral("NextButton"), QStringLiteral("Next frame"), icon(QStyle::SP_MediaSkipForward),
               this, &TGLTextForm::NextButtonClick);
    AddCommand(bar, QStringLiteral("SaveButton"), QStringLiteral("Save image"), icon(QStyle::SP_DialogSaveButton),
               this, &TGLTextForm::SaveButtonClick);
    bar->addSeparator();
    AddCommand(bar, QStringLiteral("CloseButton"), QStringLiteral("Exit"), icon(QStyle::SP_DialogCloseButton), this,
               &TGLTextForm::CloseButtonClick);
  }
  {
    QToolBar* bar = AddPage(pages_, QStringLiteral("Operations"));
    // The exclusive group keeps exactly one of Move, Scale and Rotate checked once one is;
    // Image1MouseMove reads which one. Move starts checked.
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
    // Only RebuildLightList fills this box; its current index is the selected light, and -1 means
    // none.
    lightsBox_ = new QComboBox(bar);
    lightsBox_->setObjectName(QStringLiteral("LightsBox"));
    lightsBox_->setMinimumWidth(50);
    bar->addWidget(lightsBox_);
    bar->addSeparator();
    // The button is checkable, so its checked state says whether lights are shown.
    // ShowLightButtonClick reads that state after the click has toggled it.
    showLightButton_ = AddCommand(bar, QStringLiteral("ShowLightButton"), QStringLiteral("Show"), {}, this,
                                  &TGLTextForm::ShowLightButtonClick);
    showLightButton_->setToolTip(QStringLiteral("Show/hide lights"));
    showLightButton_->setCheckable(true);
    AddCommand(bar, QStringLiteral("CreateLightBtn"), QStringLiteral("Create lights"),
               icon(QStyle::SP_FileDialogNewFolder), this, &TGLTextForm::CreateLightBtnClick);
    AddCommand(bar, QStringLiteral("DelLightBtn"), QStringLiteral("Delete selected lights"),
               icon(QStyle::SP_TrashIcon), this, &TGLTextForm::DelLightBtnClick);
    AddCommand(bar, QStringLiteral("LightOptBtn"), QStringLiteral("Lights option"),
               icon(QStyle::SP_FileDialogDetailedView), this, &TGLTextForm::LightOptBtnClick);
  }
  {
    QToolBar* bar = AddPage(pages_, QStringLiteral("Fog"));
    // Also checkable: FogButtonClick copies its checked state into the scene.
    fogButton_ = AddCommand(bar, QStringLiteral("FogButton"), QStringLiteral("Show/Hide fog"), {}, this,
                            &TGLTextForm::FogButtonClick);
    fogButton_->setCheckable(true);
    AddCommand(bar, QStringLiteral("FogOptionBtn"), QStringLiteral("Fog option"), {}, this,
               &TGLTextForm::FogOptionBtnClick);
  }
  return pages_;
}

QWidget* TGLTextForm::BuildBottomPanel() {
  bottomPanel_ = new QWidget(this);
  bottomPanel_->setObjectName(QStringLiteral("Panel1"));
  bottomPanel_->setFixedHeight(BottomPanelHeight);
  auto* bottom = new QHBoxLayout(bottomPanel_);
  bottom->setContentsMargins(6, 2, 6, 2);
  bottom->addWidget(new QLabel(QStringLiteral("Quick text color"), bottomPanel_));
  colorShape_ = new TColorSwatch(QStringLiteral("ColorShape"), QSize(40, 20), bottomPanel_);
  colorShape_->setCursor(Qt::PointingHandCursor);
  // The colour the text first shows (its emission); white would make it vanish.
  colorShape_->SetColor(QColor(0, 0, 255));
  connect(colorShape_, &TColorSwatch::Pressed, this, &TGLTextForm::ColorShapeMouseDown);
  bottom->addWidget(colorShape_);
  fontNote_ = new QLabel(bottomPanel_);
  fontNote_->setObjectName(QStringLiteral("FontNote"));
  fontNote_->setWordWrap(true);
  {
    QFont small = fontNote_->font();
    // The note uses 85% of the label's point size (10 pt becomes 8.5 pt). With stretch 1 it takes
    // the remaining width and wraps long notes.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    fontNote_->setFont(small);
  }
  bottom->addWidget(fontNote_, 1);
  return bottomPanel_;
}
