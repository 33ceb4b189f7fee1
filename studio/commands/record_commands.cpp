#include "record_commands.h"

#include "message_boxes.h"
#include "record_screen_form.h"
#include "screen_recording.h"
#include "studio_session.h"
#include "studio_texts.h"

TRecordCommands::TRecordCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("RecordCommands");
  OnCommand("RecordScreenAction", [this] { RecordScreenActionExecute(); });
}

void TRecordCommands::RecordScreenActionExecute() {
  TStudioSession& session = Session();
  // Asked before recording, not after: a recording is not to be thrown away by the
  // question that comes after it.
  if (!session.MayLeaveDocument()) return;
  session.SetPlaying(false);
  TRecordScreenForm form(DialogParent(), DesktopChoosesSource());
  form.SetValue(choice_);
  if (form.exec() != QDialog::Accepted) return;
  choice_ = form.Value();

  TRecordChoice choice = choice_;
  QWidget* window = DialogParent() ? DialogParent()->window() : nullptr;
  // The studio steps aside so that it is not recorded itself.
  const bool wasVisible = window && window->isVisible() && !window->isMinimized();
  const Qt::WindowStates state = wasVisible ? window->windowState() : Qt::WindowStates();
  if (wasVisible) window->setWindowState(state | Qt::WindowMinimized);
  TRecordingResult result;
  try {
    result = RecordScreen(window, choice);
  } catch (...) {
    if (wasVisible) window->setWindowState(state);
    throw;
  }
  if (wasVisible) window->setWindowState(state);
  if (!result.Document) return;
  session.CurrentFileName.clear();
  session.TakeDocument(std::move(result.Document));
  session.SetTitle(QString(StudioText::TitlePrefix) + "Screen recording");
  session.MarkModified();
  if (!result.Warning.isEmpty()) ShowWarning(DialogParent(), result.Warning);
}
