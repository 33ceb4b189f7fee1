// File › Record screen: records the screen (or a window, or a region of it) and
// opens the recording as a new animation.
#pragma once

#include "command_family.h"

class TRecordCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TRecordCommands(const TCommandContext& context);

  // The choices of the last recording are offered again (settings store, "Record").
  void RecordScreenActionExecute();
};
