#include "scan_commands.h"

#include "gif_frame.h"
#include "picture_errors.h"
#include "scan_form.h"
#include "studio_dialogs.h"
#include "studio_session.h"

TScanCommands::TScanCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("ScanCommands");
  OnCommand("ScanFrameAction", [this] { ScanFrameActionExecute(); });
}

void TScanCommands::ScanFrameActionExecute() {
  TScanForm& dialog = ScanForm();
  // The picture comes over in a folder of its own that no one else can enter, and the
  // folder goes as soon as the frame has the picture (or the dialog was cancelled).
  const TScanHandOver handOver;
  if (!handOver.IsValid()) throw EPictureError(PictureText::CannotWrite, handOver.FilePath().toStdString());
  dialog.SetHandOverFile(handOver.FilePath());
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
