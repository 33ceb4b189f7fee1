// The scanning dialog ("Scanning frame"): choose a device, scan a picture on a worker
// thread (the window stays usable and the scan can be cancelled), select a rectangle
// of it with sizing handles, and on OK write that rectangle as a Windows bitmap to
// the hand-over file the main window reads.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include "bitmap.h"
#include "sane_scanner.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TScanWorker;
class TSelectShape;
class TSelectionHandles;

class TScanForm : public QDialog {
  Q_OBJECT
public:
  explicit TScanForm(QWidget* parent = nullptr);
  ~TScanForm() override;

  // Where OK writes the selected rectangle ("gif.dat" in a TScanHandOver's folder).
  void SetHandOverFile(const QString& path) { handOverFile_ = path; }
  QString HandOverFile() const { return handOverFile_; }
  // Values set on the device before each scan, after the mode and resolution chosen
  // in the dialog (so these win).
  void SetScanOptions(const TScanOptions& options) { options_ = options; }
  // The chosen device; empty for the first one found.
  void SetDeviceName(const std::string& name);
  const std::string& DeviceName() const { return deviceName_; }

  // The mode and resolution boxes, filled from the device when the dialog is first
  // shown, after a device is chosen and before a scan when not yet done.
  QComboBox* ModeBox() const { return modeBox_; }
  QComboBox* ResolutionBox() const { return resolutionBox_; }
  bool SettingsRead() const { return settingsRead_; }
  // The mode and resolution the boxes hold, as device options.
  TScanOptions ChosenOptions() const;

  bool HasPicture() const { return !picture_.isNull(); }
  const QImage& Picture() const { return picture_; }
  // The selection in picture pixels.
  QRect Selection() const;
  void SetSelection(const QRect& bounds);
  bool Scanning() const;

  // The handlers of the dialog's buttons.
  void SetScanButtonClick();
  void ScanButtonClick();
  void SetFrameButtonClick();

  void reject() override;

signals:
  // A scan ended, with a picture or without (failed, cancelled, nothing sent).
  void ScanEnded();
  // The device list was shown (or its failure reported).
  void DevicesListed();
  // The mode and resolution boxes were filled from the device (or left empty).
  void SettingsListed();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void ReadSettings();
  void ShowSettings(const TScanSettings& settings, const TScanOptions& choice);
  void ShowPicture(const TBitmap& picture);
  void ClearPicture();
  void ReportFailure(const char* text);

  QScrollArea* scrollBox_ = nullptr;
  QLabel* prevImage_ = nullptr;
  TSelectShape* selectShape_ = nullptr;
  TSelectionHandles* stchHandle_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* selectButton_ = nullptr;
  QPushButton* scanButton_ = nullptr;
  QComboBox* modeBox_ = nullptr;
  QComboBox* resolutionBox_ = nullptr;
  bool settingsRead_ = false;
  bool readingSettings_ = false;
  TScanWorker* worker_ = nullptr;
  QImage picture_;
  QString handOverFile_;
  TScanOptions options_;
  std::string deviceName_;
};

// A private place for the hand-over file: a new folder that only this user can enter
// (mode 700), in the user's runtime folder or else the temporary folder. The folder
// and whatever is in it go with this object, once the frame has the picture.
class TScanHandOver {
public:
  TScanHandOver();
  bool IsValid() const { return folder_.isValid(); }
  QString Folder() const { return folder_.path(); }
  QString FilePath() const;

private:
  QTemporaryDir folder_;
};

// Writes the picture as a Windows bitmap into a new file at path: an earlier file or
// link of that name is removed, never written through.
void WriteHandOverFile(const TBitmap& picture, const QString& path);
// The picture the dialog left in the hand-over file.
TBitmap LoadScannedPicture(const QString& path);
