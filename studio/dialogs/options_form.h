// The program options dialog ("Properties"): e-mail server, the transparent colour
// reserved in global palettes, the default colour reduction and dithering.
//
// The dialog edits a copy of the program settings: construct it (or SetSettings)
// with the current settings, exec() it, and take Settings(). On OK the caller writes
// them with SaveOptions; the e-mail values are the program's whatever the outcome
// (they are saved at exit). A dithering button sets DefaultDither of the engine
// defaults given to SetEngineDefaults at once, even when the dialog is then cancelled.
#pragma once

#include <QDialog>

#include "program_settings.h"

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;

class TPropertiesForm : public QDialog {
  Q_OBJECT
public:
  explicit TPropertiesForm(const TProgramSettings& settings, QWidget* parent = nullptr);

  // Shows these settings (what the dialog does each time it opens): swatch and
  // components, reduction and colour-count buttons, dithering (also into the
  // engine's DefaultDither) and the e-mail boxes.
  void SetSettings(const TProgramSettings& settings);
  // The settings given, with the values the dialog holds now.
  TProgramSettings Settings() const;
  // The program's engine defaults, which the dithering buttons change at once.
  void SetEngineDefaults(TEngineSettings* engine) { engineDefaults_ = engine; }

  // The password typed on the "E-Mail" page (empty when none was): not part of the
  // settings, as it goes to the keyring only.
  QString Password() const;
  // Says under the password box that, with no keyring running, a password typed
  // there is not kept and will be asked for at each send.
  void SetKeyringMissing(bool missing);
  // Shows a page: 0 "General", 1 "E-Mail", ...
  void ShowPage(int index);

  int QuantizeBits() const;
  TColor SwatchColor() const { return swatch_; }

private:
  void BuildGeneralTab();
  void BuildMailTab();
  void BuildColorTab();
  void BuildReductionTab();
  void BuildDitherTab();
  void SetSwatch(TColor color);
  void ChangeColorBtnClick();
  void DitherClick(int tag);

  TProgramSettings settings_;
  TEngineSettings* engineDefaults_ = nullptr;
  int dither_ = 0;
  TColor swatch_ = 0;

  QTabWidget* pageControl_ = nullptr;
  QLineEdit* smtpEdit_ = nullptr;
  QLineEdit* portEdit_ = nullptr;
  QLineEdit* sendFromEdit_ = nullptr;
  QLineEdit* userEdit_ = nullptr;
  QLineEdit* passwordEdit_ = nullptr;
  QLabel* keyringNote_ = nullptr;
  QFrame* shape_ = nullptr;
  QLineEdit* editRed_ = nullptr;
  QLineEdit* editGreen_ = nullptr;
  QLineEdit* editBlue_ = nullptr;
  class TReductionMethodGroup* reductionGroup_ = nullptr;
  QButtonGroup* ditherGroup_ = nullptr;
};
