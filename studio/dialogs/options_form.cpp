/*
 * Builds the Properties dialog, five tabs of program settings, and moves values between its
 * widgets and a TProgramSettings. SetSettings fills the widgets and keeps a copy of the settings.
 * Settings starts from that copy and overwrites only the fields the dialog edits, so other fields
 * pass through unchanged. The transparent colour and the dither choice are held in swatch_ and
 * dither_ rather than read back from widgets. A dither choice is also written to engineDefaults_
 * when it is set, whatever the dialog's outcome.
 */
#include "options_form.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "artwork.h"
#include "reduction_method_group.h"

namespace {
// tag is the button's id in the dither group, which is how SetSettings finds the button for a
// stored value.
struct TDitherButton {
  const char* name;
  const char* caption;
  int tag;
};
// The four entries appear on the tab in this order.
constexpr std::array<TDitherButton, 4> DitherButtons{{
    {"RadioButton3", "Nearest color", DitherNearest},
    {"RadioButton1", "Floyd steinberg", DitherFloydSteinberg},
    {"RadioButton2", "Stuck", DitherStucki},
    {"RadioButton4", "Sierra", DitherSierra},
}};

QLabel* Heading(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// Tabs are added in call order, which fixes the indexes ShowPage takes: General 0, E-Mail 1,
// Transparent color 2, Default color reduction 3, Default dithering 4.
QWidget* Sheet(QTabWidget* pages, const char* name, const char* caption) {
  auto* sheet = new QWidget(pages);
  sheet->setObjectName(QString::fromLatin1(name));
  pages->addTab(sheet, QString::fromLatin1(caption));
  return sheet;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

// Checks one button of an exclusive group, or none when button is null.
void CheckOnly(QButtonGroup* group, QAbstractButton* button) {
  // An exclusive group does not let its checked button be unchecked, so exclusivity is off while
  // the states are set. A value with no button thus leaves every button unchecked.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(b == button);
  group->setExclusive(true);
}
}  // namespace

TPropertiesForm::TPropertiesForm(const TProgramSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("PropertiesForm"));
  setWindowTitle(QStringLiteral("Properties"));

  auto* layout = new QVBoxLayout(this);
  pageControl_ = new QTabWidget(this);
  pageControl_->setObjectName(QStringLiteral("PageControl"));
  // The dialog has a fixed size: wide enough for every tab, none hidden behind arrows.
  pageControl_->tabBar()->setUsesScrollButtons(false);
  layout->addWidget(pageControl_);
  BuildGeneralTab();
  BuildMailTab();
  BuildColorTab();
  BuildReductionTab();
  BuildDitherTab();

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("Button1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("Button2"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // With a fixed-size constraint, the dialog takes its layout's size hint and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Called last, because it writes into widgets from every tab.
  SetSettings(settings);
}

void TPropertiesForm::BuildGeneralTab() {
  QWidget* sheet = Sheet(pageControl_, "GeneralSheet", "General");
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(Heading("General options", sheet));
  auto* picture = new QLabel(sheet);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setPixmap(QPixmap::fromImage(GeneralOptionsPicture()));
  layout->addWidget(picture);
  layout->addStretch();
}

void TPropertiesForm::BuildMailTab() {
  QWidget* sheet = Sheet(pageControl_, "EMailSheet", "E-Mail");
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(Heading("SMTP Server options", sheet));
  auto* form = new QFormLayout();
  smtpEdit_ = Edit("SMTPEdit", sheet);
  // The port box offers the plain port and the submission port most providers want;
  // any other number may be typed.
  auto* portCombo = new QComboBox(sheet);
  portCombo->setObjectName(QStringLiteral("PortCombo"));
  portCombo->setEditable(true);
  portCombo->addItems({QStringLiteral("25"), QStringLiteral("587")});
  // portEdit_ is the combo's own line edit, so picking 587 from the list writes into it, and
  // SetSettings and Settings go through it.
  portEdit_ = portCombo->lineEdit();
  portEdit_->setObjectName(QStringLiteral("PortEdit"));
  portEdit_->setText(QStringLiteral("25"));
  sendFromEdit_ = Edit("SendFromEdit", sheet);
  userEdit_ = Edit("UserEdit", sheet);
  passwordEdit_ = Edit("PasswordEdit", sheet);
  passwordEdit_->setEchoMode(QLineEdit::Password);
  // The placeholder shows while the box is empty. SetSettings always clears the box, so it never
  // holds a stored password; Password returns only what was typed.
  passwordEdit_->setPlaceholderText(QStringLiteral("kept in the desktop keyring"));
  form->addRow(QStringLiteral("SMTP Server"), smtpEdit_);
  form->addRow(QStringLiteral("Port"), portCombo);
  form->addRow(QStringLiteral("You E-mail address"), sendFromEdit_);
  form->addRow(QStringLiteral("User name"), userEdit_);
  form->addRow(QStringLiteral("Password"), passwordEdit_);
  keyringNote_ = new QLabel(
      QStringLiteral("No keyring is running: the password is not kept, and will be asked for at each send."), sheet);
  keyringNote_->setObjectName(QStringLiteral("KeyringNote"));
  keyringNote_->setWordWrap(true);
  // Hidden until SetKeyringMissing(true).
  keyringNote_->hide();
  form->addRow(QString(), keyringNote_);
  layout->addLayout(form);
  layout->addStretch();
}

void TPropertiesForm::BuildColorTab() {
  QWidget* sheet = Sheet(pageControl_, "TransparentSheet", "Transparent color");
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(Heading("Transparent color in global palette", sheet));
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(QStringLiteral("Color"), sheet));
  shape_ = new QFrame(sheet);
  shape_->setObjectName(QStringLiteral("Shape1"));
  shape_->setFrameShape(QFrame::Box);
  shape_->setFixedSize(41, 25);
  // Needed for the frame to paint the Window colour that SetSwatch puts in its palette.
  shape_->setAutoFillBackground(true);
  row->addWidget(shape_);
  auto* change = new QPushButton(QStringLiteral("..."), sheet);
  change->setObjectName(QStringLiteral("ChangeColorBtn"));
  change->setFixedWidth(30);
  connect(change, &QPushButton::clicked, this, &TPropertiesForm::ChangeColorBtnClick);
  row->addWidget(change);
  row->addStretch();
  layout->addLayout(row);
  auto* form = new QFormLayout();
  editRed_ = Edit("EditRed", sheet);
  editGreen_ = Edit("EditGreen", sheet);
  editBlue_ = Edit("EditBlue", sheet);
  // Read-only, so the colour changes only through the "..." button.
  for (QLineEdit* edit : {editRed_, editGreen_, editBlue_}) edit->setReadOnly(true);
  form->addRow(QStringLiteral("Red"), editRed_);
  form->addRow(QStringLiteral("Green"), editGreen_);
  form->addRow(QStringLiteral("Blue"), editBlue_);
  layout->addLayout(form);
  layout->addStretch();
}

void TPropertiesForm::BuildReductionTab() {
  QWidget* sheet = Sheet(pageControl_, "ReductionSheet", "Default color reduction");
  auto* layout = new QVBoxLayout(sheet);
  reductionGroup_ = new TReductionMethodGroup(sheet);
  layout->addWidget(reductionGroup_);
  layout->addStretch();
}

void TPropertiesForm::BuildDitherTab() {
  QWidget* sheet = Sheet(pageControl_, "DitherSheet", "Default dithering");
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(Heading("Default dithering", sheet));
  ditherGroup_ = new QButtonGroup(this);
  for (const TDitherButton& entry : DitherButtons) {
    auto* button = new QRadioButton(QString::fromLatin1(entry.caption), sheet);
    button->setObjectName(QString::fromLatin1(entry.name));
    ditherGroup_->addButton(button, entry.tag);
    layout->addWidget(button);
    connect(button, &QRadioButton::clicked, this, [this, tag = entry.tag] { DitherClick(tag); });
  }
  // Nearest color is checked for the moment; SetSettings, called at the end of the constructor,
  // sets the stored choice.
  ditherGroup_->button(DitherNearest)->setChecked(true);
  layout->addStretch();
}

void TPropertiesForm::SetSettings(const TProgramSettings& settings) {
  settings_ = settings;
  SetSwatch(settings.DefaultTransparent);

  // A number with a button of its own checks that button; 7, and any other number,
  // checks the colour-count button of the bit count (none for 8).
  reductionGroup_->SetChoice(settings.DefaultReduction, settings.Quantize);

  dither_ = settings.Dither;
  // Loading settings also sets the engine's default dither, like a click on a dither button.
  if (engineDefaults_) engineDefaults_->DefaultDither = DitherMode(settings.Dither);
  // button() looks up the stored dither as a group id. A value with no button checks none, while
  // dither_ still keeps the value.
  CheckOnly(ditherGroup_, ditherGroup_->button(settings.Dither));

  smtpEdit_->setText(settings.Server);
  portEdit_->setText(settings.Port);
  sendFromEdit_->setText(settings.From);
  userEdit_->setText(settings.User);
  // The password box starts empty on each load (see the placeholder).
  passwordEdit_->clear();
}

QString TPropertiesForm::Password() const { return passwordEdit_->text(); }

void TPropertiesForm::SetKeyringMissing(bool missing) { keyringNote_->setVisible(missing); }

void TPropertiesForm::ShowPage(int index) { pageControl_->setCurrentIndex(index); }

TProgramSettings TPropertiesForm::Settings() const {
  // Starting from the kept copy carries over the fields that no tab edits.
  TProgramSettings s = settings_;
  s.DefaultTransparent = swatch_;
  s.DefaultReduction = reductionGroup_->Reduction();
  s.Quantize = reductionGroup_->Bits();
  s.Dither = dither_;
  s.Server = smtpEdit_->text();
  s.Port = portEdit_->text();
  s.From = sendFromEdit_->text();
  // Only the user name is trimmed; the server, port and address go back as typed.
  s.User = userEdit_->text().trimmed();
  return s;
}

void TPropertiesForm::SetSwatch(TColor color) {
  swatch_ = color;
  // swatch_ holds the colour, and the frame and the three read-only boxes all show its parts.
  const TRGB rgb = ColorToRGB(color);
  QPalette palette = shape_->palette();
  palette.setColor(QPalette::Window, QColor(rgb.r, rgb.g, rgb.b));
  shape_->setPalette(palette);
  editRed_->setText(QString::number(rgb.r));
  editGreen_->setText(QString::number(rgb.g));
  editBlue_->setText(QString::number(rgb.b));
}

void TPropertiesForm::ChangeColorBtnClick() {
  const TRGB rgb = ColorToRGB(swatch_);
  // The picker opens on the current swatch colour.
  QColorDialog dialog(QColor(rgb.r, rgb.g, rgb.b), this);
  dialog.setObjectName(QStringLiteral("ColorDialog"));
  // Our own dialog, so it is a modal widget of this program (and tests can answer it).
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  // A cancelled picker leaves the swatch as it was.
  if (dialog.exec() != QDialog::Accepted) return;
  const QColor chosen = dialog.selectedColor();
  SetSwatch(RGBToColor(uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue())));
}

void TPropertiesForm::DitherClick(int tag) {
  // dither_ is what Settings hands back, and it holds the last click even when no settings are
  // loaded afterwards.
  dither_ = tag;
  // At once: the next conversions dither so even when the dialog is cancelled.
  if (engineDefaults_) engineDefaults_->DefaultDither = DitherMode(tag);
}

// The same bit count that Settings stores as Quantize.
int TPropertiesForm::QuantizeBits() const { return reductionGroup_->Bits(); }
