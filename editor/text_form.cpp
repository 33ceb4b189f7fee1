/*
 * Builds the "Text" dialog in code: a single tab with text, shadow, position and colour fields,
 * and a preview label. The preview label mirrors the typed text and also holds the chosen font,
 * which TextFont reads back. The colour swatch's palette shows the shadow colour. Picking a font
 * or colour goes through the ChooseFont and ChooseColor function members, which default to Qt's
 * dialogs and may be replaced. Each showing resets the position to its first entry.
 */
#include "text_form.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "image_conversion.h"

namespace {
// A swatch that opens the colour dialog when clicked.
class TColorSwatch : public QWidget {
public:
  std::function<void()> Clicked;
  using QWidget::QWidget;

protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Only a left press counts, and an empty Clicked does nothing.
    if (event->button() == Qt::LeftButton && Clicked) Clicked();
  }
};
}  // namespace

TTextForm::TTextForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TextForm");
  setWindowTitle("Text");
  auto* layout = new QVBoxLayout(this);
  auto* pages = new QTabWidget;
  auto* page = new QWidget;
  pages->addTab(page, "Text properties");
  layout->addWidget(pages);
  auto* form = new QFormLayout(page);

  TextEdit = new QLineEdit("Simple");
  TextEdit->setObjectName("TextEdit");
  FontButton = new QPushButton("Font");
  FontButton->setObjectName("FontButton");
  auto* textRow = new QHBoxLayout;
  textRow->addWidget(TextEdit, 1);
  textRow->addWidget(FontButton);
  form->addRow("Text", textRow);

  ShadowCheck = new QCheckBox("Shadow");
  ShadowCheck->setObjectName("ShadowCheck");
  form->addRow(ShadowCheck);
  DisplacementEdit = new QLineEdit("1");
  DisplacementEdit->setObjectName("DisplacementEdit");
  form->addRow("Displacement", DisplacementEdit);
  PositionBox = new QComboBox;
  PositionBox->setObjectName("PositionBox");
  PositionBox->addItems({"Left-Top", "Right-Top", "Right-Bottom", "Left-Bottom"});
  form->addRow("Position", PositionBox);

  auto* swatch = new TColorSwatch;
  // Both the swatch and the "..." button lead to ColorClick.
  swatch->Clicked = [this] { ColorClick(); };
  ColorShape = swatch;
  ColorShape->setObjectName("ColorShape");
  ColorShape->setFixedSize(40, 21);
  // Without auto-fill the Window colour set by SetShadowColor would not be painted.
  ColorShape->setAutoFillBackground(true);
  ColorButton = new QPushButton("...");
  ColorButton->setObjectName("ColorButton");
  ColorButton->setFixedWidth(30);
  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(ColorShape);
  colorRow->addWidget(ColorButton);
  colorRow->addStretch(1);
  form->addRow("Color", colorRow);

  PreviewLabel = new QLabel("Simple");
  PreviewLabel->setObjectName("PreviewLabel");
  PreviewLabel->setMinimumHeight(60);
  PreviewLabel->setAlignment(Qt::AlignCenter);
  form->addRow(PreviewLabel);

  AddOkCancelRow(*this, layout);
  connect(FontButton, &QPushButton::clicked, this, [this] { FontButtonClick(); });
  connect(ColorButton, &QPushButton::clicked, this, [this] { ColorClick(); });
  // The preview and the edit both start as "Simple" and stay equal from then on.
  connect(TextEdit, &QLineEdit::textChanged, PreviewLabel, &QLabel::setText);

  // A cancelled dialog returns false and leaves font as it was.
  ChooseFont = [this](QFont& font) {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, font, this);
    if (ok) font = chosen;
    return ok;
  };
  // An invalid QColor means the dialog was cancelled.
  ChooseColor = [this](TColor& color) {
    QColor chosen = QColorDialog::getColor(QColor(ColorToRgb(color)), this);
    if (!chosen.isValid()) return false;
    color = RgbToColor(chosen.rgb());
    return true;
  };
  // Paints the swatch with the default gray before first showing.
  SetShadowColor(shadowColor_);
  resize(296, 311);
}

void TTextForm::showEvent(QShowEvent* event) {
  // Only the position resets on each show; the text, shadow, displacement and colours keep their
  // last values.
  PositionBox->setCurrentIndex(0);
  QDialog::showEvent(event);
}

void TTextForm::FontButtonClick() {
  QFont font = PreviewLabel->font();
  // An empty ChooseFont leaves the font unchanged.
  if (ChooseFont && ChooseFont(font)) PreviewLabel->setFont(font);
}

void TTextForm::ColorClick() {
  TColor color = shadowColor_;
  if (ChooseColor && ChooseColor(color)) SetShadowColor(color);
}

void TTextForm::SetShadowColor(TColor color) {
  shadowColor_ = color;
  QPalette palette = ColorShape->palette();
  palette.setColor(QPalette::Window, QColor(ColorToRgb(color)));
  ColorShape->setPalette(palette);
}

void TTextForm::SetFontColor(TColor color) {
  fontColor_ = color;
  // The transparent colour has nothing to show; the preview stays in the usual text colour.
  QPalette palette = PreviewLabel->palette();
  palette.setColor(QPalette::WindowText,
                   color == clNone ? QGuiApplication::palette().color(QPalette::WindowText) : QColor(ColorToRgb(color)));
  PreviewLabel->setPalette(palette);
}

QString TTextForm::Text() const { return TextEdit->text(); }
QFont TTextForm::TextFont() const { return PreviewLabel->font(); }
bool TTextForm::Shadow() const { return ShadowCheck->isChecked(); }
// The list order matches TShadowPosition. An index of -1, from an empty list, reads as LeftTop.
TShadowPosition TTextForm::Position() const { return TShadowPosition(std::max(0, PositionBox->currentIndex())); }

std::optional<int> TTextForm::Displacement() const {
  bool ok = false;
  // Surrounding spaces are ignored and a sign is allowed, so " -3 " gives -3, while "1.5" or an
  // empty text gives none.
  const int value = DisplacementEdit->text().trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}
