/*
 * Runs the three Optimize dialogs against the session's document. Each dialog first looks at the
 * display copy, and an accepted answer becomes one undoable Session().Edit on a draft. Long steps
 * report through SessionProgress, which forwards to the session's progress callback. Magic
 * optimize and Reduce colors do their work inside session.RunOnDraft; Optimize global merges the
 * maps directly under a wait cursor. Two of the changes also set a save option on the draft, which
 * affects what is shown and saved rather than the frames themselves.
 */
#include "optimize_dialog_commands.h"

#include "background_work.h"
#include "color_map_tools.h"
#include "studio_dialog_parts.h"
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

TProgressEvent SessionProgress(TStudioSession& session) {
  // The sender, the flag and the rectangle are dropped, and only the stage, percent and message
  // are passed on. Nothing is forwarded when the session has no ShowProgress set.
  return [&session](TPersistent*, TProgressStage stage, int percent, bool, const TRect&, const std::string& message) {
    if (session.ShowProgress) session.ShowProgress(stage, percent, message);
  };
}

void CreateOneGlobalPalette(TStudioActions& actions) {
  // The command is triggered through its action, so this does exactly what the menu item does;
  // nothing happens if the action is absent.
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
  // The dialog tests on the display copy with the engine defaults, so looking at the estimate does
  // not alter the document.
  dialog.SetDocument(session.DisplayCopy());
  dialog.TestSettings = session.EngineDefaults;
  dialog.Progress = SessionProgress(session);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // Only a complete estimate that came out smaller is applied.
  if (accepted && dialog.Estimate().Smaller()) {
    session.Edit(CommandText("MagicOptimizeAction"), [&session](TEditDraft& draft) {
      // The optimisation runs on the draft's document through RunOnDraft, which also shows the
      // Optimizing progress text.
      session.RunOnDraft(draft, GifText::Optimizing, [](TGifDocument& document) { MagicOptimize(document); });
    });
  }
}

void TOptimizeDialogCommands::ReduceColorsActionExecute() {
  TStudioSession& session = Session();
  if (!session.Document) return;
  TReduceColorsForm& dialog = ReduceColorsForm();
  // The dialog gets both the document and its display copy, plus the selected frame, which the
  // reduction choices may apply to.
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
  // Both connections are removed before the answer is acted on, whether or not it was accepted.
  disconnect(bits);
  disconnect(help);
  if (accepted) {
    const TReduceChoices choices = dialog.Choices();
    // The frames are reduced on the edit's copy, off this thread, so an error half-way
    // or a Cancel leaves the document whole.
    try {
      session.Edit(CommandText("ReduceColorsAction"), [&](TEditDraft& draft) {
        // The selection is read from the draft because the reduction runs on the draft's document.
        const int selected = draft.SelectedFrame;
        if (!session.RunOnDraft(draft, GifText::Optimizing, [&](TGifDocument& document) {
              ReduceDocumentColors(document, choices, selected);
            }))
          return;
        SetReduceChoices(draft.Document, choices);
        draft.Document.ConversionDither = choices.Dither;
        // The one palette is a save option: applied to each copy shown and saved.
        draft.SaveOptions.OnePalette = choices.OnePalette;
      });
    } catch (const std::exception&) {
      // Any std::exception from the edit is replaced by one fixed notice rather than its own
      // message.
      ShowErrorNotice(DialogParent(), ReduceErrorText);
    }
  }
}

void TOptimizeDialogCommands::OptimizeGlobalColorsActionExecute() {
  TStudioSession& session = Session();
  if (!session.Document) return;
  TOptimizeGlobalForm& dialog = OptimizeGlobalForm();
  // These are callables rather than pointers, so the dialog reads the session's current document
  // and display copy each time it asks.
  dialog.DocumentSource = [&session] { return session.Document.get(); };
  dialog.DisplayCopySource = [&session] { return session.DisplayCopy(); };
  // The dialog can create a global palette through the same command as the menu.
  dialog.CreateGlobalPalette = [this] { CreateOneGlobalPalette(Actions()); };
  dialog.Progress = SessionProgress(session);
  // The merge also needs EnsureGlobalColors to succeed after the dialog is accepted.
  if (dialog.exec() == QDialog::Accepted && dialog.EnsureGlobalColors()) {
    TWaitCursor wait;
    const int depth = dialog.Depth();
    // The depth is captured by value before the edit, so the lambda does not depend on the dialog
    // after it returns.
    session.Edit(CommandText("OptimizeGlobalColorsAction"), [depth](TEditDraft& draft) {
      MergeGlobalColors(draft.Document, depth);
      // Unused entries dropped and every map merged: a save option, applied to each
      // copy shown and saved.
      draft.SaveOptions.CompactColorMap = true;
    });
  }
}
