// "New GIF Wizard": builds a new animation from a list of picture files, one frame
// each, brought to one canvas size, with one loop setting and one delay.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <functional>
#include <memory>

#include "gif_document.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TPreviewForm;

// The files list: lines move by dragging them within the list.
class TFilesListBox : public QListWidget {
  Q_OBJECT
public:
  explicit TFilesListBox(QWidget* parent = nullptr);
  // A drag is accepted only from the list itself.
  bool FilesListBoxDragOver(const QObject* source) const { return source == this; }
  // Moves the selected line to the line under the point; below the last line, nothing.
  void FilesListBoxDragDrop(const QObject* source, QPoint point);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class TNewGIFForm : public QDialog {
  Q_OBJECT
public:
  explicit TNewGIFForm(QWidget* parent = nullptr);
  ~TNewGIFForm() override;

  // Where "giflogo.dat" is read from (the program's folder).
  QString ProgramFolder;
  // What the animation is made with: the program's engine defaults.
  TEngineSettings EngineDefaults;
  // The preview window used by Preview and double clicks (one of its own if none).
  TPreviewForm* PreviewForm = nullptr;
  // The file dialog; tests answer it here.
  std::function<QStringList()> ChooseFiles;

  // The animation built last (owned by the wizard); the caller copies it on Finish.
  TGifDocument* NewImage() const { return newImage_.get(); }
  int Page() const { return page_; }  // 1..5

  void NextButtonClick();
  void BackButtonClick();
  void AddImageBtnClick();
  void AddFiles(const QStringList& files);
  void DelBtnClick();
  void ClearBtnClick();
  void PreviewBtnClick();
  void FilesListBoxDblClick();
  // Builds NewImage from the list and the pages' choices; the loader's errors pass on.
  void BuildAnimation();

  static const QStringList StandardSizes;

  QLabel* Image1 = nullptr;
  QStackedWidget* Pages = nullptr;
  QPushButton* BackButton = nullptr;
  QPushButton* NextButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QRadioButton* SizeRadioButton1 = nullptr;
  QRadioButton* SizeRadioButton2 = nullptr;
  QRadioButton* SizeRadioButton3 = nullptr;
  QComboBox* SizeComboBox = nullptr;
  QSpinBox* FrameWidthEdit = nullptr;
  QSpinBox* FrameHeightEdit = nullptr;
  QRadioButton* PlaceRadioButton1 = nullptr;
  QRadioButton* PlaceRadioButton2 = nullptr;
  QRadioButton* PlaceRadioButton3 = nullptr;
  QRadioButton* PlayRadioButton1 = nullptr;
  QRadioButton* PlayRadioButton2 = nullptr;
  QSpinBox* PlayItEdit = nullptr;
  QSpinBox* DelayEdit = nullptr;
  TFilesListBox* FilesListBox = nullptr;
  QPushButton* AddImageBtn = nullptr;
  QPushButton* DelBtn = nullptr;
  QPushButton* ClearBtn = nullptr;
  QPushButton* PreviewBtn = nullptr;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void ShowPage(int page);
  void SizeComboBoxChange();
  void UpdateFileButtons();
  void FilesListBoxClick();
  void FinishWizard();
  TPreviewForm& Preview();

  int page_ = 1;
  std::unique_ptr<TGifDocument> newImage_;
};
