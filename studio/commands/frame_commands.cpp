/*
 * Carries out the frame commands on the session's document, each registered by name in the
 * constructor. Commands that change frames do so inside Session().Edit on a draft. There they set
 * the draft's selected frame and a TDocumentChange saying which frames were inserted, removed or
 * moved. Adding and deleting also requantize the draft. The commands that read a file share one
 * import dialog, made on first use. Most commands first check the session's frame count or
 * selected frame and return without an edit when there is nothing to act on.
 */
#include "frame_commands.h"

#include <QFileInfo>

#include "clipboard.h"
#include "frame_list_edits.h"
#include "gif_errors.h"
#include "message_boxes.h"
#include "picture_reader.h"
#include "studio_actions.h"
#include "studio_session.h"
#include "studio_texts.h"

// The list is built in this order: the "All" entry, then GIF, then one entry per picture format
// that has an import description, then "All files". Formats without a description are skipped.
// Each format's ';'-separated patterns are trimmed and joined with spaces, so "*.jpg; *.jpeg"
// becomes "*.jpg *.jpeg".
QStringList ImportDialogFilters() {
  QStringList all{"*.gif"};
  QStringList filters{"Gif files (*.gif) (*.gif)"};
  for (const TPictureFormat& format : PictureFormats()) {
    if (!format.ImportDescription) continue;
    QStringList patterns = QString(format.Patterns).split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    filters << QString("%1 (%2)").arg(format.ImportDescription, patterns.join(' '));
    // Every pattern offered, starting with *.gif, is collected here so the "All" entry can match
    // all of them at once.
    all << patterns;
  }
  // Prepended after the loop because its pattern list is only complete once every format has been
  // added.
  filters.prepend(QString("All (*.gif;*.jpg;*.jpeg;*.bmp;*.pcx;*.tga;*.bw;*.cel;*.pic;*.pcd;*.psd;*.pdd;*.tif;*.tiff) (%1)")
                      .arg(all.join(' ')));
  filters << QString("All files (*)");
  return filters;
}

TFrameCommands::TFrameCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("FrameCommands");
  OnCommand("AddFrameAction", [this] { AddFrameActionExecute(); });
  OnCommand("InsertAction", [this] { InsertActionExecute(); });
  // Insert from file and Insert run the same method.
  OnCommand("InsertFromFileAction", [this] { InsertActionExecute(); });
  OnCommand("InsertCopySelectedAction", [this] { InsertCopySelectedActionExecute(); });
  OnCommand("DeleteFrameAction", [this] { DeleteFrameActionExecute(); });
  OnCommand("DeleteFromFrameListAction", [this] { DeleteFromFrameListActionExecute(); });
  OnCommand("ImportFrameAction", [this] { ImportFrameActionExecute(); });
  OnCommand("CopyFrameToClipbrdAction", [this] { CopyFrameToClipbrdActionExecute(); });
  OnCommand("MoveUpAction", [this] { MoveUpActionExecute(); });
  OnCommand("MoveDownAction", [this] { MoveDownActionExecute(); });
  OnCommand("ReverseAction", [this] { ReverseActionExecute(); });
}

// The dialog is created on the first call with a set-up callback that installs the import filters.
// Later calls return the same object, which is how the folder and filter are kept.
TKeptFileDialog& TFrameCommands::ImportDialog1() {
  if (!importDialog1_)
    importDialog1_ = std::make_unique<TKeptFileDialog>(DialogParent(), "ImportDialog1", [](QFileDialog& dialog) {
      SetUpOpenFileDialog(dialog, ImportDialogFilters());
    });
  return *importDialog1_;
}

QString TFrameCommands::ChooseImportFile() { return ImportDialog1().ChooseFile(); }

void TFrameCommands::InsertPicture(const TBitmap& picture) {
  // InsertFrame returns the new frame's index, which becomes both the selection and the start of
  // the one-frame insertion change.
  Session().Edit(CommandText("InsertCopySelectedAction"), [&](TEditDraft& draft) {
    draft.SelectedFrame = InsertFrame(draft.Document, draft.SelectedFrame, picture);
    draft.Change = TDocumentChange::Inserted(draft.SelectedFrame, 1);
  });
}

void TFrameCommands::AddFrameActionExecute() {
  TStudioSession& session = Session();
  session.Edit(CommandText("AddFrameAction"), [&](TEditDraft& draft) {
    TGifDocument& document = draft.Document;
    const int count = document.FrameItems().ItemCount();
    // The new frame repeats the last frame's picture, or is a blank bitmap when the animation has
    // no frames.
    TBitmap picture = count > 0 ? FramePicture(*document.FrameItems().FrameAt(count - 1)) : BlankFrameBitmap();
    document.AppendFrame(picture);
    // The new frame goes at the end, so its index is the old count. With 3 frames it becomes frame
    // 3, and the change is Inserted(3, 1).
    draft.SelectedFrame = count;
    draft.Change = TDocumentChange::Inserted(count, 1);
    session.Requantize(draft);
  });
}

void TFrameCommands::InsertActionExecute() {
  const QString file = ChooseImportFile();
  // An empty name means the dialog was cancelled, so nothing is imported.
  if (file.isEmpty()) return;
  Session().ImportPictureFile(file, TStudioSession::TImportPlace::NewFrameHere);
}

void TFrameCommands::ImportFrameActionExecute() {
  const QString file = ChooseImportFile();
  if (file.isEmpty()) return;
  // Unlike Insert, this targets the selected frame rather than a new one.
  Session().ImportPictureFile(file, TStudioSession::TImportPlace::SelectedFrame, {}, true);
}

void TFrameCommands::InsertCopySelectedActionExecute() {
  TStudioSession& session = Session();
  // The selected frame is read directly, so this returns first when there are no frames to copy.
  if (session.FrameCount() == 0) return;
  InsertPicture(FramePicture(*session.Document->FrameItems().FrameAt(session.SelectedFrame)));
}

void TFrameCommands::DeleteFrameActionExecute() {
  TStudioSession& session = Session();
  // This is checked before the empty case so that the only remaining frame gets the warning
  // instead of the question.
  if (session.FrameCount() == 1) {
    ShowWarning(DialogParent(), StudioText::LastFrameDelete);
    return;
  }
  if (session.FrameCount() == 0 || !AskWarning(DialogParent(), StudioText::DeleteFrameQuestion)) return;
  DeleteSelectedFrame(CommandText("DeleteFrameAction"));
}

void TFrameCommands::DeleteFromFrameListActionExecute() {
  TStudioSession& session = Session();
  if (session.FrameCount() == 0 || session.SelectedFrame < 0) return;
  if (!AskWarning(DialogParent(), StudioText::DeleteFrameQuestion)) return;
  // No guard here: the last frame may go, leaving an animation without frames.
  DeleteSelectedFrame(CommandText("DeleteFromFrameListAction"));
}

void TFrameCommands::DeleteSelectedFrame(const QString& text) {
  TStudioSession& session = Session();
  session.Edit(text, [&](TEditDraft& draft) {
    // The index is taken from the draft before deletion, because it is needed for both the change
    // and the new selection.
    const int gone = draft.SelectedFrame;
    DeleteFrame(draft.Document, gone);
    draft.Change = TDocumentChange::Removed(gone, 1);
    // The frame before becomes the selected one (the last when the first went).
    draft.SelectedFrame = gone <= 0 ? draft.Document.FrameItems().ItemCount() - 1 : gone - 1;
    session.Requantize(draft);
  });
}

void TFrameCommands::CopyFrameToClipbrdActionExecute() {
  TStudioSession& session = Session();
  if (session.FrameCount() == 0) throw EGifError(GifText::ImageIsEmpty);
  CopyBitmapToClipboard(FramePicture(*session.Document->FrameItems().FrameAt(session.SelectedFrame)));
}

void TFrameCommands::MoveSelectedFrame(const char* action, int by) {
  TStudioSession& session = Session();
  const int i = session.SelectedFrame, to = i + by;
  // Both the source and the target must be inside the frame list. For example, Move up on frame 0
  // gives a target of -1 and returns with no edit.
  if (i < 0 || i >= session.FrameCount() || to < 0 || to >= session.FrameCount()) return;
  session.Edit(CommandText(action), [&](TEditDraft& draft) {
    MoveFrame(draft.Document, i, to);
    draft.SelectedFrame = to;
    draft.Change = TDocumentChange::Moved(i, 1, to);
  });
}

void TFrameCommands::MoveUpActionExecute() { MoveSelectedFrame("MoveUpAction", -1); }

void TFrameCommands::MoveDownActionExecute() { MoveSelectedFrame("MoveDownAction", +1); }

void TFrameCommands::ReverseActionExecute() {
  // The whole frame order is reversed on the draft, and the selection is left as the draft has it.
  Session().Edit(CommandText("ReverseAction"), [](TEditDraft& draft) { ReverseFrames(draft.Document); });
}
