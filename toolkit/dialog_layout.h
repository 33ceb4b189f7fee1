// What small dialogs share: the row of OK and Cancel at their foot, and opening in
// the middle of the window that asks.
#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

// Adds the row to layout, pushed to the right: "OK" (the default button) accepts the
// dialog and "Cancel" rejects it; each takes the object name given. Gives the OK
// button.
QPushButton* AddOkCancelRow(QDialog& dialog, QBoxLayout* layout, const char* okName = "OKButton",
                            const char* cancelName = "CancelButton");

// Before showing: centred on the window that owns the dialog, when it has one.
void CentreOnOwner(QDialog& dialog);
