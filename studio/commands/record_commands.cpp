#include "record_commands.h"

#include <algorithm>

#include "message_boxes.h"
#include "record_screen_form.h"
#include "screen_recording.h"
#include "settings_store.h"
#include "studio_session.h"
#include "studio_texts.h"

namespace {
constexpr const char* RecordKey = "Record";

// The last choice, from the settings store; values out of range (an edited file)
// come back inside it.
TRecordChoice StoredChoice() {
  const TSettingsStore store;
  TRecordChoice choice;
  choice.Source = TRecordChoice::TSource(std::clamp(store.ReadInteger(RecordKey, "Source", choice.Source), 0, 2));
  choice.FramesPerSecond = std::clamp(store.ReadInteger(RecordKey, "FramesPerSecond", choice.FramesPerSecond), 1, 60);
  choice.ShowsCursor = store.ReadBool(RecordKey, "ShowsCursor", choice.ShowsCursor);
  choice.CountdownSeconds = std::clamp(store.ReadInteger(RecordKey, "Countdown", choice.CountdownSeconds), 0, 10);
  choice.StopKey = QKeySequence(store.ReadString(RecordKey, "StopKey", choice.StopKey.toString()));
  return choice;
}

void StoreChoice(const TRecordChoice& choice) {
  TSettingsStore store;
  store.WriteInteger(RecordKey, "Source", choice.Source);
  store.WriteInteger(RecordKey, "FramesPerSecond", choice.FramesPerSecond);
  store.WriteBool(RecordKey, "ShowsCursor", choice.ShowsCursor);
  store.WriteInteger(RecordKey, "Countdown", choice.CountdownSeconds);
  store.WriteString(RecordKey, "StopKey", choice.StopKey.toString());
}
}  // namespace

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
  form.SetValue(StoredChoice());
  if (form.exec() != QDialog::Accepted) return;
  const TRecordChoice choice = form.Value();
  StoreChoice(choice);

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
  // A new document in place of the open one, undoable like New.
  session.ReplaceDocument(CommandText("RecordScreenAction"), std::move(result.Document),
                          QString(StudioText::TitlePrefix) + "Screen recording");
  if (!result.Warning.isEmpty()) ShowWarning(DialogParent(), result.Warning);
}
