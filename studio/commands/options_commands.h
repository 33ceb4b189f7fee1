// The program options command: shows the options dialog with the stored engine
// defaults and the e-mail values the program holds, writes the defaults on OK and
// keeps the e-mail values whatever the answer (they are written when the program ends).
#pragma once

#include "command_family.h"

class TOptionsCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TOptionsCommands(const TCommandContext& context);

  void ProgramOptionsActionExecute();
};
