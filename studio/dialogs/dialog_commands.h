// The commands that hand the animation to the optimization, palette, information and
// extensions dialogs, and take back what they give: Magic optimize, Reduce colors,
// Optimize global color map, Global palette, GIF properties and Extensions. The
// extensions explorer reaches the window through this family.
#pragma once

#include <QObject>

#include "extensions_host.h"

class TReelcraftForm;
class TMagicOptimizeForm;
class TReduceColorsForm;
class TOptimizeGlobalForm;
class TGlobalPaletteForm;
class TGifInfoForm;
class TExtensionsForm;

class TDialogCommands : public QObject, public TExtensionsHost {
  Q_OBJECT
public:
  explicit TDialogCommands(TReelcraftForm& form);

  void MagicOptimizeActionExecute();
  void ReduceColorsActionExecute();
  void OptimizeGlobalColorsActionExecute();
  void GlobalPaletteActionExecute();
  void GIFPropertiesActionExecute();
  void ExtensionsActionExecute();
  // Every frame's colours in one global map of the document.
  void CreateOneGlobalPalette();

  // The explorer's view of the window.
  TGifDocument* Document() override;
  TGifDocument* DisplayCopy() override;
  void RefreshDisplayCopy() override;
  void SelectFrame(int frame) override;
  void ShowCurrentFrame() override;
  void MarkModified() override;
  void RequantizeFrames() override;
  bool PickColor(TGifColorMap& map, TColor& color) override;

private:
  TProgressEvent ProgressToWindow();
  TReelcraftForm& form_;
};

// The dialogs, created once with the main window as their owner.
extern TMagicOptimizeForm* MagicOptimizeForm;
extern TReduceColorsForm* ReduceColorsForm;
extern TOptimizeGlobalForm* OptimizeGlobalForm;
extern TGlobalPaletteForm* GlobalPaletteForm;
extern TGifInfoForm* GIFInfoForm;
extern TExtensionsForm* ExtensionsForm;
