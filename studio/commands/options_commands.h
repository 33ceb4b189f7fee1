// The program options command: shows the options dialog with the stored engine
// defaults and the e-mail values the program holds, writes the defaults on OK and
// keeps the e-mail values whatever the answer (they are written when the program ends).
// A password typed on the "E-Mail" page goes to the desktop keyring on OK.
#pragma once

#include "command_family.h"

class TStudioSession;

class TOptionsCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TOptionsCommands(const TCommandContext& context);

  void ProgramOptionsActionExecute();
};

// What the command does, opening the dialog on the given page (the mail dialog's
// "Options" opens it on "E-Mail").
void ShowProgramOptions(TStudioSession& session, int page = -1);
