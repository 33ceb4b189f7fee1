// The question a double click on a picture asks while a document is open: open it,
// insert it, import it into the selected frame, or add it at the end. The dialog is
// made once and keeps its choice between showings.
#pragma once

#include <QDialog>

class QRadioButton;

enum class TExplorerCommand { Open, Insert, Import, Add };

class TExplorerQueryForm : public QDialog {
  Q_OBJECT
public:
  explicit TExplorerQueryForm(QWidget* parent = nullptr);

  TExplorerCommand Choice() const;
  void SetChoice(TExplorerCommand command);

  QRadioButton* OpenButton = nullptr;
  QRadioButton* InsertButton = nullptr;
  QRadioButton* ImportButton = nullptr;
  QRadioButton* AddButton = nullptr;
};
