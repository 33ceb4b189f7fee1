/*
 * Builds the OK and Cancel row for a dialog's layout, wiring OK to accept and Cancel to reject, so
 * both end in QDialog::done.
 */
#include "dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

void AddOkCancelRow(QDialog& dialog, QBoxLayout* layout) {
  auto* buttons = new QHBoxLayout;
  // The stretch takes the spare width, pushing the buttons right.
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK");
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  cancel->setObjectName("CancelButton");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}
