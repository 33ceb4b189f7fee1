// The studio's dialogs by their names. Each is made the first time it is wanted, as
// a child of the dialog owner (the main window), and keeps its values between
// showings; it goes with its owner.
#pragma once

class QWidget;
class TAboutForm;
class TGifInfoForm;
class TGlobalPaletteForm;
class TMagicOptimizeForm;
class TOptimizeGlobalForm;
class TReduceColorsForm;
class TCreateGIFForm;
class TNewGIFForm;
class TPaletteForm;
class TPropertiesForm;
class TSaveJPEGForm;
class TScanForm;
class TSendMailForm;

// The window the dialogs belong to; set once the main window exists.
void SetDialogOwner(QWidget* owner);
QWidget* DialogOwner();

TAboutForm& AboutForm(QWidget* owner = DialogOwner());
TCreateGIFForm& CreateGIFForm(QWidget* owner = DialogOwner());
TNewGIFForm& NewGIFForm(QWidget* owner = DialogOwner());
TPaletteForm& PaletteForm(QWidget* owner = DialogOwner());
TPropertiesForm& PropertiesForm(QWidget* owner = DialogOwner());
TSaveJPEGForm& SaveJPEGForm(QWidget* owner = DialogOwner());
TScanForm& ScanForm(QWidget* owner = DialogOwner());
TSendMailForm& SendMailForm(QWidget* owner = DialogOwner());
TGifInfoForm& GIFInfoForm(QWidget* owner = DialogOwner());
TGlobalPaletteForm& GlobalPaletteForm(QWidget* owner = DialogOwner());
TMagicOptimizeForm& MagicOptimizeForm(QWidget* owner = DialogOwner());
TReduceColorsForm& ReduceColorsForm(QWidget* owner = DialogOwner());
TOptimizeGlobalForm& OptimizeGlobalForm(QWidget* owner = DialogOwner());
