// The "3D Text" command: opens the 3D text designer on the selected frame. The
// designer's three option dialogs are made once, at the first opening, and keep their
// values between openings.
#pragma once

#include <memory>

#include "command_family.h"

struct TDesignerDialogs;

class TText3DCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TText3DCommands(const TCommandContext& context);
  ~TText3DCommands() override;

  void OpenGLDesignerActionExecute();

private:
  std::unique_ptr<TDesignerDialogs> dialogs_;
};
