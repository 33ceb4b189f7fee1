// File › Record screen: records the screen (or a window, or a region of it) and
// opens the recording as a new animation.
#pragma once

#include "command_family.h"
#include "record_choice.h"

class TRecordCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TRecordCommands(const TCommandContext& context);

  void RecordScreenActionExecute();

private:
  // Kept between recordings while the program runs.
  TRecordChoice choice_;
};
