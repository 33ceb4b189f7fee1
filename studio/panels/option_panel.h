// The right panel's frame options: the option grid with its in-place editors, the
// comments memo, "Save options" and "Select color". The grid shows the selected
// frame's options as the engine reads them; "Save options" turns what it holds into
// frame options and hands them to the session, which writes them into the frame.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "frame_options.h"

class TStudioSession;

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
  explicit TOptionPanel(TStudioSession& session, QObject* parent = nullptr);

  // The panel's widgets from the heading to the memo, for the window's right panel.
  QWidget* Widget() const { return widget_; }

  QString Value(int row) const;
  void SetValue(int row, const QString& text);
  // Lines of the memo as the frame stores them.
  QStringList MemoLines() const;

  void WriteGridTitles();
  void FillOptionGrid();
  void ClearValues();
  // What the grid and memo hold, as frame options; a number that is not one, or out
  // of its range, raises an error naming the row and changes nothing.
  TFrameOptions GridOptions() const;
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
  void SaveOptions();
  void EnableEditing();
  void PlaceEditors();
  void OptionsCheckBoxClick();
  void OptionsComboBoxChange(int index);
  void OptionGridSetEditText(QTableWidgetItem* item);
  void HideEditors();
  void SetSelectButtonColor(uint32_t color);

  TStudioSession& session_;
  QWidget* widget_ = nullptr;
  bool filling_ = false;
};
