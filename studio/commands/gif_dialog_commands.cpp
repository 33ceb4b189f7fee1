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
  session.Document->ScreenHeader().SetScreenSize(dialog.ScreenWidth(), dialog.ScreenHeight());
  session.ReplaceDisplayCopy();
  session.ShowCurrentFrame();
  session.MarkModified();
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
    TGifColorMap& shown = session.DisplayCopy()->ScreenColorMap();
    shown.SetColorAt(index, color);
    session.Document->ScreenColorMap().Assign(shown);
    session.Document->ScreenColorMap().SetColorAt(index, color);
    session.ReplaceDisplayCopy();
    session.ShowCurrentFrame();
    session.MarkModified();
  };
  // A recoloured entry has marked the document modified already.
  dialog.exec();
}

TExtensionsForm& TGifDialogCommands::ExtensionsForm() {
  if (!extensionsForm_) extensionsForm_ = new TExtensionsForm(*this, DialogParent());
  return *extensionsForm_;
}

void TGifDialogCommands::ExtensionsActionExecute() {
  if (Session().Document) ExtensionsForm().exec();
}

TGifDocument* TGifDialogCommands::Document() { return Session().Document.get(); }
TGifDocument* TGifDialogCommands::DisplayCopy() { return Session().DisplayCopy(); }
void TGifDialogCommands::RefreshDisplayCopy() { Session().ReplaceDisplayCopy(); }
void TGifDialogCommands::SelectFrame(int frame) { Session().SelectFrame(frame); }
void TGifDialogCommands::ShowCurrentFrame() { Session().ShowCurrentFrame(); }
void TGifDialogCommands::MarkModified() { Session().MarkModified(); }
void TGifDialogCommands::RequantizeFrames() { Session().RequantizeFrames(); }

bool TGifDialogCommands::PickColor(TGifColorMap& map, TColor& color) {
  TPaletteForm& picker = PaletteForm();
  picker.PaletteColorMap = &map;
  if (picker.Execute() != QDialog::Accepted) return false;
  color = picker.SelectedColor;
  return true;
}
