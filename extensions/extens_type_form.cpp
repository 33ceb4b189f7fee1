#include "extens_type_form.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TExtensType::TExtensType(QWidget* parent) : QDialog(parent) {
  setObjectName("ExtensType");
  setWindowTitle("Extension type ");
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  group->setObjectName("TypeGroup");
  auto* groupLayout = new QVBoxLayout(group);
  CommentButton = new QRadioButton("Comment Extension", group);
  CommentButton->setObjectName("CommentButton");
  ControlButton = new QRadioButton("Graphic Control Extension", group);
  ControlButton->setObjectName("ControlButton");
  LoopButton = new QRadioButton("Netscape Loop Extension", group);
  LoopButton->setObjectName("LoopButton");
  for (QRadioButton* button : {CommentButton, ControlButton, LoopButton}) groupLayout->addWidget(button);
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CancelButton");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<TExtensionKind> TExtensType::Choose(bool offerLoop) {
  CommentButton->setChecked(true);
  LoopButton->setVisible(offerLoop);
  if (parentWidget()) {
    adjustSize();
    move(parentWidget()->window()->geometry().center() - rect().center());
  }
  if (exec() != Accepted) return std::nullopt;
  if (ControlButton->isChecked()) return TExtensionKind::GraphicControl;
  if (LoopButton->isChecked() && offerLoop) return TExtensionKind::Loop;
  return TExtensionKind::Comment;
}
