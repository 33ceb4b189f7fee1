// The small dialogs of the studio: the splash window, the about box, the blank
// animation dialog and the JPEG options dialog. The last two share a side picture
// read from "giflogo.dat" beside the program each time they are shown.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "picture_write_options.h"

// A dialog with the 96 x 200 picture strip on its left.
class TLogoDialog : public QDialog {
  Q_OBJECT
public:
  explicit TLogoDialog(QWidget* parent);
  QLabel* Image1 = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  // Where the dialog's own controls go, right of the picture.
  QWidget* Body() const { return body_; }

private:
  QWidget* body_ = nullptr;
};

// "Create new blank GIF": a number of frames and a frame size.
class TCreateGIFForm : public TLogoDialog {
  Q_OBJECT
public:
  explicit TCreateGIFForm(QWidget* parent);

  // The box beside "Frame width" is FrameHeightEdit and the one beside "Frame height"
  // is FrameWidthEdit; read them by their labels.
  QLineEdit* FrameCountEdit = nullptr;
  QLineEdit* FrameHeightEdit = nullptr;  // labelled "Frame width"
  QLineEdit* FrameWidthEdit = nullptr;   // labelled "Frame height"
  int LabelledWidth() const;
  int LabelledHeight() const;
  int FrameCount() const;

  void done(int result) override;
};

// "JPEG option": quality, grayscale and smoothing.
class TSaveJPEGForm : public TLogoDialog {
  Q_OBJECT
public:
  explicit TSaveJPEGForm(QWidget* parent);

  TJpegOptions Options() const;

  QLabel* CompQualLabel = nullptr;
  QSlider* CompressQual = nullptr;
  QCheckBox* Grayscale = nullptr;
  QCheckBox* Smoothing = nullptr;
};

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  explicit TAboutForm(QWidget* parent);
};

// The splash window: borderless, centred, a 303 x 205 picture.
class TLoadingForm : public QWidget {
  Q_OBJECT
public:
  TLoadingForm();
  static QPixmap SplashPicture();
  // Shows the window and has it painted before this returns: the program builds its
  // main window next and takes no turns meanwhile.
  void ShowPainted();
};
