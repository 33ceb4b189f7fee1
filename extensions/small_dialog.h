// What the explorer's small dialogs share: the OK and Cancel row under a layout that
// keeps the dialog at its natural size, and opening in the middle of the asking window.
#pragma once

class QBoxLayout;
class QDialog;

// Ends the dialog's layout with the row, pushed to the right: "OK" (OKButton, the
// default button) accepts and "Cancel" (CancelButton) rejects. The layout then fixes
// the dialog's size.
void FinishSmallDialog(QDialog& dialog, QBoxLayout* layout);

// Shows the dialog modally, centred on its parent's window when it has a parent.
// True when the user confirmed.
bool ExecCentred(QDialog& dialog);
