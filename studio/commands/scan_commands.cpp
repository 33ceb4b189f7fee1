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
  session.Edit(CommandText("ScanFrameAction"), [&](TEditDraft& draft) {
    const int index = std::clamp(draft.SelectedFrame, 0, draft.Document.FrameItems().ItemCount() - 1);
    draft.Document.FrameItems().FrameAt(index)->ReplaceFromGraphic(&picture);
    draft.Change = TDocumentChange::Frame(index);
  });
}
