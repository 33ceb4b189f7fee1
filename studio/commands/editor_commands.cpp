/*
 * Opens the frame editor and the picture dialogs, and turns what they return into document edits
 * through the session's Edit, which hands each lambda a draft to change and a change record to
 * fill in. The dialogs are parented to the dialog window and held by QPointer, so if that window
 * deletes one, the getter makes a new one. The editor opens on the selected frame of the display
 * copy, with the screen as it stood before that frame as its onion skin, and its save callback
 * writes the picture back into the selected frame.
 */
#include "editor_commands.h"

#include "clipboard_form.h"
#include "edit_form.h"
#include "frame_list_edits.h"
#include "image_library_form.h"
#include "insert_crop_form.h"
#include "onion_skin.h"
#include "program_folder.h"
#include "screen_composer.h"
#include "studio_session.h"
#include "studio_texts.h"

namespace {
// What the viewer sees just before frame `index`, cut to that frame's rectangle; an
// empty bitmap for the first frame. Pixels no frame has painted stay see-through.
TBitmap ScreenBefore(TGifDocument& document, int index) {
  // Index 0 has nothing before it, and an index past the last frame has no frame; both give an
  // empty bitmap.
  if (index <= 0 || index >= document.FrameItems().ItemCount()) return TBitmap();
  TScreenComposer composer(document.Width(), document.Height());
  // Every earlier frame is played onto the composer in order; for index 3 that is frames 0, 1 and
  // 2.
  for (int i = 0; i < index; ++i) composer.Show(*document.FrameItems().FrameAt(i));
  const TGifFrame& frame = *document.FrameItems().FrameAt(index);
  const int left = frame.FrameLeft(), top = frame.FrameTop();
  const int width = frame.FrameWidth(), height = frame.FrameHeight();
  if (width <= 0 || height <= 0) return TBitmap();
  TBitmap picture(width, height, 24);
  // The mask starts at 1 (see-through) for every pixel and drops to 0 only where the composed
  // screen holds a painted pixel.
  std::vector<uint8_t> mask(size_t(width) * height, 1);
  const std::vector<TScreenPixel>& screen = composer.Screen();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width; ++x, row += 3) {
      const int sx = left + x, sy = top + y;
      // Parts of the frame reaching past the screen's right or bottom edge stay see-through
      // instead of being read outside the screen buffer.
      if (sx >= composer.Width() || sy >= composer.Height()) continue;
      const TScreenPixel p = screen[size_t(sy) * composer.Width() + sx];
      if (!IsPainted(p)) continue;
      // The packed screen value is unpacked low byte first into three bytes per pixel: 0x00FF8040
      // writes 0x40, 0x80, 0xFF.
      row[0] = uint8_t(p), row[1] = uint8_t(p >> 8), row[2] = uint8_t(p >> 16);
      mask[size_t(y) * width + x] = 0;
    }
  }
  picture.SetMask(std::move(mask));
  return picture;
}

void ReplaceSelectedFrame(TEditDraft& draft, const TBitmap& picture) {
  // The frame's picture is replaced in place, and the change record names that single frame.
  draft.Document.FrameItems().FrameAt(draft.SelectedFrame)->ReplaceFromGraphic(&picture);
  draft.Change = TDocumentChange::Frame(draft.SelectedFrame);
}
}  // namespace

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
      // With no frames left there is no selected frame to save into, so the save is dropped.
      if (session.FrameCount() == 0) return;
      session.Edit(StudioText::EditorSaveCommand, [&](TEditDraft& draft) {
        ReplaceSelectedFrame(draft, picture);
      });
    };
    editForm_->OnReopenFrame = [this]() -> std::optional<TBitmap> {
      TStudioSession& session = Session();
      // Reopen reads from the display copy, the same source the Edit command opens from, and gives
      // nothing when there is no copy or no frame.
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
  // The program folder is set on every request, not only when the form is first made.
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
  // The onion skin is refreshed on every opening, so it always matches the frame being edited.
  form.OnionSkin->SetPreviousFrame(ScreenBefore(*session.DisplayCopy(), session.SelectedFrame));
  form.exec();
}

void TEditorCommands::FromClipboardActionExecute() {
  TClipboardForm& form = ClipboardForm();
  if (form.exec() != QDialog::Accepted) return;
  const TBitmap picture = form.PreviewBitmap();
  if (picture.Empty()) return;  // nothing on the clipboard to make a frame of
  Session().Edit(CommandText("FromClipboardAction"), [&](TEditDraft& draft) {
    // InsertFrame returns the new frame's index; that index becomes both the selection and the
    // start of the one-frame insertion in the change record.
    draft.SelectedFrame = InsertFrame(draft.Document, draft.SelectedFrame, picture);
    draft.Change = TDocumentChange::Inserted(draft.SelectedFrame, 1);
  });
}

void TEditorCommands::ImportFromClipboardActionExecute() {
  TStudioSession& session = Session();
  if (session.FrameCount() == 0) return;
  TClipboardForm& form = ClipboardForm();
  if (form.exec() != QDialog::Accepted) return;
  const TBitmap picture = form.PreviewBitmap();
  if (picture.Empty()) return;
  session.Edit(CommandText("ImportFromClipboardAction"),
               [&](TEditDraft& draft) { ReplaceSelectedFrame(draft, picture); });
}

void TEditorCommands::FromLibraryActionExecute() {
  TImageLibraryForm& form = ImageLibraryForm();
  if (form.exec() != QDialog::Accepted || form.ChosenFile.isEmpty()) return;
  // A new frame at the selected position, filled from the file, as one command.
  Session().ImportPictureFile(form.ChosenFile, TStudioSession::TImportPlace::NewFrameHere);
}

void TEditorCommands::InsertPiaceActionExecute() {
  TStudioSession& session = Session();
  if (session.FrameCount() == 0) return;
  TInsertCropForm& form = InsertCropForm();
  // The piece is cut from the session's Document, whereas Edit opens from the display copy.
  form.SetPicture(FramePicture(*session.Document->FrameItems().FrameAt(session.SelectedFrame)));
  if (form.exec() != QDialog::Accepted) return;
  const QRect place = form.PieceRect();
  const TBitmap piece = form.Piece();
  // An empty piece makes no edit and leaves no undo step.
  if (piece.Empty()) return;
  session.Edit(CommandText("InsertPiaceAction"), [&](TEditDraft& draft) {
    draft.SelectedFrame = InsertFrame(draft.Document, draft.SelectedFrame, piece);
    // The piece keeps its place on the screen.
    TGifFrame* frame = draft.Document.FrameItems().FrameAt(draft.SelectedFrame);
    frame->SetFrameLeft(place.left());
    frame->SetFrameTop(place.top());
    draft.Change = TDocumentChange::Inserted(draft.SelectedFrame, 1);
  });
}
