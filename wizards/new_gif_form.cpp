/*
 * Builds a new GIF document from a list of picture files through a five-page wizard: canvas size,
 * placement (skipped when frames keep their own size), looping and frame delay, the file list, and
 * a finish page. Next and Back move by the page number held in page_. The custom size is checked
 * before leaving page 1, and Next is enabled on the file page only when the list has files.
 * Preview and Finish both run BuildAnimation, which loads every listed file, paints it onto a
 * white canvas of the chosen size or keeps it as it is, then adds a loop block and a control block
 * per frame. Finish accepts only after that build succeeds.
 */
#include "new_gif_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <climits>

#include "gif_errors.h"
#include "gif_extension.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "picture_loader.h"
#include "picture_reader.h"
#include "preview_form.h"

namespace {
// Pairs of label and pattern for the "Add image" dialog, passed with their count to
// PictureDialogFilters; the first entry gathers every listed type and the last accepts any file.
const char* const ImportFilter[][2] = {
    {"All (*.gif;*.jpg;*.jpeg;*.png;*.bmp;*.pcx;*.tga;*.bw;*.cel;*.pic;*.pcd;*.psd;*.pdd;*.tif;*.tiff)",
     "*.gif;*.jpg;*.jpeg;*.png;*.bmp;*.pcx;*.tga;*.bw;*.cel;*.pic;*.tif;*.tiff;*.psd;*.pdd;*.pcd"},
    {"Gif files (*.gif)", "*.gif"},
    {"Bmp files (*.bmp)", "*.bmp"},
    {"Jpeg files (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
    {"Png files (*.png)", "*.png"},
    {"PCX (*.pcx)", "*.pcx"},
    {"TRGA (*.tga)", "*.tga"},
    {"SGI images (*.bw)", "*.bw"},
    {"Autodesk images (*.cel;*.pic)", "*.cel;*.pic"},
    {"Kodak Photo-CD images", "*.pcd"},
    {"Photoshop images", "*.psd;*.pdd"},
    {"TIFF", "*.tif;*.tiff"},
    {"All files", "*"},
};

// The label is returned without a parent and gets one when the caller adds it to a layout.
QLabel* Heading(const char* text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setBold(true);
  font.setUnderline(true);
  label->setFont(font);
  return label;
}

QLabel* Words(const char* text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

QSpinBox* NumberBox(const char* name, int value) {
  auto* box = new QSpinBox;
  box->setObjectName(name);
  // The box accepts any int so whatever is typed is kept, and each use limits it itself: canvas
  // sides through CanvasSideError, plays through a minimum of 1, and delay through a clamp to 0 to
  // 65535.
  box->setRange(INT_MIN, INT_MAX);
  box->setValue(value);
  box->setMaximumWidth(70);
  return box;
}

QRadioButton* Radio(const char* name, const char* text, QButtonGroup* group) {
  auto* button = new QRadioButton(text);
  button->setObjectName(name);
  group->addButton(button);
  return button;
}

// Returns the page widget and hands back its new layout through layout, so the constructor reuses
// one variable for each page in turn.
QWidget* Panel(const char* name, QVBoxLayout*& layout) {
  auto* panel = new QWidget;
  panel->setObjectName(name);
  layout = new QVBoxLayout(panel);
  layout->setContentsMargins(8, 6, 8, 6);
  return panel;
}

// A canvas side: a GIF frame holds 1 to 65535 pixels a side. The error text, or
// empty when the value fits.
QString CanvasSideError(const QSpinBox* box, const char* name) {
  const int value = box->value();
  // Examples: 0 or 70000 give "Width must be a whole number from 1 to 65535.", while 100 gives an
  // empty string.
  if (value < 1 || value > 65535) return QString("%1 must be a whole number from 1 to 65535.").arg(name);
  return QString();
}

int CanvasSide(const QSpinBox* box, const char* name) {
  const QString error = CanvasSideError(box, name);
  // Throws EGifError carrying the same text, so a build with a side out of range stops before any
  // canvas is made.
  if (!error.isEmpty()) throw EGifError(error.toStdString());
  return box->value();
}
}  // namespace

// Files list

TFilesListBox::TFilesListBox(QWidget* parent) : QListWidget(parent) {
  setObjectName("FilesListBox");
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Drags are admitted by FilesListBoxDragOver in the enter, move and drop handlers below;
  // MoveAction is the default, so a drag reorders lines.
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
}

// Moves the current line to the line under point: in A, B, C, D, dragging A onto C gives B, C, A,
// D, and dragging D onto B gives A, D, B, C. A drop below the last line, with no current line, or
// onto the same line changes nothing.
void TFilesListBox::FilesListBoxDragDrop(const QObject* source, QPoint point) {
  if (!FilesListBoxDragOver(source)) return;
  const int from = currentRow();
  const QModelIndex target = indexAt(point);
  if (from < 0 || !target.isValid()) return;
  const int to = target.row();
  if (to == from) return;
  // takeItem detaches the item without deleting it, and insertItem gives it back to the list at
  // the target row.
  QListWidgetItem* item = takeItem(from);
  insertItem(to, item);
  setCurrentRow(to);
}

void TFilesListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (FilesListBoxDragOver(event->source()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TFilesListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (FilesListBoxDragOver(event->source()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TFilesListBox::dropEvent(QDropEvent* event) {
  // The source is checked again inside FilesListBoxDragDrop, so a drag that was refused but still
  // reaches here moves nothing.
  FilesListBoxDragDrop(event->source(), event->position().toPoint());
  // The list moved the line itself; the drag must not remove anything.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// Wizard

const QStringList TNewGIFForm::StandardSizes = {"75x75",   "100x100", "120x90",  "120x120",
                                                "240x90",  "240x120", "240x240", "468x60"};

TNewGIFForm::TNewGIFForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NewGIFForm");
  setWindowTitle("New GIF Wizard");
  ProgramFolder = QCoreApplication::applicationDirPath();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 6);
  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  Image1 = new QLabel;
  Image1->setObjectName("Image1");
  Image1->setFixedWidth(96);
  Image1->setScaledContents(true);
  top->addWidget(Image1);
  Pages = new QStackedWidget;
  Pages->setObjectName("Pages");
  Pages->setAutoFillBackground(true);
  // The pages are white whatever the desktop's colours, so their text is dark on any
  // scheme: a dark scheme's light text would vanish on the white.
  QPalette white = Pages->palette();
  white.setColor(QPalette::Window, Qt::white);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    white.setColor(group, QPalette::WindowText, Qt::black);
    white.setColor(group, QPalette::Text, Qt::black);
    white.setColor(group, QPalette::ButtonText, Qt::black);
    white.setColor(group, QPalette::Base, Qt::white);
    white.setColor(group, QPalette::Button, QColor(0xf0, 0xf0, 0xf0));
  }
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    white.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
  white.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf0, 0xf0, 0xf0));
  white.setColor(QPalette::Disabled, QPalette::Button, QColor(0xf0, 0xf0, 0xf0));
  Pages->setPalette(white);
  top->addWidget(Pages, 1);
  outer->addLayout(top, 1);

  // Page 1: size
  QVBoxLayout* l = nullptr;
  QWidget* p1 = Panel("WizardPanel1", l);
  l->addWidget(Heading("Animation size"));
  l->addWidget(Words("  The first thing to do decide the canvas size for the new animation.  How  would  you  like "
                     "the dimensions  of new animation to be determined?"));
  // Each choice has its own QButtonGroup, so buttons are exclusive only within their own page's
  // group.
  auto* sizeGroup = new QButtonGroup(this);
  SizeRadioButton1 = Radio("SizeRadioButton1", "Use standard size:", sizeGroup);
  SizeComboBox = new QComboBox;
  SizeComboBox->setObjectName("SizeComboBox");
  SizeComboBox->addItems(StandardSizes);
  SizeRadioButton2 = Radio("SizeRadioButton2", "Use custom size:", sizeGroup);
  // Both boxes start at 100 and stay disabled until "Use custom size" is clicked; otherwise
  // showEvent and the size list fill them with the chosen standard size.
  FrameWidthEdit = NumberBox("FrameWidthEdit", 100);
  FrameHeightEdit = NumberBox("FrameHeightEdit", 100);
  auto* sizes = new QGridLayout;
  sizes->setHorizontalSpacing(4);
  sizes->addWidget(SizeRadioButton1, 0, 0);
  sizes->addWidget(SizeComboBox, 0, 1, 1, 4, Qt::AlignLeft);
  sizes->addWidget(SizeRadioButton2, 1, 0, 1, 5);
  auto* custom = new QHBoxLayout;
  custom->setContentsMargins(22, 0, 0, 0);
  custom->addWidget(new QLabel("Width"));
  custom->addWidget(FrameWidthEdit);
  custom->addSpacing(8);
  custom->addWidget(new QLabel("Height"));
  custom->addWidget(FrameHeightEdit);
  custom->addStretch(1);
  sizes->addLayout(custom, 2, 0, 1, 5);
  sizes->setColumnStretch(5, 1);
  sizes->setVerticalSpacing(2);
  l->addLayout(sizes);
  // Keeps each picture at its own size; NextButtonClick and BackButtonClick then skip page 2,
  // where placement has no meaning.
  SizeRadioButton3 = Radio("SizeRadioButton3", "Use original frame size", sizeGroup);
  l->addWidget(SizeRadioButton3);
  l->addStretch(1);
  l->setSpacing(3);
  SizeRadioButton1->setChecked(true);
  FrameWidthEdit->setEnabled(false);
  FrameHeightEdit->setEnabled(false);

  // Page 2: place
  QWidget* p2 = Panel("WizardPanel2", l);
  l->addWidget(Heading("Animation place"));
  l->addWidget(Words("New image might have different dimensions then that of the animation will need to positioned "
                     "within the frame baundaries. Where shoul the wizard must place the image?"));
  auto* placeGroup = new QButtonGroup(this);
  PlaceRadioButton1 = Radio("PlaceRadioButton1", "Top left corner of the frame.", placeGroup);
  PlaceRadioButton2 = Radio("PlaceRadioButton2", "Center in the frame.", placeGroup);
  PlaceRadioButton3 = Radio("PlaceRadioButton3", "Scale frames to fit.", placeGroup);
  for (QRadioButton* b : {PlaceRadioButton1, PlaceRadioButton2, PlaceRadioButton3}) l->addWidget(b);
  PlaceRadioButton1->setChecked(true);
  l->addStretch(1);

  // Page 3: options
  QWidget* p3 = Panel("WizardPanel3", l);
  l->addWidget(Heading("Animation options"));
  l->addWidget(Words("How many times would you like to loop animation?"));
  auto* playGroup = new QButtonGroup(this);
  PlayRadioButton1 = Radio("PlayRadioButton1", "Infinity", playGroup);
  PlayRadioButton2 = Radio("PlayRadioButton2", "Play it", playGroup);
  // Read only when "Play it" is checked; BuildAnimation treats values below 1 as a single play.
  PlayItEdit = NumberBox("PlayItEdit", 1);
  l->addWidget(PlayRadioButton1);
  auto* playRow = new QHBoxLayout;
  playRow->addWidget(PlayRadioButton2);
  playRow->addWidget(PlayItEdit);
  playRow->addWidget(new QLabel("times"));
  playRow->addStretch(1);
  l->addLayout(playRow);
  PlayRadioButton1->setChecked(true);
  l->addWidget(Words("How long would you like each frame to be displayed?"));
  // Starts at 100 hundredths, one second per frame.
  DelayEdit = NumberBox("DelayEdit", 100);
  auto* delayRow = new QHBoxLayout;
  delayRow->addWidget(DelayEdit);
  delayRow->addWidget(new QLabel("1/100th of second"));
  delayRow->addStretch(1);
  l->addLayout(delayRow);
  l->addStretch(1);

  // Page 4: files
  QWidget* p4 = Panel("WizardPanel4", l);
  l->addWidget(Heading("Select files"));
  l->addWidget(Words("Now, choose which image or video files to include in the animation. To arrange them in a "
                     "particular order, drag the file names to the desired position in the list. Double click on "
                     "file names for preview image"));
  auto* filesRow = new QHBoxLayout;
  // The list's item texts are the full paths; BuildAnimation and the double click read the files
  // back from there.
  FilesListBox = new TFilesListBox;
  filesRow->addWidget(FilesListBox, 1);
  auto* fileButtons = new QVBoxLayout;
  auto button = [&](const char* name, const char* text) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    fileButtons->addWidget(b);
    return b;
  };
  AddImageBtn = button("AddImageBtn", "Add image");
  AddImageBtn->setToolTip("Add image");
  DelBtn = button("DelBtn", "   Delete   ");
  ClearBtn = button("ClearBtn", "    Clear    ");
  PreviewBtn = button("PreviewBtn", "  Preview  ");
  fileButtons->addStretch(1);
  filesRow->addLayout(fileButtons);
  l->addLayout(filesRow, 1);

  // Page 5: finish
  QWidget* p5 = Panel("WizardPanel5", l);
  l->addWidget(Heading("Finish"));
  l->addWidget(Words("That's it! Tavrin Reelcraft now collected enough information to put you animation. "));
  l->addWidget(Words("Click the \"Finish\" button to process you animation."));
  l->addStretch(1);

  // Stack indexes 0 to 4 hold pages 1 to 5, which ShowPage relies on when it subtracts one.
  for (QWidget* page : {p1, p2, p3, p4, p5}) Pages->addWidget(page);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 0, 8, 0);
  buttons->addStretch(1);
  BackButton = new QPushButton("<< Back");
  BackButton->setObjectName("BackButton");
  NextButton = new QPushButton("Next >>");
  NextButton->setObjectName("NextButton");
  NextButton->setDefault(true);
  CancelButton = new QPushButton("Cancel");
  CancelButton->setObjectName("CancelButton");
  buttons->addWidget(BackButton);
  buttons->addWidget(NextButton);
  buttons->addWidget(CancelButton);
  outer->addLayout(buttons);

  connect(NextButton, &QPushButton::clicked, this, &TNewGIFForm::NextButtonClick);
  connect(BackButton, &QPushButton::clicked, this, &TNewGIFForm::BackButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // activated fires only when the user picks an entry, not on setCurrentIndex, so showEvent calls
  // SizeComboBoxChange itself after it resets the box.
  connect(SizeComboBox, &QComboBox::activated, this, [this] { SizeComboBoxChange(); });
  auto fixedSize = [this] {
    FrameWidthEdit->setEnabled(false);
    FrameHeightEdit->setEnabled(false);
  };
  // The standard and original sizes lock the width and height boxes; only the custom choice
  // unlocks them.
  connect(SizeRadioButton1, &QRadioButton::clicked, this, fixedSize);
  connect(SizeRadioButton3, &QRadioButton::clicked, this, fixedSize);
  connect(SizeRadioButton2, &QRadioButton::clicked, this, [this] {
    FrameWidthEdit->setEnabled(true);
    FrameHeightEdit->setEnabled(true);
  });
  connect(AddImageBtn, &QPushButton::clicked, this, &TNewGIFForm::AddImageBtnClick);
  connect(DelBtn, &QPushButton::clicked, this, &TNewGIFForm::DelBtnClick);
  connect(ClearBtn, &QPushButton::clicked, this, &TNewGIFForm::ClearBtnClick);
  connect(PreviewBtn, &QPushButton::clicked, this, &TNewGIFForm::PreviewBtnClick);
  connect(FilesListBox, &QListWidget::itemSelectionChanged, this, &TNewGIFForm::FilesListBoxClick);
  connect(FilesListBox, &QListWidget::itemDoubleClicked, this, &TNewGIFForm::FilesListBoxDblClick);

  // The default hook runs a modal dialog for one or more existing files and returns an empty list
  // on cancel, which AddImageBtnClick ignores.
  ChooseFiles = [this] {
    QFileDialog dialog(this, QString(), QString());
    dialog.setObjectName("ImportDialog1");
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(PictureDialogFilters(ImportFilter, int(std::size(ImportFilter))));
    dialog.setSizeGripEnabled(true);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
  };

  setFixedSize(453, 243);
  // Starting on page 1 also disables Back, which NextButtonClick enables again.
  ShowPage(1);
}

TNewGIFForm::~TNewGIFForm() = default;

TPreviewForm& TNewGIFForm::Preview() {
  // Made on first use, parented to the wizard, and reused by both Preview and the double click.
  if (!PreviewForm) PreviewForm = new TPreviewForm(this);
  return *PreviewForm;
}

void TNewGIFForm::showEvent(QShowEvent* event) {
  // The side picture is optional: without a readable file the strip stays empty.
  Image1->clear();
  QFile file(ProgramFolder + "/giflogo.dat");
  // Files of 64 MiB (67,108,864 bytes) or more are not read at all.
  if (file.open(QIODevice::ReadOnly) && file.size() < (64 << 20)) {
    const QByteArray bytes = file.readAll();
    try {
      // The bytes are parsed as a BMP whatever the file's name; any error leaves the strip
      // cleared.
      const TBitmap logo = ReadPicture(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), "bmp");
      Image1->setPixmap(QPixmap::fromImage(BitmapToImage(logo)));
    } catch (const std::exception&) {
    }
  }
  // Each showing restarts the wizard at page 1 with the first standard size selected; the file
  // list and the other choices keep their values.
  ShowPage(1);
  SizeComboBox->setCurrentIndex(0);
  // Sizes the user typed stay; a standard size is shown as its numbers.
  if (!SizeRadioButton2->isChecked()) SizeComboBoxChange();
  // Reset because a previous run may have left Next reading "Finish", or disabled on the file
  // page.
  NextButton->setText("Next >>");
  NextButton->setEnabled(true);
  FilesListBoxClick();
  QDialog::showEvent(event);
}

void TNewGIFForm::ShowPage(int page) {
  page_ = page;
  // Pages run 1 to 5 while the stack counts from 0. Back is disabled only here, for page 1, and
  // leaving page 1 enables it again.
  Pages->setCurrentIndex(page - 1);
  if (page == 1) BackButton->setEnabled(false);
}

void TNewGIFForm::NextButtonClick() {
  switch (page_) {
    case 1:
      // A canvas the file cannot hold is refused here, where it was typed.
      if (SizeRadioButton2->isChecked()) {
        QString error = CanvasSideError(FrameWidthEdit, "Width");
        if (error.isEmpty()) error = CanvasSideError(FrameHeightEdit, "Height");
        if (!error.isEmpty()) {
          ShowErrorNotice(this, error);
          return;
        }
      }
      // With original sizes the placement page is skipped, since placement applies only to a
      // canvas of the chosen size.
      ShowPage(SizeRadioButton3->isChecked() ? 3 : 2);
      BackButton->setEnabled(true);
      break;
    case 2: ShowPage(3); break;
    case 3:
      ShowPage(4);
      // Entering the file page disables Next and Preview when the list is empty, so the finish
      // page is reached only with at least one file.
      UpdateFileButtons();
      break;
    case 4:
      ShowPage(5);
      // Page 5 turns Next into Finish, so the next click builds the document instead of moving on.
      NextButton->setText("Finish");
      break;
    case 5: FinishWizard(); break;
  }
}

void TNewGIFForm::BackButtonClick() {
  switch (page_) {
    case 2: ShowPage(1); break;
    // Mirrors the skip in NextButtonClick, so with original sizes Back returns to page 1.
    case 3: ShowPage(SizeRadioButton3->isChecked() ? 1 : 2); break;
    case 4:
      ShowPage(3);
      // Pages 1 to 3 need no files, so Next is enabled again even if the file page disabled it.
      NextButton->setEnabled(true);
      break;
    case 5:
      ShowPage(4);
      NextButton->setText("Next >>");
      break;
    // Page 1 has no page before it, and Back is already disabled there.
    default: break;
  }
}

void TNewGIFForm::SizeComboBoxChange() {
  const QString text = SizeComboBox->currentText();
  // Example: "240x90" has 'x' at 3, giving width "240" and height "90"; text without an 'x' leaves
  // both boxes as they are.
  const int x = text.indexOf('x');
  if (x < 0) return;
  FrameWidthEdit->setValue(text.left(x).toInt());
  FrameHeightEdit->setValue(text.mid(x + 1, 10).toInt());
}

void TNewGIFForm::UpdateFileButtons() {
  NextButton->setEnabled(FilesListBox->count() > 0);
  // Preview follows Next, since both need at least one file.
  PreviewBtn->setEnabled(NextButton->isEnabled());
}

// Delete needs a current line that is also selected; after a deletion the selection is cleared, so
// Delete stays disabled until a line is picked again.
void TNewGIFForm::FilesListBoxClick() { DelBtn->setEnabled(FilesListBox->currentRow() >= 0 && !FilesListBox->selectedItems().isEmpty()); }

void TNewGIFForm::AddImageBtnClick() {
  if (!ChooseFiles) return;
  const QStringList files = ChooseFiles();
  if (files.isEmpty()) return;
  AddFiles(files);
}

void TNewGIFForm::AddFiles(const QStringList& files) {
  // Paths are appended in the dialog's order after the existing lines, with duplicates kept.
  FilesListBox->addItems(files);
  UpdateFileButtons();
  FilesListBoxClick();
}

void TNewGIFForm::DelBtnClick() {
  const int row = FilesListBox->currentRow();
  if (row < 0 || FilesListBox->selectedItems().isEmpty()) return;
  // takeItem detaches the item from the list, so it must be freed here.
  delete FilesListBox->takeItem(row);
  FilesListBox->clearSelection();
  UpdateFileButtons();
  FilesListBoxClick();
}

void TNewGIFForm::ClearBtnClick() {
  FilesListBox->clear();
  UpdateFileButtons();
  FilesListBoxClick();
}

void TNewGIFForm::BuildAnimation() {
  // The studio's standard conversion settings, as every attached document gets them.
  TEngineSettings settings = EngineDefaults;
  settings.DefaultReduction = ReductionOptimizedWindows;
  settings.DefaultReductionBits = 8;
  // Each build replaces newImage_, which frees the document of any earlier preview or failed
  // finish.
  newImage_ = std::make_unique<TGifDocument>(settings);
  TGifDocument& image = *newImage_;
  image.ConversionReduction = ReductionOptimizedWindows;
  image.BackdropColor = clWindow;

  const bool original = SizeRadioButton3->isChecked();
  for (int i = 0; i < FilesListBox->count(); ++i) {
    // Files are loaded in list order, one frame each; a file that cannot be read throws and leaves
    // the document with only the frames before it.
    const TBitmap picture = LoadPictureFile(FilesListBox->item(i)->text());
    if (original) {
      image.AppendFrame(picture);
      continue;
    }
    // With a standard size the boxes hold the numbers SizeComboBoxChange copied from the list, so
    // the same check covers both size choices.
    const int W = CanvasSide(FrameWidthEdit, "Width"), H = CanvasSide(FrameHeightEdit, "Height");
    const int w = picture.Width(), h = picture.Height();
    // A new canvas is white where the picture does not cover it. The picture replaces
    // what it covers, so its transparent pixels stay transparent on the canvas (the
    // reader has blended partial alpha over the same white already).
    QImage canvas(W, H, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
      QPainter painter(&canvas);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      const QImage source = BitmapToImage(picture);
      // On a 100-pixel canvas, centring puts a 60-pixel picture at 20 and a 160-pixel picture at
      // -30, cropping it equally on both sides. The top-left choice crops a larger picture only on
      // the right and bottom. Scaling stretches the picture to W by H, ignoring its proportions.
      if (PlaceRadioButton3->isChecked())
        painter.drawImage(QRect(0, 0, W, H), source);
      else if (PlaceRadioButton2->isChecked())
        painter.drawImage(QPoint(W / 2 - w / 2, H / 2 - h / 2), source);
      else
        painter.drawImage(QPoint(0, 0), source);
    }
    image.AppendFrame(ImageToBitmap(canvas));
  }

  // With no frames there is nothing to attach loop or delay blocks to, and newImage_ stays an
  // empty document.
  const int count = image.FrameItems().ItemCount();
  if (count == 0) return;
  TGifFrame* first = image.FrameItems().ItemAt(0);
  // "Play it n times" counts every play; the file stores the repeats after the first,
  // and a single play needs no looping block. Counts below one play once.
  const std::optional<uint16_t> loopCount =
      PlayRadioButton1->isChecked() ? std::optional<uint16_t>(0) : LoopCountOfPlays(std::max(PlayItEdit->value(), 1));
  // Infinity gives 0. For a count of plays LoopCountOfPlays decides, and an empty result means no
  // loop block is added.
  if (loopCount) {
    auto loop = std::make_unique<TGifLoopExtension>(first);
    loop->LoopCount = *loopCount;
    // First in the frame's list, before any control block the conversion made.
    first->FrameExtensions().MoveItem(first->FrameExtensions().AppendItem(std::move(loop)), 0);
  }
  // The box is in hundredths of a second, as its label says; outside what the file
  // holds it is brought to the nearest end.
  const int delay = std::clamp(DelayEdit->value(), 0, 65535);
  // Frames of their own sizes, or with see-through pixels, would show the previous
  // picture around or through them: each is cleared to the background before the next.
  bool restoreBackground = original;
  // A single frame with transparency is enough to give every frame background disposal, and
  // original sizes always get it.
  for (int i = 0; i < count; ++i) restoreBackground |= image.FrameItems().ItemAt(i)->HasTransparency();
  for (int i = 0; i < count; ++i) {
    TGifFrame* frame = image.FrameItems().ItemAt(i);
    // A picture with transparent pixels already has the control block that says so.
    TGifGraphicControlExtension* control = frame->ControlExtension();
    if (!control) {
      auto made = std::make_unique<TGifGraphicControlExtension>(frame);
      control = made.get();
      // A new control block is appended, so it follows the loop block that was moved to the front
      // of the first frame.
      frame->FrameExtensions().AppendItem(std::move(made));
    }
    // Every frame gets the same delay; a frame's disposal mode is set only when restoreBackground
    // is true.
    control->SetDelayHundredths(delay);
    if (restoreBackground) control->SetDisposalMode(DisposalBackground);
  }
}

void TNewGIFForm::PreviewBtnClick() {
  try {
    BuildAnimation();
  } catch (const std::exception& error) {
    ShowException(this, error);
    return;
  }
  // The preview gets its own document, made with default settings and filled by Assign, while
  // newImage_ stays with the wizard.
  auto copy = std::make_unique<TGifDocument>(EngineDefaults);
  copy->Assign(newImage_.get());
  Preview().Image1->SetDocument(std::move(copy));
  // The preview runs modally, and the same form is reused for the next call.
  Preview().exec();
}

void TNewGIFForm::FilesListBoxDblClick() {
  QListWidgetItem* item = FilesListBox->currentItem();
  if (!item) return;
  const QString path = item->text();
  try {
    // GIF files open as documents with all their frames, and other pictures as a single bitmap; a
    // reading error is shown and no preview opens.
    if (IsGifFile(path))
      Preview().Image1->SetDocument(LoadGifDocument(path));
    else
      Preview().Image1->SetBitmap(LoadPictureFile(path));
  } catch (const std::exception& error) {
    ShowException(this, error);
    return;
  }
  Preview().exec();
}

void TNewGIFForm::FinishWizard() {
  try {
    BuildAnimation();
  } catch (const std::exception& error) {
    // The wizard stays on its last page so the file can be taken out of the list.
    ShowException(this, error);
    return;
  }
  // Reached only after a successful build, so an accepted wizard has newImage_ built from the list
  // as it stands.
  accept();
}
