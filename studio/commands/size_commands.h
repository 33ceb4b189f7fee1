// Optimize to size: the dialog searches on a copy; on OK its file replaces the document.
#pragma once

#include "command_family.h"

class TSizeCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TSizeCommands(const TCommandContext& context);
  void OptimizeToSizeActionExecute();
};
