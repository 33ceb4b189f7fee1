// Send by mail: saves a modified animation if the user wants, then opens the mail
// dialog with the animation's file as its attachment and the program's e-mail
// options.
#pragma once

#include "command_family.h"

class TMailCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TMailCommands(const TCommandContext& context);

  void SendByMailActionExecute();
};
