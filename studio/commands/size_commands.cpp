#include "size_commands.h"

#include "dialog_parts.h"
#include "gif_document.h"
#include "optimize_size_form.h"
#include "studio_session.h"

TSizeCommands::TSizeCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("SizeCommands");
  OnCommand("OptimizeToSizeAction", [this] { OptimizeToSizeActionExecute(); });
}

void TSizeCommands::OptimizeToSizeActionExecute() {
  TStudioSession& session = Session();
  if (!session.Document) return;
  TOptimizeSizeForm dialog(DialogParent());
  dialog.SetDocument(session.DisplayCopy());
  if (dialog.exec() != QDialog::Accepted || dialog.ResultBytes().empty()) return;
  TWaitCursor wait;
  // Read first: a file that does not read back leaves the document as it was.
  TGifDocument result(session.Document->Settings());
  TMemoryStream stream(dialog.ResultBytes());
  result.LoadFromStream(stream);
  const TProgressEvent progress = session.Document->OnProgress;
  const TWarningEvent warning = session.Document->OnWarningMessage;
  session.Document->Assign(&result);
  session.Document->OnProgress = progress;
  session.Document->OnWarningMessage = warning;
  session.ReplaceDisplayCopy();
  session.RefreshFrameLists();
  session.ShowCurrentFrame();
  session.MarkModified();
}
