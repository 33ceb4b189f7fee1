/*
 * Runs Optimize to size: the dialog searches on the session's display copy, and only an accepted
 * dialog with non-empty result bytes goes on. Those bytes are read into a new document with the
 * current settings, which then replaces the session's document as one edit.
 */
#include "size_commands.h"

#include <algorithm>

#include "document_edit.h"
#include "gif_document.h"
#include "optimize_size_form.h"
#include "studio_dialog_parts.h"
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
  // One undoable step, like every other change to the document.
  session.Edit(CommandText("OptimizeToSizeAction"), [&result](TEditDraft& draft) {
    // The handlers are saved before Assign and put back after it, so the document keeps its own
    // progress and warning hooks whatever the result carried.
    const TProgressEvent progress = draft.Document.OnProgress;
    const TWarningEvent warning = draft.Document.OnWarningMessage;
    draft.Document.Assign(&result);
    draft.Document.OnProgress = progress;
    draft.Document.OnWarningMessage = warning;
    const int count = draft.Document.FrameItems().ItemCount();
    // Pulls the selection into range: 4 frames with frame 6 selected gives 3, and no frames gives
    // 0.
    draft.SelectedFrame = count == 0 ? 0 : std::min(draft.SelectedFrame, count - 1);
    draft.Change = TDocumentChange::Whole();
  });
}
