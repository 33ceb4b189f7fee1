// The Help menu: the user's guide beside the program, the home page, a mail to us
// and the About box.
#pragma once

#include "command_family.h"

class THelpCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit THelpCommands(const TCommandContext& context);
};
