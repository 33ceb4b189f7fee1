// The right panel's frame options: the option grid with its in-place editors, the
// comments memo, "Save options" and "Select color". The grid is the only store of
// pending edits until they are written into the frame.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

class TReelcraftForm;

// Rows of the option grid, as the user reads them (row 0 is the title row).
enum TOptionRow {
  RowWidth = 1,
  RowHeight = 2,
  RowLeft = 3,
  RowTop = 4,
  RowDelay = 5,
  RowTransparentColor = 6,
  RowTransparent = 7,
  RowDisposal = 8,
  RowWaitForInput = 9,
  RowLoopGif = 10,
  RowLoopInfinity = 11
};

// The names of the disposal methods 0 to 3, as the grid shows them.
const QStringList& DisposalNames();

class TOptionPanel : public QObject {
  Q_OBJECT
public:
  explicit TOptionPanel(TReelcraftForm& form);

  // The panel's widgets from the heading to the memo, for the window's right panel.
  QWidget* Widget() const { return widget_; }

  QString Value(int row) const;
  void SetValue(int row, const QString& text);
  // Lines of the memo as the frame stores them.
  QStringList MemoLines() const;

  void WriteGridTitles();
  void FillOptionGrid();
  void ClearValues();
  void StoreFrameOptions();
  void ResizeFrame();
  void ApplyButtonClick();
  void SelectButtonClick();

  QLabel* OptionsLabel = nullptr;
  QTableWidget* OptionGrid = nullptr;
  QCheckBox* OptionsCheckBox = nullptr;
  QComboBox* OptionsComboBox = nullptr;
  QPushButton* SelectButton = nullptr;
  QPushButton* ApplyButton = nullptr;
  QLabel* CommentLabel = nullptr;
  QPlainTextEdit* CommentMemo = nullptr;

private:
  // What the grid and memo hold, to carry pending edits across a refill.
  struct TPending {
    QStringList Values;
    QString Memo;
  };
  TPending Pending() const;
  void Restore(const TPending& pending);
  void SaveOptions();
  void PlaceEditors();
  void OptionsCheckBoxClick();
  void OptionsComboBoxChange(int index);
  void OptionGridSetEditText(QTableWidgetItem* item);
  void HideEditors();
  void SetSelectButtonColor(uint32_t color);
  void CheckNumbers() const;

  TReelcraftForm& form_;
  QWidget* widget_ = nullptr;
  bool filling_ = false;
};
