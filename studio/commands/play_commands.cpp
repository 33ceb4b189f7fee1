/*
 * Connects the play commands to the session. Frame stepping calls SelectFrame with a wrapped
 * index. Play and Stop set the session's playing state. The two actions form an exclusive
 * checkable pair that follows the session's PlayingChanged signal, so playback started or stopped
 * anywhere is shown on the buttons.
 */
#include "play_commands.h"

#include <QAction>
#include <QActionGroup>

#include "studio_actions.h"
#include "studio_session.h"

TPlayCommands::TPlayCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("PlayCommands");
  // Play and Stop show which of the two is in force.
  auto* group = new QActionGroup(this);
  group->setExclusive(true);
  for (const char* name : {"PlayAnimationAction", "StopAnimationAction"}) {
    Actions()[name]->setCheckable(true);
    group->addAction(Actions()[name]);
  }
  // Stop starts out checked.
  Actions()["StopAnimationAction"]->setChecked(true);
  // The check marks follow the session's own signal, not the clicks, so playback stopped elsewhere
  // is shown here as well.
  connect(&Session(), &TStudioSession::PlayingChanged, this, [this](bool playing) {
    Actions()[playing ? "PlayAnimationAction" : "StopAnimationAction"]->setChecked(true);
  });

  OnCommand("FirstFrameAction", [this] { FirstFrameActionExecute(); });
  OnCommand("PreviousFrameAction", [this] { PreviousFrameActionExecute(); });
  OnCommand("NextFrameAction", [this] { NextFrameActionExecute(); });
  OnCommand("LastFrameAction", [this] { LastFrameActionExecute(); });
  OnCommand("PlayAnimationAction", [this] { PlayAnimationActionExecute(); });
  OnCommand("StopAnimationAction", [this] { StopAnimationActionExecute(); });
}

void TPlayCommands::FirstFrameActionExecute() { Session().SelectFrame(0); }

void TPlayCommands::PreviousFrameActionExecute() {
  const int count = Session().FrameCount();
  const int selected = Session().SelectedFrame;
  // Stepping back from frame 0 wraps to the last frame. With 5 frames, 0 goes to 4; with no frames
  // the request is -1.
  Session().SelectFrame(selected <= 0 ? count - 1 : selected - 1);
}

void TPlayCommands::NextFrameActionExecute() {
  const int count = Session().FrameCount();
  const int selected = Session().SelectedFrame;
  // Stepping forward from the last frame wraps to 0. With 5 frames, 4 goes to 0; with no frames,
  // -1 >= -1 also gives 0.
  Session().SelectFrame(selected >= count - 1 ? 0 : selected + 1);
}

// With no frames this asks for frame -1.
void TPlayCommands::LastFrameActionExecute() { Session().SelectFrame(Session().FrameCount() - 1); }

void TPlayCommands::PlayAnimationActionExecute() { Session().SetPlaying(true); }

void TPlayCommands::StopAnimationActionExecute() { Session().SetPlaying(false); }
