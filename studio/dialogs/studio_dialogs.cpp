#include "studio_dialogs.h"

#include <QPointer>
#include <QWidget>

#include "options_form.h"
#include "palette_form.h"
#include "small_forms.h"

namespace {
QPointer<QWidget>& Owner() {
  static QPointer<QWidget> owner;
  return owner;
}

// The dialog in `slot`, made for `owner` when there is none yet (or its owner went).
template <class T, class Make>
T& Dialog(QPointer<T>& slot, QWidget* owner, Make make) {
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

TPaletteForm& PaletteForm(QWidget* owner) {
  static QPointer<TPaletteForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TPaletteForm(o); });
}

TPropertiesForm& PropertiesForm(QWidget* owner) {
  static QPointer<TPropertiesForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TPropertiesForm(TProgramSettings{}, o); });
}

TSaveJPEGForm& SaveJPEGForm(QWidget* owner) {
  static QPointer<TSaveJPEGForm> slot;
  return Dialog(slot, owner, [](QWidget* o) { return new TSaveJPEGForm(o); });
}
