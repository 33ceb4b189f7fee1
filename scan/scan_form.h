// The scanning dialog ("Scanning frame"): choose a device, scan a picture on a worker
// thread (the window stays usable and the scan can be cancelled), select a rectangle
// of it with sizing handles, and on OK write that rectangle as a Windows bitmap to
// the hand-over file the main window reads.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QString>

#include "bitmap.h"
#include "sane_scanner.h"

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

  // Where OK writes the selected rectangle ("gif.dat", see ScanHandOverPath).
  void SetHandOverFile(const QString& path) { handOverFile_ = path; }
  QString HandOverFile() const { return handOverFile_; }
  // Values set on the device before each scan; none: its current options.
  void SetScanOptions(const TScanOptions& options) { options_ = options; }
  // The chosen device; empty for the first one found.
  void SetDeviceName(const std::string& name) { deviceName_ = name; }
  const std::string& DeviceName() const { return deviceName_; }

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

protected:
  void closeEvent(QCloseEvent* event) override;

private:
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
  TScanWorker* worker_ = nullptr;
  QImage picture_;
  QString handOverFile_;
  TScanOptions options_;
  std::string deviceName_;
};

// The hand-over file: "gif.dat" in the program's folder when that folder is
// writable, else in the per-user data folder (made when missing).
QString ScanHandOverPath(const QString& programFolder);
// The picture the dialog left in the hand-over file.
TBitmap LoadScannedPicture(const QString& path);
