// "Extension type ": which extension to add to a frame.
#pragma once

#include <QDialog>
#include <QRadioButton>
#include <optional>

#include "extension_model.h"

class TExtensType : public QDialog {
  Q_OBJECT
public:
  explicit TExtensType(QWidget* parent = nullptr);

  // Asks with "Comment Extension" chosen; the looping block is offered only when
  // allowed (the first frame). The kind chosen, or nothing on Cancel.
  std::optional<TExtensionKind> Choose(bool offerLoop);

  QRadioButton* CommentButton = nullptr;
  QRadioButton* ControlButton = nullptr;
  QRadioButton* LoopButton = nullptr;
};
