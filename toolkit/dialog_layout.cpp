/*
 * Builds the OK and Cancel row that small dialogs share, and moves a dialog over the middle of its
 * owner's window.
 */
#include "dialog_layout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QPushButton* AddOkCancelRow(QDialog& dialog, QBoxLayout* layout, const char* okName, const char* cancelName) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK", &dialog);
  ok->setObjectName(QString::fromLatin1(okName));
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", &dialog);
  cancel->setObjectName(QString::fromLatin1(cancelName));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return ok;
}

void CentreOnOwner(QDialog& dialog) {
  if (QWidget* owner = dialog.parentWidget()) {
    dialog.adjustSize();
    // adjustSize first gives the dialog its final size, so its centre meets the centre of the
    // owner's top-level window. A dialog without a parent is left where it is.
    dialog.move(owner->window()->geometry().center() - dialog.rect().center());
  }
}
