/*
 * Builds and fills the GIF Properties dialog. The General tab shows the encoded size, the global
 * colour count, the compression and editable logical screen width and height. The Download time
 * tab shows one label per line speed. SetDocuments must come before exec; exec fills every label
 * through FormShow and shows the dialog only if that filling did not throw. Size, download times,
 * colours and compression come from the display copy, while the screen size boxes start from the
 * document's header.
 */
#include "gif_info_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "studio_dialog_parts.h"
#include "gif_size_estimate.h"
#include "message_boxes.h"

namespace {
// One row of the download table: the object name of its label, the text before the time, and the
// line's rate.
struct TLineSpeed {
  const char* Name;
  const char* Prefix;
  double KilobytesPerSecond;  // bits per second / 8, a kilobyte of 1000 bytes
};
// Rates are the line's kilobits per second divided by 8: 14.4 gives 1.8 and 56 gives 7.
constexpr std::array<TLineSpeed, 6> LineSpeeds{{
    {"Label14", "14,4K - ", 1.8},
    {"Label28", "28,8K - ", 3.6},
    {"Label33", "33,6K - ", 4.2},
    {"Label56", "56K - ", 7},
    {"Label64", "64K - ", 8},
    {"Label128", "128K - ", 16},
}};

// The label is made without text; FormShow fills it.
QLabel* Named(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}
}  // namespace

double DownloadSeconds(int64_t bytes, double kilobytesPerSecond) {
  // For example, 36,000 bytes at 1.8 gives 36 / 1.8 = 20 seconds.
  return double(bytes) / 1000.0 / kilobytesPerSecond;
}

TGifInfoForm::TGifInfoForm(QWidget* parent) : QDialog(parent) {
  setObjectName("GIFInfoForm");
  setWindowTitle("GIF Properties");
  auto* layout = new QVBoxLayout(this);
  auto* pages = new QTabWidget(this);
  pages->setObjectName("PageControl1");
  layout->addWidget(pages);

  auto* general = new QWidget(pages);
  general->setObjectName("TabSheet1");
  pages->addTab(general, "General");
  auto* generalLayout = new QVBoxLayout(general);
  generalLayout->addWidget(DialogHeading("General GIF Information", general));
  SizeLabel = Named("SizeLabel", general);
  GlobalPal = Named("GlobalPal", general);
  CompressLabel = Named("CompressLabel", general);
  for (QLabel* label : {SizeLabel, GlobalPal, CompressLabel}) generalLayout->addWidget(label);
  auto* form = new QFormLayout;
  auto makeSpin = [general](const char* name) {
    auto* spin = new QSpinBox(general);
    spin->setObjectName(QString::fromLatin1(name));
    // The logical screen is two 16-bit fields: what they hold is the only limit.
    spin->setRange(0, 65535);
    return spin;
  };
  HeightEdit = makeSpin("HeightEdit");
  WidthEdit = makeSpin("WidthEdit");
  auto* heightLabel = new QLabel("Global height", general);
  heightLabel->setObjectName("Label2");
  auto* widthLabel = new QLabel("Global width", general);
  widthLabel->setObjectName("Label1");
  form->addRow(heightLabel, HeightEdit);
  form->addRow(widthLabel, WidthEdit);
  generalLayout->addLayout(form);
  generalLayout->addStretch(1);

  auto* download = new QWidget(pages);
  download->setObjectName("TabSheet2");
  pages->addTab(download, "Download time");
  auto* downloadLayout = new QVBoxLayout(download);
  downloadLayout->addWidget(DialogHeading("Download time", download));
  // DownloadLabels has six slots, one per entry of LineSpeeds, with the same index.
  for (size_t i = 0; i < LineSpeeds.size(); ++i) {
    DownloadLabels[i] = Named(LineSpeeds[i].Name, download);
    DownloadLabels[i]->setMinimumWidth(220);
    downloadLayout->addWidget(DownloadLabels[i]);
  }
  downloadLayout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("BitBtn1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("Button1");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  FixDialogSize(*this);

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Neither pointer is owned; both are kept until the next call.
void TGifInfoForm::SetDocuments(TGifDocument* document, TGifDocument* displayCopy) {
  document_ = document;
  displayCopy_ = displayCopy;
}

void TGifInfoForm::FormShow() {
  // Without both documents the labels keep whatever they showed before.
  if (!document_ || !displayCopy_) return;
  // EncodedSize may throw; exec catches that and shows nothing.
  const int64_t size = EncodedSize(*displayCopy_);
  SizeLabel->setText(QString("Size: %1").arg(size));
  const QLocale locale;
  // Each time has two decimals in the user's locale: 72,000 bytes at 7 kB/s gives 10.29.
  for (size_t i = 0; i < LineSpeeds.size(); ++i)
    DownloadLabels[i]->setText(QString::fromLatin1(LineSpeeds[i].Prefix) +
                               locale.toString(DownloadSeconds(size, LineSpeeds[i].KilobytesPerSecond), 'f', 2) +
                               "secs");
  GlobalPal->setText(QString("Global colors: %1").arg(displayCopy_->ScreenColorMap().ColorCount()));
  // Any compression other than LZW is shown as RLE.
  CompressLabel->setText(displayCopy_->ImageCompression != CompressLZW ? "Compression: RLE" : "Compression: LZW");
  WidthEdit->setValue(document_->ScreenHeader().ScreenWidth());
  HeightEdit->setValue(document_->ScreenHeader().ScreenHeight());
}

int TGifInfoForm::exec() {
  try {
    FormShow();
  } catch (const std::exception& error) {
    // Nothing to show for an animation that cannot be written.
    ShowException(parentWidget() ? parentWidget() : this, error);
    // Rejected without showing, so the caller stores no screen size.
    return Rejected;
  }
  CentreOnOwner(*this);
  return QDialog::exec();
}
