/*
 * Runs the scanning dialog and writes the hand-over file the main window reads. Each device call
 * goes to the worker as a job plus a done callback. The job fills a shared_ptr result on the
 * worker thread, and done reads it into the widgets on the dialog's thread, after the thread is
 * joined. Settings are read once per device: on first show, after a device is chosen, or ahead of
 * a scan; SetDeviceName clears settingsRead_. While that short read runs, list and scan clicks
 * wait for it; any other running job makes them do nothing. OK copies the selected pixels through
 * WriteHandOverFile.
 */
#include "scan_form.h"

#include <QCloseEvent>
#include <QComboBox>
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
#include <QVBoxLayout>
#include <memory>

#include "bmp_writer.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "picture_errors.h"
#include "picture_reader.h"
#include "picture_support.h"
#include "scan_texts.h"
#include "scan_worker.h"
#include "selection_handles.h"

namespace {
// Converts a Qt path to the local 8-bit file-name encoding that ReadWholeFile is given.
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
  // The picture is shown at its own size in a label inside the scroll area, and the shape and
  // handles are children of that label, so their coordinates are picture pixels.
  prevImage_ = new QLabel;
  prevImage_->setObjectName("PrevImage");
  prevImage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  prevImage_->resize(0, 0);
  scrollBox_->setWidget(prevImage_);
  // The handles are made after the shape, so they stack above it; AttachControl raises them again.
  selectShape_ = new TSelectShape(prevImage_);
  stchHandle_ = new TSelectionHandles(prevImage_);

  progress_ = new QProgressBar(this);
  progress_->setObjectName("ScanProgress");
  progress_->setRange(0, 100);
  // Shown only while a scan runs; ScanButtonClick resets it to 0 first.
  progress_->hide();

  selectButton_ = new QPushButton(ScanText::SelectScaner, this);
  selectButton_->setObjectName("SelectScanerButton");
  scanButton_ = new QPushButton(ScanText::Scan, this);
  scanButton_->setObjectName("ScanButton");
  auto* okButton = new QPushButton(ScanText::Ok, this);
  okButton->setObjectName("OKButton");
  auto* cancelButton = new QPushButton(ScanText::Cancel, this);
  cancelButton->setObjectName("CancelButton");
  // Enter starts a scan, not OK.
  okButton->setAutoDefault(false);
  scanButton_->setDefault(true);

  modeBox_ = new QComboBox(this);
  modeBox_->setObjectName("ModeBox");
  // Both boxes stay disabled until ShowSettings has offers to put in them.
  modeBox_->setEnabled(false);
  resolutionBox_ = new QComboBox(this);
  resolutionBox_->setObjectName("ResolutionBox");
  resolutionBox_->setEnabled(false);
  auto* settings = new QHBoxLayout;
  settings->addWidget(new QLabel(ScanText::ModeLabel, this));
  settings->addWidget(modeBox_);
  settings->addSpacing(12);
  settings->addWidget(new QLabel(ScanText::ResolutionLabel, this));
  settings->addWidget(resolutionBox_);
  settings->addStretch();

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
  layout->addLayout(settings);
  layout->addLayout(buttons);

  // The worker is the dialog's child; Progress comes through queued calls, so the bar is always
  // updated on this thread.
  worker_ = new TScanWorker(this);
  connect(worker_, &TScanWorker::Progress, progress_, &QProgressBar::setValue);
  connect(selectButton_, &QPushButton::clicked, this, [this] { SetScanButtonClick(); });
  connect(scanButton_, &QPushButton::clicked, this, [this] { ScanButtonClick(); });
  connect(okButton, &QPushButton::clicked, this, [this] { SetFrameButtonClick(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TScanForm::~TScanForm() {
  // A job still running is cancelled and joined while the widgets its done touches still exist;
  // Wait runs that done now.
  worker_->Cancel();
  worker_->Wait();
}

bool TScanForm::Scanning() const { return worker_->Busy(); }

// With no picture the shape is hidden, which gives a null rectangle that OK treats as an empty
// selection.
QRect TScanForm::Selection() const { return selectShape_->isHidden() ? QRect() : selectShape_->geometry(); }

void TScanForm::SetSelection(const QRect& bounds) {
  if (!HasPicture()) return;
  // Clipped to the picture: bounds (-10,-10,50,50) on a 40x30 picture become (0,0,40,30).
  selectShape_->setGeometry(bounds.intersected(QRect(QPoint(0, 0), picture_.size())));
  stchHandle_->update();
}

void TScanForm::SetDeviceName(const std::string& name) {
  if (name == deviceName_) return;
  deviceName_ = name;
  settingsRead_ = false;  // another device offers other settings
}

void TScanForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Settings are read on the first show and after a device change, not on every show.
  if (!settingsRead_) ReadSettings();
}

void TScanForm::ReadSettings() {
  // When another job runs, settingsRead_ stays false, so the next scan reads the settings first.
  if (worker_->Busy()) return;
  readingSettings_ = true;
  auto settings = std::make_shared<TScanSettings>();
  // Copied, so the job uses the device chosen now even if deviceName_ changes meanwhile.
  const std::string device = deviceName_;
  worker_->Start([settings, device](const std::atomic<bool>&, const std::function<void(int)>&) {
    *settings = ReadScanSettings(device);
  }, [this, settings] {
    readingSettings_ = false;
    ShowSettings(*settings, DefaultScanChoice(*settings));
  });
}

void TScanForm::ShowSettings(const TScanSettings& settings, const TScanOptions& choice) {
  // Without a device (none found, or it failed) the boxes stay empty and the next scan
  // asks again; the scan reports what went wrong.
  settingsRead_ = settings.Error == nullptr;
  // The device's current mode is kept unless the choice names one; a resolution is set only when
  // the choice names it.
  std::string mode = settings.Mode;
  std::string resolution;
  for (const auto& [name, value] : choice) {
    if (name == "mode") mode = value;
    if (name == "resolution") resolution = value;
  }
  modeBox_->clear();
  for (const std::string& offered : settings.Modes) modeBox_->addItem(QString::fromStdString(offered));
  // findText gives -1 for a mode the device doesn't list, leaving no mode current, and
  // ChosenOptions then sends none.
  modeBox_->setCurrentIndex(modeBox_->findText(QString::fromStdString(mode)));
  modeBox_->setEnabled(modeBox_->count() > 0);
  resolutionBox_->clear();
  for (int dpi : settings.Resolutions) resolutionBox_->addItem(QString(ScanText::DotsPerInch).arg(dpi), dpi);
  // Items carry their dpi as data, so the choice is matched by number: "150" selects the item
  // holding 150.
  if (!resolution.empty()) resolutionBox_->setCurrentIndex(resolutionBox_->findData(std::stoi(resolution)));
  resolutionBox_->setEnabled(resolutionBox_->count() > 0);
  emit SettingsListed();
}

// Only a box with a current item adds an option; the resolution goes back as digits, e.g. "300"
// for the item "300 dpi".
TScanOptions TScanForm::ChosenOptions() const {
  TScanOptions chosen;
  if (modeBox_->currentIndex() >= 0) chosen.emplace_back("mode", modeBox_->currentText().toStdString());
  if (resolutionBox_->currentIndex() >= 0)
    chosen.emplace_back("resolution", std::to_string(resolutionBox_->currentData().toInt()));
  return chosen;
}

void TScanForm::SetScanButtonClick() {
  if (worker_->Busy()) {
    // Only the quick settings read is waited for; during a scan or another listing the click does
    // nothing.
    if (!readingSettings_) return;
    // Wait runs the settings' done now, so the boxes are filled before the list is built.
    worker_->Wait();
  }
  auto list = std::make_shared<TDeviceList>();
  worker_->Start([list](const std::atomic<bool>&, const std::function<void(int)>&) { *list = ListScanDevices(); },
                 [this, list] {
                   if (list->Error) {
                     ReportFailure(list->Error);
                   } else if (list->Devices.empty()) {
                     ReportFailure(ScanText::NoScanner);
                   } else {
                     QStringList titles;
                     int current = 0;
                     for (const TScanDevice& device : list->Devices) {
                       // The current device is preselected; with an empty name, or one no longer
                       // listed, the first entry is.
                       if (device.Name == deviceName_) current = int(titles.size());
                       titles << QString::fromStdString(device.Title());
                     }
                     bool ok = false;
                     const QString chosen =
                         QInputDialog::getItem(this, ScanText::SelectScaner, tr("Sources:"), titles, current, false, &ok);
                     // Mapped back by title, which includes the device's Name.
                     const int index = int(titles.indexOf(chosen));
                     // A cancelled choice leaves the device as it was.
                     if (ok && index >= 0) SetDeviceName(list->Devices[size_t(index)].Name);
                   }
                   emit DevicesListed();
                   // A new device's settings are read at once if the dialog is showing; otherwise
                   // showEvent reads them.
                   if (!settingsRead_ && isVisible()) ReadSettings();
                 });
}

void TScanForm::ScanButtonClick() {
  if (worker_->Busy()) {
    // Reading the device's settings is quick: the scan waits for it.
    if (!readingSettings_) return;
    worker_->Wait();
  }
  // The handles let go of the shape before it is hidden with the old picture.
  stchHandle_->DetachAll();
  ClearPicture();
  progress_->setValue(0);
  progress_->show();
  auto result = std::make_shared<TScanResult>();
  // Settings not read yet are read first, and the scan takes their defaults.
  const bool readFirst = !settingsRead_;
  auto settings = std::make_shared<TScanSettings>();
  auto choice = std::make_shared<TScanOptions>();
  const std::string device = deviceName_;
  // With settings unread the boxes hold nothing to send; the job puts the device defaults in front
  // instead, and options_ come after the box values either way.
  TScanOptions options = readFirst ? TScanOptions{} : ChosenOptions();
  options.insert(options.end(), options_.begin(), options_.end());
  worker_->Start(
      [result, device, options, readFirst, settings, choice](const std::atomic<bool>& cancel,
                                                               const std::function<void(int)>& progress) {
        // Defaults go to the front so options_ keep the last place.
        TScanOptions all = options;
        if (readFirst) {
          *settings = ReadScanSettings(device);
          if (!settings->Error) {
            *choice = DefaultScanChoice(*settings);
            all.insert(all.begin(), choice->begin(), choice->end());
          }
        }
        *result = ScanPicture(device, all, cancel, progress);
      },
      [this, result, readFirst, settings, choice] {
        progress_->hide();
        if (readFirst && !settings->Error) ShowSettings(*settings, *choice);
        // A failure is reported and any picture still shown; a cancelled scan brings neither and
        // leaves the preview cleared.
        if (result->Error) ReportFailure(result->Error);
        if (!result->Picture.Empty()) ShowPicture(result->Picture);
        emit ScanEnded();
      });
}

void TScanForm::ShowPicture(const TBitmap& picture) {
  // Kept as 24-bit RGB; the selection starts as the whole picture with the handles around it.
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
  // Modal, on the dialog's thread, where every done callback runs.
  QMessageBox box(QMessageBox::Warning, ScanText::ErrorTitle, text, QMessageBox::Ok, this);
  box.exec();
}

void TScanForm::SetFrameButtonClick() {
  // OK without a picture closes the dialog the way Cancel does and writes nothing.
  if (!HasPicture()) {
    reject();
    return;
  }
  // The selection is in the picture's own pixels: scrolling moves both alike.
  const QRect selection = Selection().intersected(QRect(QPoint(0, 0), picture_.size()));
  try {
    // A selection empty after clipping writes no file; the error is shown and the dialog stays
    // open.
    if (selection.isEmpty()) throw std::runtime_error("Image is empty");
    WriteHandOverFile(ImageToBitmap(picture_.copy(selection)), handOverFile_);
  } catch (const std::exception& error) {
    ShowException(this, error);
    return;
  }
  // Accepted only after the file is written.
  accept();
}

void TScanForm::reject() {
  // A running scan stops first; its device is released before the dialog goes.
  worker_->Cancel();
  worker_->Wait();
  QDialog::reject();
}

void TScanForm::closeEvent(QCloseEvent* event) {
  // Closing the window stops a scan the same way as Cancel.
  worker_->Cancel();
  worker_->Wait();
  QDialog::closeEvent(event);
}

namespace {
// The user's runtime folder when the session has one (private, in memory, emptied at
// log-out), else the temporary folder.
QString HandOverParent() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // The runtime folder is taken only if it exists as a folder and can be written to.
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable()) return runtime;
  return QDir::tempPath();
}
}  // namespace

// QTemporaryDir makes its folder with mkdtemp: new, and mode 700.
TScanHandOver::TScanHandOver() : folder_(QDir(HandOverParent()).filePath(ScanText::HandOverFolder)) {}

QString TScanHandOver::FilePath() const { return QDir(folder_.path()).filePath(ScanText::HandOverFile); }

void WriteHandOverFile(const TBitmap& picture, const QString& path) {
  // Encoded first, so an exception from encoding leaves any earlier file at path alone.
  const std::vector<uint8_t> bytes = EncodeBmp(picture);
  // Removing a link removes the link, not what it points to; the new file is then made
  // exclusively (O_CREAT | O_EXCL), which fails rather than follow a link put there since.
  QFile::remove(path);
  QFile file(path);
  // Owner read and write only; NewOnly fails if anything is at path by now.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    throw EPictureError(PictureText::CannotWrite, path.toStdString());
  if (file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()) ||
      !file.flush()) {
    // After a short write or failed flush, the partial file is removed.
    file.close();
    QFile::remove(path);
    throw EPictureError(PictureText::CannotWrite, path.toStdString());
  }
}

TBitmap LoadScannedPicture(const QString& path) {
  // Read with default size limits and always decoded as BMP, whatever the extension.
  return ReadPicture(ReadWholeFile(NativePath(path), TPictureLimits{}), "bmp");
}
