#include "editor_commands.h"

#include "clipboard_form.h"
#include "edit_form.h"
#include "frame_list_edits.h"
#include "image_library_form.h"
#include "insert_crop_form.h"
#include "program_folder.h"
#include "studio_session.h"

TEditorCommands::TEditorCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("EditorCommands");
  OnCommand("EditFrameAction", [this] { EditFrameActionExecute(); });
  OnCommand("FromClipboardAction", [this] { FromClipboardActionExecute(); });
  OnCommand("ImportFromClipboardAction", [this] { ImportFromClipboardActionExecute(); });
  OnCommand("FromLibraryAction", [this] { FromLibraryActionExecute(); });
  OnCommand("InsertPiaceAction", [this] { InsertPiaceActionExecute(); });
}

TEditForm& TEditorCommands::EditForm() {
  if (!editForm_) {
    editForm_ = new TEditForm(DialogParent());
    // "Save changes" writes the picture into the document's frame; the display copy
    // and the views follow.
    editForm_->OnSaveFrame = [this](const TBitmap& picture) {
      TStudioSession& session = Session();
      if (session.FrameCount() == 0) return;
      session.Document->FrameItems().FrameAt(session.SelectedFrame)->ReplaceFromGraphic(&picture);
      emit session.FramePicturesChanged();
      session.ReplaceDisplayCopy();
      session.MarkModified();
      session.ShowCurrentFrame();
    };
    editForm_->OnReopenFrame = [this]() -> std::optional<TBitmap> {
      TStudioSession& session = Session();
      if (!session.DisplayCopy() || session.FrameCount() == 0) return std::nullopt;
      return FramePicture(*session.DisplayCopy()->FrameItems().FrameAt(session.SelectedFrame));
    };
  }
  return *editForm_;
}

TClipboardForm& TEditorCommands::ClipboardForm() {
  if (!clipboardForm_) clipboardForm_ = new TClipboardForm(DialogParent());
  return *clipboardForm_;
}

TImageLibraryForm& TEditorCommands::ImageLibraryForm() {
  if (!imageLibraryForm_) imageLibraryForm_ = new TImageLibraryForm(DialogParent());
  imageLibraryForm_->ProgramFolder = ProgramFolder();
  return *imageLibraryForm_;
}

TInsertCropForm& TEditorCommands::InsertCropForm() {
  if (!insertCropForm_) insertCropForm_ = new TInsertCropForm(DialogParent());
  return *insertCropForm_;
}

void TEditorCommands::EditFrameActionExecute() {
  TStudioSession& session = Session();
  if (!session.DisplayCopy() || session.FrameCount() == 0) return;
  TEditForm& form = EditForm();
  form.OpenFrame(FramePicture(*session.DisplayCopy()->FrameItems().FrameAt(session.SelectedFrame)),
                 session.SelectedFrame);
  form.exec();
}

void TEditorCommands::FromClipboardActionExecute() {
  TClipboardForm& form = ClipboardForm();
  if (form.exec() != QDialog::Accepted) return;
  const TBitmap picture = form.PreviewBitmap();
  if (picture.Empty()) return;  // nothing on the clipboard to make a frame of
  TStudioSession& session = Session();
  session.SelectedFrame = InsertFrame(*session.Document, session.SelectedFrame, picture);
  session.ReplaceDisplayCopy();
  session.RefreshFrameLists();
  session.ShowCurrentFrame();
  session.MarkModified();
}

void TEditorCommands::ImportFromClipboardActionExecute() {
  TStudioSession& session = Session();
  if (session.FrameCount() == 0) return;
  TClipboardForm& form = ClipboardForm();
  if (form.exec() != QDialog::Accepted) return;
  const TBitmap picture = form.PreviewBitmap();
  if (picture.Empty()) return;
  session.Document->FrameItems().FrameAt(session.SelectedFrame)->ReplaceFromGraphic(&picture);
  emit session.FramePicturesChanged();
  session.ReplaceDisplayCopy();
  session.ShowCurrentFrame();
  session.MarkModified();
}

void TEditorCommands::FromLibraryActionExecute() {
  TImageLibraryForm& form = ImageLibraryForm();
  if (form.exec() != QDialog::Accepted || form.ChosenFile.isEmpty()) return;
  TStudioSession& session = Session();
  session.SelectedFrame = InsertFrame(*session.Document, session.SelectedFrame, BlankFrameBitmap());
  session.ReplaceDisplayCopy();
  session.ImportIntoFrame(form.ChosenFile);
  session.RefreshFrameLists();
  session.MarkModified();
}

void TEditorCommands::InsertPiaceActionExecute() {
  TStudioSession& session = Session();
  if (session.FrameCount() == 0) return;
  TInsertCropForm& form = InsertCropForm();
  form.SetPicture(FramePicture(*session.Document->FrameItems().FrameAt(session.SelectedFrame)));
  if (form.exec() != QDialog::Accepted) return;
  const QRect place = form.PieceRect();
  const TBitmap piece = form.Piece();
  if (piece.Empty()) return;
  session.SelectedFrame = InsertFrame(*session.Document, session.SelectedFrame, piece);
  // The piece keeps its place on the screen.
  TGifFrame* frame = session.Document->FrameItems().FrameAt(session.SelectedFrame);
  frame->SetFrameLeft(place.left());
  frame->SetFrameTop(place.top());
  session.ReplaceDisplayCopy();
  session.RefreshFrameLists();
  session.ShowCurrentFrame();
  session.MarkModified();
}
