/*
 * Connects the main window to its optimization, palette, information and extensions dialogs, and
 * carries each dialog's result back into the window. Each action returns at once when the window
 * has no document. Otherwise it hands the dialog the document or its display copy, runs the dialog
 * modally, and on OK changes the document first. It then calls ReplaceDisplayCopy and redraws, and
 * applies steps meant only for the saved copy to the new display copy. The dialogs are made once
 * by the constructor, owned by the window, and reached through global pointers that are reset to
 * null when this object is destroyed. The host methods at the end serve the extensions dialog by
 * forwarding to the window.
 */
#include "dialog_commands.h"

#include "color_map_tools.h"
#include "dialog_parts.h"
#include "document_reduction.h"
#include "extensions_form.h"
#include "gif_info_form.h"
#include "gif_optimizer.h"
#include "gif_size_estimate.h"
#include "global_palette_form.h"
#include "magic_optimize_form.h"
#include "message_boxes.h"
#include "optimize_global_form.h"
#include "palette_form.h"
#include "reduce_colors_form.h"
#include "reelcraft_form.h"
#include "studio_actions.h"

// Set by the constructor and reset to null when the commands object is destroyed, so other code
// can test them before use.
TMagicOptimizeForm* MagicOptimizeForm = nullptr;
TReduceColorsForm* ReduceColorsForm = nullptr;
TOptimizeGlobalForm* OptimizeGlobalForm = nullptr;
TGlobalPaletteForm* GlobalPaletteForm = nullptr;
TGifInfoForm* GIFInfoForm = nullptr;
TExtensionsForm* ExtensionsForm = nullptr;

namespace {
constexpr const char* ReduceErrorText = "GIF optimization Error. Try again.";

// Document := copy of source, keeping the events the window wired into it.
void AssignKeepingEvents(TGifDocument& document, const TGifDocument& source) {
  // The handlers are read before Assign and written back after it, so whatever Assign does to
  // them, the document keeps the window's own handlers rather than those of the source copy.
  const TProgressEvent progress = document.OnProgress;
  const TWarningEvent warning = document.OnWarningMessage;
  document.Assign(&source);
  document.OnProgress = progress;
  document.OnWarningMessage = warning;
}
}  // namespace

// The window is the QObject parent, so this object is destroyed with it; the dialogs are children
// of the window too.
TDialogCommands::TDialogCommands(TReelcraftForm& form) : QObject(&form), form_(form) {
  setObjectName("DialogCommands");
  GIFInfoForm = new TGifInfoForm(&form);
  GlobalPaletteForm = new TGlobalPaletteForm(&form);
  MagicOptimizeForm = new TMagicOptimizeForm(&form);
  ReduceColorsForm = new TReduceColorsForm(&form);
  OptimizeGlobalForm = new TOptimizeGlobalForm(&form);
  ExtensionsForm = new TExtensionsForm(*this, &form);
  // Once this object is gone the globals would dangle, so they are reset to null.
  connect(this, &QObject::destroyed, [] {
    MagicOptimizeForm = nullptr;
    ReduceColorsForm = nullptr;
    OptimizeGlobalForm = nullptr;
    GlobalPaletteForm = nullptr;
    GIFInfoForm = nullptr;
    ExtensionsForm = nullptr;
  });
  // The action is looked up by name and may be missing; then the help request does nothing.
  connect(ReduceColorsForm, &TReduceColorsForm::HelpRequested, &form, [&form] {
    if (QAction* help = form.Actions()["HowToUseAction"]) help->trigger();
  });
}

TProgressEvent TDialogCommands::ProgressToWindow() {
  // Only stage, percent and message reach the window; the sender, redraw flag and rectangle are
  // dropped.
  return [this](TPersistent*, TProgressStage stage, int percent, bool, const TRect&, const std::string& message) {
    form_.ShowProgress(stage, percent, message);
  };
}

// --- Magic optimize ---

void TDialogCommands::MagicOptimizeActionExecute() {
  if (!form_.Document) return;
  // The estimate is measured on the display copy, the copy that is saved.
  MagicOptimizeForm->SetDocument(form_.DisplayCopy());
  MagicOptimizeForm->Progress = ProgressToWindow();
  const bool accepted = MagicOptimizeForm->exec() == QDialog::Accepted;
  // Only a complete estimate that came out smaller is applied.
  if (accepted && MagicOptimizeForm->Estimate().Smaller()) {
    TWaitCursor wait;
    // The optimization is applied to the document, and the display copy is then rebuilt from it.
    MagicOptimize(*form_.Document);
    form_.ReplaceDisplayCopy();
    form_.RefreshFrameLists();
    form_.ShowCurrentFrame();
  }
  form_.MarkModified();
}

// --- Reduce colors ---

void TDialogCommands::ReduceColorsActionExecute() {
  if (!form_.Document) return;
  // The selected frame goes with both documents, and the reduction below is given the same frame.
  ReduceColorsForm->SetDocuments(form_.Document.get(), form_.DisplayCopy(), form_.SelectedFrame);
  ReduceColorsForm->Progress = ProgressToWindow();
  if (ReduceColorsForm->exec() == QDialog::Accepted) {
    const TReduceChoices choices = ReduceColorsForm->Choices();
    TWaitCursor wait;
    // The frames are reduced on a copy, so an error half-way leaves the document whole.
    TGifDocument reduced;
    // An exception from ReduceDocumentColors leaves the copy half-done and the window's document
    // untouched.
    reduced.Assign(form_.Document.get());
    reduced.OnProgress = ProgressToWindow();
    try {
      ReduceDocumentColors(reduced, choices, form_.SelectedFrame);
      // The document takes the result only after the reduction returned, keeping its own event
      // handlers.
      AssignKeepingEvents(*form_.Document, reduced);
      SetReduceChoices(*form_.Document, choices);
      form_.Document->ConversionDither = choices.Dither;
      // The display copy is replaced before the one palette is built into it, so the palette lands
      // in the new copy.
      form_.ReplaceDisplayCopy();
      // The one palette goes only into the copy that is saved.
      if (choices.OnePalette) BuildGlobalColorMap(*form_.DisplayCopy());
      form_.RefreshFrameLists();
      form_.ShowCurrentFrame();
    } catch (const std::exception&) {
      ShowErrorNotice(&form_, ReduceErrorText);
    }
  }
  form_.MarkModified();
}

// --- Global colour map ---

void TDialogCommands::CreateOneGlobalPalette() {
  if (!form_.Document) return;
  // Frames are requantized first, so the global map is built from the frames as they then are.
  form_.RequantizeFrames();
  BuildGlobalColorMap(*form_.Document);
  form_.ReplaceDisplayCopy();
  form_.ShowCurrentFrame();
  form_.MarkModified();
}

void TDialogCommands::OptimizeGlobalColorsActionExecute() {
  if (!form_.Document) return;
  // Sources are functions rather than pointers because CreateGlobalPalette replaces the display
  // copy while the dialog is open; a pointer taken earlier could be stale.
  OptimizeGlobalForm->DocumentSource = [this] { return form_.Document.get(); };
  OptimizeGlobalForm->DisplayCopySource = [this] { return form_.DisplayCopy(); };
  OptimizeGlobalForm->CreateGlobalPalette = [this] { CreateOneGlobalPalette(); };
  OptimizeGlobalForm->Progress = ProgressToWindow();
  // EnsureGlobalColors is asked only after OK; when it returns false nothing is merged.
  if (OptimizeGlobalForm->exec() == QDialog::Accepted && OptimizeGlobalForm->EnsureGlobalColors()) {
    TWaitCursor wait;
    MergeGlobalColors(*form_.Document, OptimizeGlobalForm->Depth());
    form_.ReplaceDisplayCopy();
    // Unused entries dropped and every map merged: in the saved copy only.
    CompactGlobalColorMap(*form_.DisplayCopy());
    form_.ShowCurrentFrame();
  }
  form_.MarkModified();
}

void TDialogCommands::GlobalPaletteActionExecute() {
  if (!form_.Document) return;
  // An empty global map needs consent to create; declining leaves everything as it was.
  if (form_.DisplayCopy()->ScreenColorMap().ColorCount() == 0 &&
      !AskAttention(&form_, "Global color map is not exists. Create?"))
    return;
  // Runs whether or not a map existed, so an existing global map is rebuilt as well.
  CreateOneGlobalPalette();
  GlobalPaletteForm->MapSource = [this]() -> TGifColorMap* {
    return form_.DisplayCopy() ? &form_.DisplayCopy()->ScreenColorMap() : nullptr;
  };
  // The edit goes into the shown map, and the whole shown map is then copied into the document.
  // The document holds the change before ReplaceDisplayCopy puts a new copy in place for MapSource
  // to read.
  GlobalPaletteForm->ColorChanged = [this](int index, TColor color) {
    TGifColorMap& shown = form_.DisplayCopy()->ScreenColorMap();
    shown.SetColorAt(index, color);
    form_.Document->ScreenColorMap().Assign(shown);
    form_.Document->ScreenColorMap().SetColorAt(index, color);
    form_.ReplaceDisplayCopy();
    form_.ShowCurrentFrame();
    form_.MarkModified();
  };
  GlobalPaletteForm->exec();
  // Frames are requantized once the dialog closes, after all colour edits.
  form_.RequantizeFrames();
  form_.MarkModified();
}

// --- GIF properties ---

void TDialogCommands::GIFPropertiesActionExecute() {
  if (!form_.Document) return;
  GIFInfoForm->SetDocuments(form_.Document.get(), form_.DisplayCopy());
  if (GIFInfoForm->exec() != QDialog::Accepted) return;
  // Only the logical screen size is taken from the dialog; the display copy is then rebuilt from
  // the document.
  form_.Document->ScreenHeader().SetScreenSize(GIFInfoForm->ScreenWidth(), GIFInfoForm->ScreenHeight());
  form_.ReplaceDisplayCopy();
  form_.ShowCurrentFrame();
  form_.MarkModified();
}

// --- Extensions ---

void TDialogCommands::ExtensionsActionExecute() {
  // The dialog reaches the window through the host methods below.
  if (form_.Document) ExtensionsForm->exec();
}

TGifDocument* TDialogCommands::Document() { return form_.Document.get(); }
TGifDocument* TDialogCommands::DisplayCopy() { return form_.DisplayCopy(); }
void TDialogCommands::RefreshDisplayCopy() { form_.ReplaceDisplayCopy(); }
void TDialogCommands::SelectFrame(int frame) {
  form_.SelectedFrame = frame;
  form_.ShowCurrentFrame();
}
void TDialogCommands::ShowCurrentFrame() { form_.ShowCurrentFrame(); }
void TDialogCommands::MarkModified() { form_.MarkModified(); }
void TDialogCommands::RequantizeFrames() { form_.RequantizeFrames(); }

bool TDialogCommands::PickColor(TGifColorMap& map, TColor& color) {
  // With no palette dialog there is nothing to pick from, so no colour is chosen.
  if (!PaletteForm) return false;
  PaletteForm->PaletteColorMap = &map;
  if (PaletteForm->Execute() != QDialog::Accepted) return false;
  // The colour is written only on OK; on cancel the caller's value is left unchanged.
  color = PaletteForm->SelectedColor;
  return true;
}
