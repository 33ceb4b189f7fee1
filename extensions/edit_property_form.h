// "Edit property": one property of a block, edited with the editor its row needs.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSpinBox>
#include <optional>

class TEditPropertyForm : public QDialog {
  Q_OBJECT
public:
  explicit TEditPropertyForm(QWidget* parent = nullptr);

  // The new text of the row when the user confirms; nothing on Cancel or for a row
  // without an editor (then the dialog is not shown).
  std::optional<QString> EditRow(const QString& name, const QString& value);
  // Whether the row has an editor.
  static bool IsEditable(const QString& name);

  QLabel* PropertyLabel = nullptr;
  QSpinBox* ValueSpin = nullptr;
  QComboBox* DisposalList = nullptr;
  QComboBox* YesNoList = nullptr;
};
