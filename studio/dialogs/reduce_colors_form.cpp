/*
 * Builds the Reduce colors dialog on four tabs and turns its checked buttons into a
 * TReduceChoices. The shared TReductionMethodGroup supplies the method and colour count; the
 * dithering, palette, frame and compression buttons are plain radio buttons found again by object
 * name. exec() first checks buttons from the document given to SetDocuments. Opening the Preview
 * tab, or pressing Preview while on it, reduces a copy of that document with the current choices
 * and shows it with the encoded sizes.
 */
#include "reduce_colors_form.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>
#include <memory>

#include "studio_dialog_parts.h"
#include "gif_optimizer.h"
#include "gif_size_estimate.h"
#include "message_boxes.h"
#include "reduction_method_group.h"

namespace {
// The Reduce colors dialog's own words for two of the shared group's buttons.
struct TCaption {
  const char* Name;
  const char* Caption;
};
// Matched by object name against the group's buttons; a name the group lacks is skipped.
constexpr std::array<TCaption, 2> OwnCaptions{{
    {"MonochromeColor", "2 colors"},
    {"WindowsGray", "Windows gray scale"},
}};

struct TDitherButton {
  const char* Name;
  const char* Caption;
  DitherMode Mode;
};
// Each button's id in the button group is its DitherMode, so checkedId reads back as the mode.
constexpr std::array<TDitherButton, 4> DitherButtons{{
    {"NearestButton", "Nearest color", DitherNearest},
    {"FloydButton", "Floyd steinberg", DitherFloydSteinberg},
    {"StuckButton", "Stuck", DitherStucki},
    {"SierraButton", "Sierra", DitherSierra},
}};

constexpr const char* ReduceErrorText = "GIF optimization Error. Try again.";
// Index of the Preview tab, given by the order of the addTab calls in the constructor; reordering
// the tabs must change it.
constexpr int PreviewPage = 3;

QRadioButton* Radio(const char* name, const char* caption, QWidget* parent) {
  auto* button = new QRadioButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

TReduceColorsForm::TReduceColorsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ReduceColorsForm");
  setWindowTitle("Reduce the number of colors");
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  // Tab order sets the page indices: Colors 0, Options 1, Compression 2, Preview 3.
  PageControl1->addTab(BuildColorsTab(), "Colors");
  PageControl1->addTab(BuildOptionsTab(), "Options");
  PageControl1->addTab(BuildCompressionTab(), "Compression");
  PageControl1->addTab(BuildPreviewTab(), "Preview");
  layout->addWidget(PageControl1);

  auto* buttons = new QHBoxLayout;
  auto* preview = new QPushButton("Preview", this);
  preview->setObjectName("PreviewButton");
  buttons->addWidget(preview);
  buttons->addStretch(1);
  auto* optimize = new QPushButton("Optimize", this);
  optimize->setObjectName("OptimizeBtn");
  optimize->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CancelButton");
  buttons->addWidget(optimize);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  FixDialogSize(*this);

  connect(PageControl1, &QTabWidget::currentChanged, this, &TReduceColorsForm::PageControl1Change);
  // Away from the Preview tab, switching to it is enough, since the tab change runs the preview;
  // on it there is no tab change, so the preview runs directly.
  connect(preview, &QPushButton::clicked, this, [this] {
    if (PageControl1->currentIndex() == PreviewPage)
      RunPreview();
    else
      PageControl1->setCurrentIndex(PreviewPage);
  });
  connect(optimize, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* TReduceColorsForm::BuildColorsTab() {
  auto* sheet = new QWidget;
  sheet->setObjectName("ColorsSheet");
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(DialogHeading("Number of colors", sheet));
  colors_ = new TReductionMethodGroup(sheet);
  for (const TCaption& own : OwnCaptions)
    if (auto* button = colors_->findChild<QRadioButton*>(QString::fromLatin1(own.Name)))
      button->setText(QString::fromLatin1(own.Caption));
  // Only colour-count clicks reach here; defaultBits_ is what Choices reports as Bits.
  connect(colors_, &TReductionMethodGroup::BitsChosen, this, [this](int bits) {
    defaultBits_ = bits;
    emit BitsChosen(bits);
  });
  layout->addWidget(colors_);
  auto* helpRow = new QHBoxLayout;
  helpRow->addStretch(1);
  auto* help = new QPushButton("Help", sheet);
  help->setObjectName("HelpButton");
  helpRow->addWidget(help);
  layout->addLayout(helpRow);
  connect(help, &QPushButton::clicked, this, &TReduceColorsForm::HelpRequested);
  return sheet;
}

QWidget* TReduceColorsForm::BuildOptionsTab() {
  auto* sheet = new QWidget;
  sheet->setObjectName("OptionsSheet");
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(DialogHeading("Reduce options", sheet));
  auto* palette = new QGroupBox("Palette", sheet);
  auto* paletteLayout = new QVBoxLayout(palette);
  auto* allPalettes = Radio("RadioButton2", "Create palette for all frames", palette);
  allPalettes->setChecked(true);
  paletteLayout->addWidget(allPalettes);
  paletteLayout->addWidget(Radio("OnePallButton", "Create one palette", palette));
  layout->addWidget(palette);
  auto* frames = new QGroupBox("Frames", sheet);
  auto* framesLayout = new QVBoxLayout(frames);
  auto* all = Radio("AllFrameCb", "All Frames", frames);
  all->setChecked(true);
  framesLayout->addWidget(all);
  framesLayout->addWidget(Radio("RadioButton1", "Current frame", frames));
  layout->addWidget(frames);
  layout->addStretch(1);
  return sheet;
}

QWidget* TReduceColorsForm::BuildCompressionTab() {
  auto* sheet = new QWidget;
  sheet->setObjectName("CompressionSheet");
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(DialogHeading("Compression", sheet));
  auto* ditherBox = new QGroupBox("Dithering mode", sheet);
  auto* ditherLayout = new QVBoxLayout(ditherBox);
  dither_ = new QButtonGroup(this);
  for (const TDitherButton& info : DitherButtons) {
    QRadioButton* button = Radio(info.Name, info.Caption, ditherBox);
    dither_->addButton(button, info.Mode);
    ditherLayout->addWidget(button);
  }
  // Nearest colour stays checked until the user changes it; FormShow does not set dithering, so
  // the last choice carries over to the next showing.
  dither_->button(DitherNearest)->setChecked(true);
  layout->addWidget(ditherBox);
  auto* compress = new QGroupBox("Compress type", sheet);
  auto* compressLayout = new QVBoxLayout(compress);
  auto* lzw = Radio("LZWCompress", "LZW", compress);
  lzw->setChecked(true);
  compressLayout->addWidget(lzw);
  compressLayout->addWidget(Radio("RadioButton14", "RLE", compress));
  layout->addWidget(compress);
  layout->addStretch(1);
  return sheet;
}

QWidget* TReduceColorsForm::BuildPreviewTab() {
  auto* sheet = new QWidget;
  sheet->setObjectName("PreviewSheet");
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(DialogHeading("Preview optimized file", sheet));
  Preview = new TAnimationPreview(sheet, "PreviewImage");
  Preview->setFixedSize(300, 170);
  layout->addWidget(Preview);
  auto* sizes = new QHBoxLayout;
  sizes->addWidget(new QLabel("Before optimize:", sheet));
  BeforeLabel = new QLabel("0", sheet);
  BeforeLabel->setObjectName("BeforeLabel");
  sizes->addWidget(BeforeLabel);
  sizes->addSpacing(16);
  sizes->addWidget(new QLabel("After optimize:", sheet));
  AfterLabel = new QLabel("0", sheet);
  AfterLabel->setObjectName("AfterLabel");
  sizes->addWidget(AfterLabel);
  sizes->addStretch(1);
  layout->addLayout(sizes);
  return sheet;
}

QRadioButton* TReduceColorsForm::Button(const char* name) const {
  // Searches the whole dialog by object name, so the names given in the Build functions must stay
  // unique; a name not found gives null.
  return findChild<QRadioButton*>(QString::fromLatin1(name));
}

void TReduceColorsForm::SetDocuments(TGifDocument* document, TGifDocument* displayCopy, int selectedFrame) {
  document_ = document;
  displayCopy_ = displayCopy;
  selectedFrame_ = selectedFrame;
}

void TReduceColorsForm::FormShow() {
  if (document_) {
    // The method's own button, else the colour-count button of the document's bits.
    colors_->SetChoice(document_->ConversionReduction, document_->ConversionBits());
    (document_->ImageCompression == CompressRLE ? Button("RadioButton14") : Button("LZWCompress"))->setChecked(true);
  }
  // Signals are held so going back to the first tab does not run the change handler; opening
  // Preview later then reduces afresh.
  PageControl1->blockSignals(true);
  PageControl1->setCurrentIndex(0);
  PageControl1->blockSignals(false);
}

int TReduceColorsForm::exec() {
  FormShow();
  CentreOnOwner(*this);
  return QDialog::exec();
}

TReduceChoices TReduceColorsForm::Choices() const {
  TReduceChoices choices;
  // No button at all (a document at 8 bits of its own method) reads as the
  // colour-count method.
  choices.Method = ReductionMethod(colors_->Reduction());
  // Bits come from the default count, not from colors_->Bits(); the SetChoice in FormShow changes
  // the group's count but not this one.
  choices.Bits = defaultBits_;
  // With no dithering button checked, checkedId is -1, raised to 0.
  choices.Dither = DitherMode(std::max(0, dither_->checkedId()));
  choices.Compression = Button("LZWCompress")->isChecked() ? CompressLZW : CompressRLE;
  choices.OnePalette = Button("OnePallButton")->isChecked();
  choices.AllFrames = Button("AllFrameCb")->isChecked();
  return choices;
}

void TReduceColorsForm::PageControl1Change(int index) {
  if (index == PreviewPage) RunPreview();
}

void TReduceColorsForm::RunPreview() {
  // With no document nothing is reduced and the sizes stay as they were.
  if (!document_) return;
  const TReduceChoices choices = Choices();
  auto reduced = std::make_unique<TGifDocument>();
  {
    TWaitCursor wait;
    // The reduction runs on a copy, so the document itself is untouched until the caller applies
    // the choices on OK.
    reduced->Assign(document_);
    reduced->OnProgress = Progress;
    try {
      ReduceDocumentColors(*reduced, choices, selectedFrame_);
      // A second copy takes the result, and only it gets the single global palette, as the saved
      // copy does after OK; it is held by the form, so it lives on after this call.
      previewCopy_ = std::make_unique<TGifDocument>();
      previewCopy_->Assign(reduced.get());
      if (choices.OnePalette) BuildGlobalColorMap(*previewCopy_);
      Preview->ShowDocument(previewCopy_.get());
    } catch (const std::exception&) {
      // On failure previewCopy_ is emptied, so the size step below leaves AfterLabel at 0 and
      // fills only the before size.
      previewCopy_.reset();
      Preview->ShowDocument(nullptr);
      AfterLabel->setText("0");
      ShowErrorNotice(this, ReduceErrorText);
    }
  }
  // Size estimates run after the wait cursor's scope has closed, and their errors are shown apart
  // from the reduction error.
  try {
    // Before is the saved copy's encoded size, not the document's.
    if (displayCopy_) BeforeLabel->setText(QString::number(EncodedSize(*displayCopy_)));
    if (previewCopy_) AfterLabel->setText(QString::number(EncodedSize(*previewCopy_)));
  } catch (const std::exception& error) {
    ShowException(this, error);
  }
}
