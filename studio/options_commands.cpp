#include "options_commands.h"

#include "options_form.h"
#include "program_settings.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "studio_actions.h"

TPropertiesForm* PropertiesForm = nullptr;

TOptionsCommands::TOptionsCommands(TReelcraftForm& form) : QObject(&form), form_(form) {
  setObjectName("OptionsCommands");
  connect(form.Actions()["ProgramOptionsAction"], &QAction::triggered, this,
          [this] { form_.RunCommand([this] { ProgramOptionsActionExecute(); }); });
}

void TOptionsCommands::ProgramOptionsActionExecute() {
  if (!PropertiesForm) return;
  TSettingsStore store;
  // The engine defaults come from the store each time; the e-mail boxes keep what
  // the program holds since its start.
  TProgramSettings shown = LoadSettings(store);
  shown.Server = form_.ProgramSettings.Server;
  shown.Port = form_.ProgramSettings.Port;
  shown.From = form_.ProgramSettings.From;
  PropertiesForm->SetSettings(shown);
  const bool accepted = PropertiesForm->exec() == QDialog::Accepted;
  const TProgramSettings chosen = PropertiesForm->Settings();
  // New defaults serve new documents from the next start; only the dithering has
  // changed at once (the dialog sets it as soon as a button is chosen).
  if (accepted) SaveOptions(chosen, store);
  form_.ProgramSettings.Server = chosen.Server;
  form_.ProgramSettings.Port = chosen.Port;
  form_.ProgramSettings.From = chosen.From;
}
