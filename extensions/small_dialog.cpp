/*
 * Ends the explorer's small dialogs with a fixed-size OK and Cancel row, and runs them modally,
 * centred on their owner.
 */
#include "small_dialog.h"

#include <QBoxLayout>
#include <QDialog>

#include "dialog_layout.h"

void FinishSmallDialog(QDialog& dialog, QBoxLayout* layout) {
  AddOkCancelRow(dialog, layout);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool ExecCentred(QDialog& dialog) {
  CentreOnOwner(dialog);
  return dialog.exec() == QDialog::Accepted;
}
