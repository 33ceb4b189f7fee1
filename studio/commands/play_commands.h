// Playback: stepping through the frames, Play and Stop. The playing state is the
// session's; the frame view and the availability of the other commands follow it.
#pragma once

#include "command_family.h"

class TPlayCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TPlayCommands(const TCommandContext& context);

  void FirstFrameActionExecute();
  void PreviousFrameActionExecute();
  void NextFrameActionExecute();
  void LastFrameActionExecute();
  void PlayAnimationActionExecute();
  void StopAnimationActionExecute();
};
