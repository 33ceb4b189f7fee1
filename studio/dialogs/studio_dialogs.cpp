/*
 * Hands out one instance of each studio dialog through its own function-local QPointer slot. A
 * slot is filled on the first call by a factory lambda that makes the dialog as a child of the
 * given owner. Because QPointer turns null once its object is deleted, a dialog destroyed along
 * with its owner is made afresh on the next call. The dialog owner itself is held in the same way,
 * behind SetDialogOwner and DialogOwner.
 */
#include "studio_dialogs.h"

#include <QPointer>
#include <QWidget>

#include "gif_info_form.h"
#include "global_palette_form.h"
#include "magic_optimize_form.h"
#include "optimize_global_form.h"
#include "options_form.h"
#include "reduce_colors_form.h"
#include "palette_form.h"
#include "scan_form.h"
#include "new_gif_form.h"
#include "program_folder.h"
#include "send_mail_form.h"
#include "small_forms.h"

namespace {
// Kept as a QPointer so DialogOwner gives null, not a dangling pointer, after the owner window is
// deleted.
QPointer<QWidget>& Owner() {
  static QPointer<QWidget> owner;
  return owner;
}

// The dialog in `slot`, made for `owner` when there is none yet (or its owner went).
template <class T, class Make>
T& Dialog(QPointer<T>& slot, QWidget* owner, Make make) {
  // Only the owner given when the slot is empty counts; while the slot holds a dialog, later
  // owners are ignored. Before SetDialogOwner runs, the default owner is null and the dialog is
  // made without a parent.
  if (!slot) slot = make(owner);
  return *slot;
}
}  // namespace

void SetDialogOwner(QWidget* owner) { Owner() = owner; }
QWidget* DialogOwner() { return Owner(); }

TAboutForm& AboutForm(QWidget* owner) {
  static QPointer<TAboutForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TAboutForm(o); });
}

TCreateGIFForm& CreateGIFForm(QWidget* owner) {
  static QPointer<TCreateGIFForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TCreateGIFForm(o); });
}

TNewGIFForm& NewGIFForm(QWidget* owner) {
  static QPointer<TNewGIFForm> slot;
  return Dialog(slot, owner, [](QWidget* o) {
    auto* form = new TNewGIFForm(o);
    // Set only when the form is made; a form that already exists keeps the folder it was given
    // then.
    form->ProgramFolder = ProgramFolder();
    return form;
  });
}

TPaletteForm& PaletteForm(QWidget* owner) {
  static QPointer<TPaletteForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TPaletteForm(o); });
}

TPropertiesForm& PropertiesForm(QWidget* owner) {
  static QPointer<TPropertiesForm> slot;
  // Made with default-constructed settings; this factory passes nothing else to the form.
  return Dialog(slot, owner, [](QWidget* o) { return new TPropertiesForm(TProgramSettings{}, o); });
}

TSendMailForm& SendMailForm(QWidget* owner) {
  static QPointer<TSendMailForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TSendMailForm(o); });
}

TSaveJPEGForm& SaveJPEGForm(QWidget* owner) {
  static QPointer<TSaveJPEGForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TSaveJPEGForm(o); });
}

TScanForm& ScanForm(QWidget* owner) {
  static QPointer<TScanForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TScanForm(o); });
}

TGifInfoForm& GIFInfoForm(QWidget* owner) {
  static QPointer<TGifInfoForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TGifInfoForm(o); });
}

TGlobalPaletteForm& GlobalPaletteForm(QWidget* owner) {
  static QPointer<TGlobalPaletteForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TGlobalPaletteForm(o); });
}

TMagicOptimizeForm& MagicOptimizeForm(QWidget* owner) {
  static QPointer<TMagicOptimizeForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TMagicOptimizeForm(o); });
}

TReduceColorsForm& ReduceColorsForm(QWidget* owner) {
  static QPointer<TReduceColorsForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TReduceColorsForm(o); });
}

TOptimizeGlobalForm& OptimizeGlobalForm(QWidget* owner) {
  static QPointer<TOptimizeGlobalForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TOptimizeGlobalForm(o); });
}
