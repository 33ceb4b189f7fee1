// The Install window: a three-page wizard (welcome, folder, progress) that installs
// the studio, or, started with the argument "u", removes it again.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "installation.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// What the window works with; the program passes its own file, the archive beside
// it, its arguments and the user's folders.
struct TInstallSetup {
  QString installerFile;
  QString archiveFile;
  QStringList arguments;  // without the program's name
  TInstallPlaces places;
  // Starts the installed program in its folder (the desktop's way by default).
  std::function<bool(const QString& program, const QString& folder)> startProgram;
};

class TInstallForm : public QWidget {
  Q_OBJECT
public:
  explicit TInstallForm(TInstallSetup setup, QWidget* parent = nullptr);
  ~TInstallForm() override;

  // The setup the program itself runs with.
  static TInstallSetup ProgramSetup(const QStringList& arguments);

  bool Working() const { return working_; }

  void NextButtonClick();
  void BackButtonClick();
  void BrowseDirButtonClick();
  void ExitButtonClick();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormShow();
  void ShowPage(QWidget* page);
  void RunInstall();
  void RunUninstall();
  void ShowFailure(const QString& text);

  TInstallSetup setup_;
  bool working_ = false;
  bool shown_ = false;

  QLabel* llStepInfo_;
  QStackedWidget* pages_;
  QWidget* panel2_;
  QWidget* panel3_;
  QWidget* panel5_;
  QPlainTextEdit* memo_;
  QLineEdit* editDir_;
  QPushButton* browseDirButton_;
  QProgressBar* progressBar1_;
  QProgressBar* progressBar2_;
  QPushButton* backButton_;
  QPushButton* nextButton_;
  QPushButton* exitButton_;
};
