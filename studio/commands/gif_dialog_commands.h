// The GIF menu's dialogs: GIF properties, Global palette and the extensions explorer,
// which reaches the session through this family.
#pragma once

#include <memory>

#include "command_family.h"
#include "extensions_host.h"

class TExtensionsForm;

class TGifDialogCommands : public TCommandFamily, public TExtensionsHost {
  Q_OBJECT
public:
  explicit TGifDialogCommands(const TCommandContext& context);

  void GIFPropertiesActionExecute();
  void GlobalPaletteActionExecute();
  void ExtensionsActionExecute();
  // The explorer, made the first time it is wanted.
  TExtensionsForm& ExtensionsForm();

  // The explorer's view of the session.
  TGifDocument* Document() override;
  TGifDocument* DisplayCopy() override;
  void RefreshDisplayCopy() override;
  void SelectFrame(int frame) override;
  void ShowCurrentFrame() override;
  void MarkModified() override;
  void RequantizeFrames() override;
  bool PickColor(TGifColorMap& map, TColor& color) override;

private:
  TExtensionsForm* extensionsForm_ = nullptr;
  // The explorer changed the document while it was open.
  bool changedInPlace_ = false;
};
