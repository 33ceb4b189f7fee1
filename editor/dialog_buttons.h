// The row of OK and Cancel at the foot of the editor's small dialogs.
#pragma once

class QBoxLayout;
class QDialog;

// Adds the row to layout, pushed to the right: "OK" (OKButton, the default button)
// accepts the dialog and "Cancel" (CancelButton) rejects it.
void AddOkCancelRow(QDialog& dialog, QBoxLayout* layout);
