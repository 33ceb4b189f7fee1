/*
 * Holds the program's small dialogs and its splash window. TLogoDialog gives dialogs a side
 * picture, read from the program folder at each showing, and a body widget that subclasses fill
 * through Body(). The blank-GIF and JPEG dialogs build on it and read their boxes through
 * accessors. The blank-GIF dialog holds closing until the frame count is a whole number of at
 * least 1. The splash window paints its own picture, and ShowPainted waits briefly for it to
 * appear.
 */
#include "small_forms.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "artwork.h"
#include "dialog_layout.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "picture_reader.h"
#include "program_folder.h"
#include "studio_texts.h"

namespace {
// Text read as an integer; anything else counts as 0.
int IntegerOr0(const QLineEdit* edit) {
  bool ok = false;
  // Surrounding spaces are ignored, so " 12 " gives 12, while "12px" or an empty box gives 0.
  int value = edit->text().trimmed().toInt(&ok);
  return ok ? value : 0;
}

QPushButton* AddButtons(QDialog* dialog, QBoxLayout* layout) {
  // The OK and Cancel buttons get these object names.
  return AddOkCancelRow(*dialog, layout, "BitBtn1", "BitBtn2");
}
}  // namespace

TLogoDialog::TLogoDialog(QWidget* parent) : QDialog(parent) {
  auto* layout = new QHBoxLayout(this);
  Image1 = new QLabel;
  Image1->setObjectName("Image1");
  Image1->setFixedSize(96, 200);
  Image1->setScaledContents(true);
  layout->addWidget(Image1, 0, Qt::AlignTop);
  body_ = new QWidget;
  layout->addWidget(body_, 1);
}

void TLogoDialog::showEvent(QShowEvent* event) {
  // The picture is optional: without a readable file the strip stays empty.
  Image1->clear();
  QFile file(ProgramFolder() + "/" + StudioText::SideLogoFile);
  // Files of 64 MiB (67,108,864 bytes) or more are not read.
  if (file.open(QIODevice::ReadOnly) && file.size() < (64 << 20)) {
    QByteArray bytes = file.readAll();
    try {
      TBitmap logo = ReadPicture(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                          size_t(bytes.size())),
                                 "bmp");
      Image1->setPixmap(QPixmap::fromImage(BitmapToImage(logo)));
    } catch (const std::exception&) {
    }
  }
  QDialog::showEvent(event);
}

// Blank animation dialog

TCreateGIFForm::TCreateGIFForm(QWidget* parent) : TLogoDialog(parent) {
  setObjectName("CreateGIFForm");
  setWindowTitle("Create new blank GIF");
  auto* layout = new QVBoxLayout(Body());
  auto addRow = [&](const char* label, const char* name, QLineEdit*& edit) {
    layout->addWidget(new QLabel(label));
    // Every box starts at 1; the two size boxes are then set to 100.
    edit = new QLineEdit("1");
    edit->setObjectName(name);
    layout->addWidget(edit);
  };
  addRow("Number of frames", "FrameCountEdit", FrameCountEdit);
  // The box under "Frame width" is the one named FrameHeightEdit, and the box under "Frame height"
  // is FrameWidthEdit; LabelledWidth and LabelledHeight read them by label.
  addRow("Frame width", "FrameHeightEdit", FrameHeightEdit);
  addRow("Frame height", "FrameWidthEdit", FrameWidthEdit);
  FrameHeightEdit->setText("100");
  FrameWidthEdit->setText("100");
  layout->addStretch(1);
  AddButtons(this, layout);
  resize(374, 243);
  setFixedSize(size());
}

int TCreateGIFForm::LabelledWidth() const { return IntegerOr0(FrameHeightEdit); }
int TCreateGIFForm::LabelledHeight() const { return IntegerOr0(FrameWidthEdit); }
int TCreateGIFForm::FrameCount() const { return IntegerOr0(FrameCountEdit); }

void TCreateGIFForm::done(int result) {
  // Every way of closing asks first, Cancel and the close box included.
  bool ok = false;
  // Only the frame count is checked here; the size boxes go through IntegerOr0, so a bad width
  // reads as 0.
  const int count = FrameCountEdit->text().trimmed().toInt(&ok);
  if (!ok) {
    ShowException(this, std::runtime_error("'" + FrameCountEdit->text().toStdString() +
                                           "' is not a valid integer value"));
    // Returning without the base done keeps the dialog open: "abc" gives a message naming the
    // text, and "0" shows the below-one notice.
    return;
  }
  if (count < 1) {
    ShowErrorNotice(this, StudioText::FramesBelowOne);
    return;
  }
  TLogoDialog::done(result);
}

// JPEG options

TSaveJPEGForm::TSaveJPEGForm(QWidget* parent) : TLogoDialog(parent) {
  setObjectName("SaveJPEGForm");
  setWindowTitle("JPEG option");
  auto* layout = new QVBoxLayout(Body());
  auto* qualityRow = new QHBoxLayout;
  auto* label = new QLabel("Compression quality");
  label->setObjectName("Label1");
  CompQualLabel = new QLabel("50");
  CompQualLabel->setObjectName("CompQualLabel");
  qualityRow->addWidget(label);
  qualityRow->addStretch(1);
  qualityRow->addWidget(CompQualLabel);
  layout->addLayout(qualityRow);
  CompressQual = new QSlider(Qt::Horizontal);
  CompressQual->setObjectName("CompressQual");
  CompressQual->setRange(0, 100);
  CompressQual->setValue(50);
  CompressQual->setTickPosition(QSlider::TicksBelow);
  CompressQual->setTickInterval(10);
  layout->addWidget(CompressQual);
  Grayscale = new QCheckBox("Grayscale");
  Grayscale->setObjectName("Grayscale");
  Smoothing = new QCheckBox("Smoothing");
  Smoothing->setObjectName("Smoothing");
  layout->addWidget(Grayscale);
  layout->addWidget(Smoothing);
  layout->addStretch(1);
  AddButtons(this, layout);
  connect(CompressQual, &QSlider::valueChanged, this,
          [this](int value) { CompQualLabel->setText(QString::number(value)); });
  resize(360, 230);
}

TJpegOptions TSaveJPEGForm::Options() const {
  TJpegOptions options;
  // Quality is the slider's value as it stands, 0 to 100.
  options.Quality = CompressQual->value();
  options.Grayscale = Grayscale->isChecked();
  options.Smoothing = Smoothing->isChecked();
  return options;
}

// About

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutForm");
  setWindowTitle(StudioText::AboutTitle);
  auto* layout = new QVBoxLayout(this);
  auto* picture = new QLabel;
  picture->setObjectName("ProgramIcon");
  picture->setPixmap(QPixmap::fromImage(AboutPicture()));
  layout->addWidget(picture, 0, Qt::AlignHCenter);
  auto* line = new QLabel(StudioText::AboutLine);
  line->setObjectName("ProductName");
  QFont font = line->font();
  font.setBold(true);
  line->setFont(font);
  layout->addWidget(line, 0, Qt::AlignHCenter);
  layout->addWidget(new QLabel("Makes, plays and trims animated GIF pictures."), 0, Qt::AlignHCenter);
  auto* ok = new QPushButton("OK");
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Splash

QPixmap TLoadingForm::SplashPicture() {
  QPixmap picture(303, 205);
  QPainter painter(&picture);
  QLinearGradient sky(0, 0, 0, 205);
  sky.setColorAt(0, QColor(32, 56, 112));
  sky.setColorAt(1, QColor(120, 170, 220));
  painter.fillRect(picture.rect(), sky);
  // A strip of film frames.
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 5; ++i) {
    // Five frames at hues 0, 60, 120, 180 and 240, stepping 56 pixels from x = 18, so the last
    // ends at 286, inside the 303-pixel width.
    painter.setBrush(QColor::fromHsv(i * 60, 140, 240));
    painter.drawRoundedRect(18 + i * 56, 120, 44, 34, 4, 4);
  }
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPointSize(20);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(0, 30, 303, 50), Qt::AlignCenter, StudioText::AppTitle);
  font.setPointSize(9);
  font.setBold(false);
  painter.setFont(font);
  painter.drawText(QRect(0, 170, 303, 24), Qt::AlignCenter, "Loading...");
  return picture;
}

TLoadingForm::TLoadingForm() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("LoadingForm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* picture = new QLabel;
  picture->setPixmap(SplashPicture());
  layout->addWidget(picture);
  // Fixed to the size the picture is painted at.
  setFixedSize(303, 205);
  // Centred on the primary screen; with no screen, the window stays where it was made.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TLoadingForm::ShowPainted() {
  show();
  // The window system puts the window up a round or two of events later, and the
  // widget paints as it does; should that never come, the start goes on without it.
  constexpr int LongestWait = 200;  // milliseconds
  // WaitForMoreEvents blocks until some event arrives; the single-shot timer is that event at the
  // limit, so the loop wakes to see the deadline even if nothing else comes.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(LongestWait);
  const QDeadlineTimer deadline(LongestWait);
  // Stops as soon as the window is exposed, or when it has no native window.
  while (windowHandle() && !windowHandle()->isExposed() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}
