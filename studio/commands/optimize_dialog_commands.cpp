#include "optimize_dialog_commands.h"

#include "background_work.h"
#include "color_map_tools.h"
#include "dialog_parts.h"
#include "document_reduction.h"
#include "gif_optimizer.h"
#include "gif_size_estimate.h"
#include "magic_optimize_form.h"
#include "message_boxes.h"
#include "optimize_global_form.h"
#include "reduce_colors_form.h"
#include "studio_actions.h"
#include "studio_dialogs.h"
#include "studio_session.h"

namespace {
constexpr const char* ReduceErrorText = "GIF optimization Error. Try again.";
}  // namespace

void AssignKeepingEvents(TGifDocument& document, const TGifDocument& source) {
  const TProgressEvent progress = document.OnProgress;
  const TWarningEvent warning = document.OnWarningMessage;
  document.Assign(&source);
  document.OnProgress = progress;
  document.OnWarningMessage = warning;
}

TProgressEvent SessionProgress(TStudioSession& session) {
  return [&session](TPersistent*, TProgressStage stage, int percent, bool, const TRect&, const std::string& message) {
    if (session.ShowProgress) session.ShowProgress(stage, percent, message);
  };
}

void CreateOneGlobalPalette(TStudioActions& actions) {
  if (QAction* command = actions["OnePaletteAction"]) command->trigger();
}

TOptimizeDialogCommands::TOptimizeDialogCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("OptimizeDialogCommands");
  OnCommand("MagicOptimizeAction", [this] { MagicOptimizeActionExecute(); });
  OnCommand("ReduceColorsAction", [this] { ReduceColorsActionExecute(); });
  OnCommand("OptimizeGlobalColorsAction", [this] { OptimizeGlobalColorsActionExecute(); });
}

void TOptimizeDialogCommands::MagicOptimizeActionExecute() {
  TStudioSession& session = Session();
  if (!session.Document) return;
  TMagicOptimizeForm& dialog = MagicOptimizeForm();
  dialog.SetDocument(session.DisplayCopy());
  dialog.TestSettings = session.EngineDefaults;
  dialog.Progress = SessionProgress(session);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // Only a complete estimate that came out smaller is applied.
  if (accepted && dialog.Estimate().Smaller()) {
    TGifDocument optimized;
    optimized.Assign(session.Document.get());
    if (RunOnDocument(optimized, GifText::Optimizing, [&](TWorkControl&) { MagicOptimize(optimized); }) == TWorkResult::Cancelled)
      return;
    AssignKeepingEvents(*session.Document, optimized);
    session.ReplaceDisplayCopy();
    session.RefreshFrameLists();
    session.ShowCurrentFrame();
  }
  session.MarkModified();
}

void TOptimizeDialogCommands::ReduceColorsActionExecute() {
  TStudioSession& session = Session();
  if (!session.Document) return;
  TReduceColorsForm& dialog = ReduceColorsForm();
  dialog.SetDocuments(session.Document.get(), session.DisplayCopy(), session.SelectedFrame);
  dialog.SetDefaultBits(session.EngineDefaults.DefaultReductionBits);
  dialog.Progress = SessionProgress(session);
  // A colour-count button sets the default at once, even when the dialog is cancelled.
  QMetaObject::Connection bits = connect(&dialog, &TReduceColorsForm::BitsChosen, this,
                                         [&session](int value) { session.EngineDefaults.DefaultReductionBits = value; });
  QMetaObject::Connection help = connect(&dialog, &TReduceColorsForm::HelpRequested, this, [this] {
    if (QAction* howTo = Actions()["HowToUseAction"]) howTo->trigger();
  });
  const bool accepted = dialog.exec() == QDialog::Accepted;
  disconnect(bits);
  disconnect(help);
  if (accepted) {
    const TReduceChoices choices = dialog.Choices();
    // The frames are reduced on a copy, off this thread, so an error half-way or a
    // Cancel leaves the document whole.
    TGifDocument reduced;
    reduced.Assign(session.Document.get());
    const int selected = session.SelectedFrame;
    try {
      if (RunOnDocument(reduced, GifText::Optimizing,
                    [&](TWorkControl&) { ReduceDocumentColors(reduced, choices, selected); }) == TWorkResult::Cancelled)
        return;
      AssignKeepingEvents(*session.Document, reduced);
      SetReduceChoices(*session.Document, choices);
      session.Document->ConversionDither = choices.Dither;
      // The one palette goes only into the copy that is shown and saved, each time
      // it is made.
      TOutputChoices output = session.OutputChoices();
      output.OnePalette = choices.OnePalette;
      session.SetOutputChoices(output);
      session.RefreshFrameLists();
      session.ShowCurrentFrame();
    } catch (const std::exception&) {
      ShowErrorNotice(DialogParent(), ReduceErrorText);
    }
  }
  session.MarkModified();
}

void TOptimizeDialogCommands::OptimizeGlobalColorsActionExecute() {
  TStudioSession& session = Session();
  if (!session.Document) return;
  TOptimizeGlobalForm& dialog = OptimizeGlobalForm();
  dialog.DocumentSource = [&session] { return session.Document.get(); };
  dialog.DisplayCopySource = [&session] { return session.DisplayCopy(); };
  dialog.CreateGlobalPalette = [this] { CreateOneGlobalPalette(Actions()); };
  dialog.Progress = SessionProgress(session);
  if (dialog.exec() == QDialog::Accepted && dialog.EnsureGlobalColors()) {
    TWaitCursor wait;
    MergeGlobalColors(*session.Document, dialog.Depth());
    // Unused entries dropped and every map merged: in the copy that is shown and
    // saved only, each time it is made.
    TOutputChoices output = session.OutputChoices();
    output.CompactColorMap = true;
    session.SetOutputChoices(output);
    session.ShowCurrentFrame();
  }
  session.MarkModified();
}
