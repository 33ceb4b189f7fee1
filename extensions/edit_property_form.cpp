/*
 * Builds the "Edit property" dialog and runs it for one row. EditorFor maps a row name to one of
 * three editors, which share a single grid cell and stay hidden except while EditRow runs. EditRow
 * loads the row's text into the chosen editor, shows it, runs the dialog centred, hides the editor
 * again and returns its text if the user confirms. A name that maps to no editor never opens the
 * dialog.
 */
#include "edit_property_form.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <climits>

#include "extension_model.h"
#include "small_dialog.h"

namespace {
enum class TEditor { None, Number, Disposal, YesNo };
// Names must match exactly, case included; any other name has no editor.
TEditor EditorFor(const QString& name) {
  if (name == "Disposal") return TEditor::Disposal;
  if (name == "Transparent" || name == "Whait for user input") return TEditor::YesNo;
  if (name == "TransparentColor" || name == "Loops" || name == "Delay") return TEditor::Number;
  return TEditor::None;
}
}  // namespace

TEditPropertyForm::TEditPropertyForm(QWidget* parent) : QDialog(parent) {
  setObjectName("EditPropertyForm");
  setWindowTitle("Edit property");
  auto* layout = new QVBoxLayout(this);
  PropertyLabel = new QLabel("Property:", this);
  PropertyLabel->setObjectName("PropertyLabel");
  layout->addWidget(PropertyLabel);
  auto* valueLabel = new QLabel("Value", this);
  valueLabel->setObjectName("ValueLabel");
  layout->addWidget(valueLabel);

  // The three editors share one place; one is shown at a time.
  auto* place = new QGridLayout;
  ValueSpin = new QSpinBox(this);
  ValueSpin->setObjectName("ValueSpin");
  // The full int range, so any whole number a row holds can be shown.
  ValueSpin->setRange(INT_MIN, INT_MAX);
  DisposalList = new QComboBox(this);
  DisposalList->setObjectName("DisposalList");
  for (const std::string& name : DisposalNames()) DisposalList->addItem(QString::fromStdString(name));
  YesNoList = new QComboBox(this);
  YesNoList->setObjectName("YesNoList");
  YesNoList->addItems({"Yes", "No"});
  for (QWidget* editor : {static_cast<QWidget*>(ValueSpin), static_cast<QWidget*>(DisposalList),
                          static_cast<QWidget*>(YesNoList)}) {
    editor->setMinimumWidth(200);
    // Every editor starts hidden, so only the one EditRow picks is ever visible.
    editor->hide();
    place->addWidget(editor, 0, 0);
  }
  layout->addLayout(place);

  FinishSmallDialog(*this, layout);
}

bool TEditPropertyForm::IsEditable(const QString& name) { return EditorFor(name) != TEditor::None; }

std::optional<QString> TEditPropertyForm::EditRow(const QString& name, const QString& value) {
  const TEditor editor = EditorFor(name);
  if (editor == TEditor::None) return std::nullopt;
  PropertyLabel->setText("Property:" + name);
  QWidget* shown = nullptr;
  switch (editor) {
    case TEditor::Number:
      // Text that is not a number loads as 0.
      ValueSpin->setValue(value.toInt());
      shown = ValueSpin;
      break;
    case TEditor::Disposal:
      // findText gives -1 for text not in the list, which falls back to the first entry.
      DisposalList->setCurrentIndex(std::max(0, DisposalList->findText(value)));
      shown = DisposalList;
      break;
    case TEditor::YesNo:
      // Any text other than "Yes" selects No.
      YesNoList->setCurrentIndex(value == "Yes" ? 0 : 1);
      shown = YesNoList;
      break;
    case TEditor::None: break;
  }
  shown->show();
  const bool confirmed = ExecCentred(*this);
  // Hiding the editor again leaves only the next call's editor visible.
  shown->hide();
  if (!confirmed) return std::nullopt;
  // cleanText is the spin box's number without any prefix, suffix or surrounding spaces.
  if (shown == ValueSpin) return ValueSpin->cleanText();
  // The only other editors are the two combo boxes, so this cast holds.
  return static_cast<QComboBox*>(shown)->currentText();
}
