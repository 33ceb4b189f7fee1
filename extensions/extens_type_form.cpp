/*
 * Builds the "Extension type" dialog, three radio buttons in one group box. Choose runs it to pick
 * the kind of block to add. Each call resets the choice to Comment and shows the loop button only
 * when offerLoop is set. Cancelling returns nothing.
 */
#include "extens_type_form.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "small_dialog.h"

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
  FinishSmallDialog(*this, layout);
}

std::optional<TExtensionKind> TExtensType::Choose(bool offerLoop) {
  // The buttons share one parent and are exclusive, so this clears any choice left from an earlier
  // call.
  CommentButton->setChecked(true);
  LoopButton->setVisible(offerLoop);
  if (!ExecCentred(*this)) return std::nullopt;
  if (ControlButton->isChecked()) return TExtensionKind::GraphicControl;
  if (LoopButton->isChecked() && offerLoop) return TExtensionKind::Loop;
  return TExtensionKind::Comment;
}
