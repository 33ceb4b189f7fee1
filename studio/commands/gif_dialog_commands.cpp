#include "gif_dialog_commands.h"

#include "extensions_form.h"
#include "gif_info_form.h"
#include "global_palette_form.h"
#include "message_boxes.h"
#include "optimize_dialog_commands.h"
#include "palette_form.h"
#include "studio_actions.h"
#include "studio_dialogs.h"
#include "studio_session.h"
#include "studio_texts.h"

TGifDialogCommands::TGifDialogCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("GifDialogCommands");
  OnCommand("GIFPropertiesAction", [this] { GIFPropertiesActionExecute(); });
  OnCommand("GlobalPaletteAction", [this] { GlobalPaletteActionExecute(); });
  OnCommand("ExtensionsAction", [this] { ExtensionsActionExecute(); });
}

void TGifDialogCommands::GIFPropertiesActionExecute() {
  TStudioSession& session = Session();
  if (!session.Document) return;
  TGifInfoForm& dialog = GIFInfoForm();
  dialog.SetDocuments(session.Document.get(), session.DisplayCopy());
  if (dialog.exec() != QDialog::Accepted) return;
  // Stored as entered, even smaller than the frames.
  const int width = dialog.ScreenWidth(), height = dialog.ScreenHeight();
  session.Edit(CommandText("GIFPropertiesAction"), [&](TEditDraft& draft) {
    draft.Document.ScreenHeader().SetScreenSize(width, height);
    draft.Change = TDocumentChange::Screen();
  });
}

void TGifDialogCommands::GlobalPaletteActionExecute() {
  TStudioSession& session = Session();
  if (!session.Document) return;
  // Looking at the map changes nothing: a global palette is only made when there is
  // none and the user asks for one (merging every frame's colours into one map loses
  // colours once they are more than 256).
  if (session.DisplayCopy()->ScreenColorMap().ColorCount() == 0) {
    if (!AskAttention(DialogParent(), "Global color map is not exists. Create?")) return;
    CreateOneGlobalPalette(Actions());
  }
  TGlobalPaletteForm& dialog = GlobalPaletteForm();
  dialog.MapSource = [&session]() -> TGifColorMap* {
    return session.DisplayCopy() ? &session.DisplayCopy()->ScreenColorMap() : nullptr;
  };
  dialog.ColorChanged = [&session](int index, TColor color) {
    // The map as shown (with the save options) becomes the document's, recoloured.
    TGifColorMap& shown = session.DisplayCopy()->ScreenColorMap();
    shown.SetColorAt(index, color);
    std::vector<TColor> colors;
    for (int i = 0; i < shown.ColorCount(); ++i) colors.push_back(shown.ColorAt(i));
    session.Edit(StudioText::PaletteColorCommand, [&](TEditDraft& draft) {
      TGifColorMap& map = draft.Document.ScreenColorMap();
      map.ClearColors();
      for (TColor c : colors) map.AppendColor(c);
      draft.Document.ScreenColorMap().SetColorAt(index, color);
      draft.Change = TDocumentChange::Screen();
    });
  };
  // A recoloured entry has marked the document modified already.
  dialog.exec();
}

TExtensionsForm& TGifDialogCommands::ExtensionsForm() {
  if (!extensionsForm_) extensionsForm_ = new TExtensionsForm(*this, DialogParent());
  return *extensionsForm_;
}

void TGifDialogCommands::ExtensionsActionExecute() {
  TStudioSession& session = Session();
  if (!session.Document) return;
  // The explorer edits the document in place: what it changed is one command,
  // taken back to the document as it was when the explorer opened.
  std::unique_ptr<TGifDocument> before = session.DocumentSnapshot();
  changedInPlace_ = false;
  ExtensionsForm().exec();
  if (changedInPlace_) session.RecordEditMade(CommandText("ExtensionsAction"), std::move(before));
  changedInPlace_ = false;
}

TGifDocument* TGifDialogCommands::Document() { return Session().Document.get(); }
TGifDocument* TGifDialogCommands::DisplayCopy() { return Session().DisplayCopy(); }
void TGifDialogCommands::RefreshDisplayCopy() { Session().ReplaceDisplayCopy(); }
void TGifDialogCommands::SelectFrame(int frame) { Session().SelectFrame(frame); }
void TGifDialogCommands::ShowCurrentFrame() { Session().ShowCurrentFrame(); }
void TGifDialogCommands::MarkModified() {
  // Recorded as one command when the explorer closes (the history marks it modified).
  changedInPlace_ = true;
  Session().ReplaceDisplayCopy();
}
void TGifDialogCommands::RequantizeFrames() {
  changedInPlace_ = true;
  Session().RequantizeFrames();
}

bool TGifDialogCommands::PickColor(TGifColorMap& map, TColor& color) {
  TPaletteForm& picker = PaletteForm();
  picker.PaletteColorMap = &map;
  if (picker.Execute() != QDialog::Accepted) return false;
  color = picker.SelectedColor;
  return true;
}
