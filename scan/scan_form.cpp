#include "scan_form.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <memory>

#include "bmp_writer.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "picture_reader.h"
#include "picture_support.h"
#include "scan_texts.h"
#include "scan_worker.h"
#include "selection_handles.h"

namespace {
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

TScanForm::TScanForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ScanForm");
  setWindowTitle(ScanText::Caption);
  resize(465, 345);

  scrollBox_ = new QScrollArea(this);
  scrollBox_->setObjectName("ScrollBox1");
  // 273 pixels high at the start size; it takes what the window gains.
  scrollBox_->setMinimumHeight(100);
  scrollBox_->setBackgroundRole(QPalette::Base);
  scrollBox_->setFrameShape(QFrame::NoFrame);
  prevImage_ = new QLabel;
  prevImage_->setObjectName("PrevImage");
  prevImage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  prevImage_->resize(0, 0);
  scrollBox_->setWidget(prevImage_);
  selectShape_ = new TSelectShape(prevImage_);
  stchHandle_ = new TSelectionHandles(prevImage_);

  progress_ = new QProgressBar(this);
  progress_->setObjectName("ScanProgress");
  progress_->setRange(0, 100);
  progress_->hide();

  selectButton_ = new QPushButton(ScanText::SelectScaner, this);
  selectButton_->setObjectName("SelectScanerButton");
  scanButton_ = new QPushButton(ScanText::Scan, this);
  scanButton_->setObjectName("ScanButton");
  auto* okButton = new QPushButton(ScanText::Ok, this);
  okButton->setObjectName("OKButton");
  auto* cancelButton = new QPushButton(ScanText::Cancel, this);
  cancelButton->setObjectName("CancelButton");
  okButton->setAutoDefault(false);
  scanButton_->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(selectButton_);
  buttons->addWidget(scanButton_);
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  layout->addWidget(scrollBox_, 1);
  layout->addWidget(progress_);
  layout->addLayout(buttons);

  worker_ = new TScanWorker(this);
  connect(worker_, &TScanWorker::Progress, progress_, &QProgressBar::setValue);
  connect(selectButton_, &QPushButton::clicked, this, [this] { SetScanButtonClick(); });
  connect(scanButton_, &QPushButton::clicked, this, [this] { ScanButtonClick(); });
  connect(okButton, &QPushButton::clicked, this, [this] { SetFrameButtonClick(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TScanForm::~TScanForm() {
  worker_->Cancel();
  worker_->Wait();
}

bool TScanForm::Scanning() const { return worker_->Busy(); }

QRect TScanForm::Selection() const { return selectShape_->isHidden() ? QRect() : selectShape_->geometry(); }

void TScanForm::SetSelection(const QRect& bounds) {
  if (!HasPicture()) return;
  selectShape_->setGeometry(bounds.intersected(QRect(QPoint(0, 0), picture_.size())));
  stchHandle_->update();
}

void TScanForm::SetScanButtonClick() {
  if (worker_->Busy()) return;
  auto list = std::make_shared<TDeviceList>();
  worker_->Start([list](const std::atomic<bool>&, const std::function<void(int)>&) { *list = ListScanDevices(); },
                 [this, list] {
                   if (list->Error) {
                     ReportFailure(list->Error);
                   } else {
                     QStringList titles;
                     int current = 0;
                     for (const TScanDevice& device : list->Devices) {
                       if (device.Name == deviceName_) current = int(titles.size());
                       titles << QString::fromStdString(device.Title());
                     }
                     bool ok = false;
                     const QString chosen =
                         QInputDialog::getItem(this, ScanText::SelectScaner, tr("Sources:"), titles, current, false, &ok);
                     const int index = int(titles.indexOf(chosen));
                     if (ok && index >= 0) deviceName_ = list->Devices[size_t(index)].Name;
                   }
                   emit DevicesListed();
                 });
}

void TScanForm::ScanButtonClick() {
  if (worker_->Busy()) return;
  stchHandle_->DetachAll();
  ClearPicture();
  progress_->setValue(0);
  progress_->show();
  auto result = std::make_shared<TScanResult>();
  const std::string device = deviceName_;
  const TScanOptions options = options_;
  worker_->Start(
      [result, device, options](const std::atomic<bool>& cancel, const std::function<void(int)>& progress) {
        *result = ScanPicture(device, options, cancel, progress);
      },
      [this, result] {
        progress_->hide();
        if (result->Error) ReportFailure(result->Error);
        if (!result->Picture.Empty()) ShowPicture(result->Picture);
        emit ScanEnded();
      });
}

void TScanForm::ShowPicture(const TBitmap& picture) {
  picture_ = BitmapToImage(picture).convertToFormat(QImage::Format_RGB888);
  prevImage_->setPixmap(QPixmap::fromImage(picture_));
  prevImage_->resize(picture_.size());
  selectShape_->setGeometry(QRect(QPoint(0, 0), picture_.size()));
  selectShape_->show();
  stchHandle_->AttachControl(selectShape_);
}

void TScanForm::ClearPicture() {
  picture_ = QImage();
  prevImage_->clear();
  prevImage_->resize(0, 0);
  selectShape_->hide();
}

void TScanForm::ReportFailure(const char* text) {
  QMessageBox box(QMessageBox::Warning, ScanText::ErrorTitle, text, QMessageBox::Ok, this);
  box.exec();
}

void TScanForm::SetFrameButtonClick() {
  if (!HasPicture()) {
    reject();
    return;
  }
  // The selection is in the picture's own pixels: scrolling moves both alike.
  const QRect selection = Selection().intersected(QRect(QPoint(0, 0), picture_.size()));
  try {
    if (selection.isEmpty()) throw std::runtime_error("Image is empty");
    WriteBmpFile(ImageToBitmap(picture_.copy(selection)), NativePath(handOverFile_));
  } catch (const std::exception& error) {
    ShowException(this, error);
    return;
  }
  accept();
}

void TScanForm::reject() {
  // A running scan stops first; its device is released before the dialog goes.
  worker_->Cancel();
  worker_->Wait();
  QDialog::reject();
}

void TScanForm::closeEvent(QCloseEvent* event) {
  worker_->Cancel();
  worker_->Wait();
  QDialog::closeEvent(event);
}

QString ScanHandOverPath(const QString& programFolder) {
  // Writable means a file can be made there, not what the permission bits claim.
  QTemporaryFile probe(QDir(programFolder).filePath("gif.dat.XXXXXX"));
  if (!programFolder.isEmpty() && probe.open()) return QDir(programFolder).filePath(ScanText::HandOverFile);
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(data);
  return QDir(data).filePath(ScanText::HandOverFile);
}

TBitmap LoadScannedPicture(const QString& path) {
  return ReadPicture(ReadWholeFile(NativePath(path), TPictureLimits{}), "bmp");
}
