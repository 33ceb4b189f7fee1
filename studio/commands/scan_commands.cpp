#include "scan_commands.h"

#include "gif_frame.h"
#include "program_folder.h"
#include "scan_form.h"
#include "studio_dialogs.h"
#include "studio_session.h"

TScanCommands::TScanCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("ScanCommands");
  OnCommand("ScanFrameAction", [this] { ScanFrameActionExecute(); });
}

void TScanCommands::ScanFrameActionExecute() {
  TScanForm& dialog = ScanForm();
  // The program's folder when it can be written to (an installed program's cannot),
  // else the user's data folder; the frame is read from where the dialog wrote.
  dialog.SetHandOverFile(ScanHandOverPath(ProgramFolder()));
  if (dialog.exec() != QDialog::Accepted) return;
  TakeScannedFrame(dialog.HandOverFile());
}

void TScanCommands::TakeScannedFrame(const QString& path) {
  TStudioSession& session = Session();
  if (!session.Document || session.FrameCount() == 0) return;
  const TBitmap picture = LoadScannedPicture(path);
  const int index = std::clamp(session.SelectedFrame, 0, session.FrameCount() - 1);
  session.Document->FrameItems().FrameAt(index)->ReplaceFromGraphic(&picture);
  session.ReplaceDisplayCopy();
  session.ShowCurrentFrame();
  session.MarkModified();
}
