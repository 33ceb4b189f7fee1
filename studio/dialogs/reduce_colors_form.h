// "Reduce the number of colors": colour method and count, palette and frame choices,
// dithering and compression, and a preview of the result with the file sizes.
//
// SetDocuments gives the document, the copy that is saved and the selected frame;
// exec() shows the dialog checked from the document's own settings; on OK the
// caller applies Choices() (ReduceDocumentColors on its document, then the one
// palette on the saved copy). The bit count is the program's default reduction bits
// (SetDefaultBits); a colour-count button changes it at once, confirmed or not, and
// says so with BitsChosen.
#pragma once

#include <QDialog>
#include <QLabel>
#include <memory>

#include "document_reduction.h"

class QAbstractButton;
class QButtonGroup;
class QRadioButton;
class QTabWidget;
class TAnimationPreview;
class TReductionMethodGroup;

class TReduceColorsForm : public QDialog {
  Q_OBJECT
public:
  explicit TReduceColorsForm(QWidget* parent = nullptr);

  void SetDocuments(TGifDocument* document, TGifDocument* displayCopy, int selectedFrame);
  void SetDefaultBits(int bits) { defaultBits_ = bits; }
  TProgressEvent Progress;

  // The checked choices, with the default bit count.
  TReduceChoices Choices() const;
  // Checks the buttons from the document's settings (what showing does).
  void FormShow();
  int exec() override;
  // Reduces a copy of the document with the choices and shows it with both sizes.
  void RunPreview();

  QTabWidget* PageControl1 = nullptr;
  QLabel* BeforeLabel = nullptr;
  QLabel* AfterLabel = nullptr;
  TAnimationPreview* Preview = nullptr;

signals:
  // The "Help" button: the program's how-to page.
  void HelpRequested();
  // A colour-count button was clicked: the default bit count is now bits.
  void BitsChosen(int bits);

private:
  QWidget* BuildColorsTab();
  QWidget* BuildOptionsTab();
  QWidget* BuildCompressionTab();
  QWidget* BuildPreviewTab();
  void PageControl1Change(int index);
  QRadioButton* Button(const char* name) const;

  TGifDocument* document_ = nullptr;
  TGifDocument* displayCopy_ = nullptr;
  int selectedFrame_ = 0;
  TReductionMethodGroup* colors_ = nullptr;
  int defaultBits_ = 8;
  QButtonGroup* dither_ = nullptr;
  std::unique_ptr<TGifDocument> previewCopy_;
};
