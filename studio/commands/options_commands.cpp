#include "options_commands.h"

#include "options_form.h"
#include "password_vault.h"
#include "program_settings.h"
#include "settings_store.h"
#include "studio_dialogs.h"
#include "studio_session.h"

TOptionsCommands::TOptionsCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("OptionsCommands");
  OnCommand("ProgramOptionsAction", [this] { ProgramOptionsActionExecute(); });
}

void TOptionsCommands::ProgramOptionsActionExecute() { ShowProgramOptions(Session()); }

void ShowProgramOptions(TStudioSession& session, int page) {
  TSettingsStore store;
  // The engine defaults come from the store each time; the e-mail boxes keep what
  // the program holds since its start.
  TProgramSettings shown = LoadSettings(store);
  shown.Server = session.ProgramSettings.Server;
  shown.Port = session.ProgramSettings.Port;
  shown.From = session.ProgramSettings.From;
  shown.User = session.ProgramSettings.User;
  TPropertiesForm& dialog = PropertiesForm();
  if (page >= 0) dialog.ShowPage(page);
  dialog.SetEngineDefaults(&session.EngineDefaults);
  dialog.SetSettings(shown);
  TPasswordVault::Desktop().Probe([&dialog](bool available) { dialog.SetKeyringMissing(!available); });
  const bool accepted = dialog.exec() == QDialog::Accepted;
  const TProgramSettings chosen = dialog.Settings();
  // New defaults serve new documents from the next start; only the dithering has
  // changed at once (the dialog sets it as soon as a button is chosen).
  if (accepted) SaveOptions(chosen, store);
  if (accepted && !chosen.User.isEmpty() && !dialog.Password().isEmpty())
    TPasswordVault::Desktop().Write(TPasswordVault::Account(chosen.User, chosen.Server.trimmed()), dialog.Password());
  session.ProgramSettings.Server = chosen.Server;
  session.ProgramSettings.Port = chosen.Port;
  session.ProgramSettings.From = chosen.From;
  session.ProgramSettings.User = chosen.User;
}
