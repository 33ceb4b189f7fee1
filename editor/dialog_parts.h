// What the editor's small dialogs share: the picture box of the insert dialogs, and
// the row of OK and Cancel at their foot.
#pragma once

#include "dialog_layout.h"

class QScrollArea;

// The 375 x 241 scrolling box (ScrollBox1) the insert dialogs show a picture in.
QScrollArea* NewPictureBox();
