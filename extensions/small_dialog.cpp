#include "small_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

void FinishSmallDialog(QDialog& dialog, QBoxLayout* layout) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK", &dialog);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", &dialog);
  cancel->setObjectName("CancelButton");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

bool ExecCentred(QDialog& dialog) {
  if (QWidget* parent = dialog.parentWidget()) {
    dialog.adjustSize();
    dialog.move(parent->window()->geometry().center() - dialog.rect().center());
  }
  return dialog.exec() == QDialog::Accepted;
}
