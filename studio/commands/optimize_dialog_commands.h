// The Optimize menu's dialogs: Magic optimize, Reduce colors and Optimize global color
// map. Each shows its dialog, turns what it gives back into the change and marks the
// document modified, whatever the answer.
#pragma once

#include "command_family.h"
#include "gif_types.h"

class TStudioSession;

class TOptimizeDialogCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TOptimizeDialogCommands(const TCommandContext& context);

  void MagicOptimizeActionExecute();
  void ReduceColorsActionExecute();
  void OptimizeGlobalColorsActionExecute();
};

class TStudioActions;
// "Create one global palette", as its command does it.
void CreateOneGlobalPalette(TStudioActions& actions);
// Where the session's long steps report: the window's progress bar.
TProgressEvent SessionProgress(TStudioSession& session);
class TGifDocument;
// document := copy of source (a result made on a copy), keeping the events the
// session wired into it.
void AssignKeepingEvents(TGifDocument& document, const TGifDocument& source);
