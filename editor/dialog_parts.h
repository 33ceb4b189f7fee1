// What the editor's small dialogs share: the picture box of the insert dialogs and the
// row of OK and Cancel at their foot.
#pragma once

class QBoxLayout;
class QDialog;
class QScrollArea;

// The 375 x 241 scrolling box (ScrollBox1) the insert dialogs show a picture in.
QScrollArea* NewPictureBox();

// Adds the row to layout, pushed to the right: "OK" (OKButton, the default button)
// accepts the dialog and "Cancel" (CancelButton) rejects it.
void AddOkCancelRow(QDialog& dialog, QBoxLayout* layout);
