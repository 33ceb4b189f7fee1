/*
 * Opens the mail dialog for the current animation, filled with the four e-mail fields the session
 * holds, after offering to save changes first.
 */
#include "mail_commands.h"

#include "options_commands.h"
#include "password_vault.h"
#include "send_mail_form.h"
#include "studio_dialogs.h"
#include "studio_session.h"

namespace {

// Index of the options dialog page that the mail dialog's options button opens.
constexpr int MailOptionsPage = 1;  // "E-Mail"

// Only the server, port, sender and user are copied; the other program settings are not passed to
// the mail dialog.
TMailSettings MailSettingsOf(const TProgramSettings& settings) {
  return {settings.Server, settings.Port, settings.From, settings.User};
}

}  // namespace

TMailCommands::TMailCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("MailCommands");
  OnCommand("SendByMailAction", [this] { SendByMailActionExecute(); });
}

void TMailCommands::SendByMailActionExecute() {
  TStudioSession& session = Session();
  // A modified animation is sent only if the save question is answered so that the session allows
  // it.
  if (session.Modified() && !session.ConfirmSaveChanges()) return;
  TSendMailForm& dialog = SendMailForm();
  dialog.SetPasswordVault(&TPasswordVault::Desktop());
  dialog.SetMailSettings(MailSettingsOf(session.ProgramSettings));
  // After the options dialog closes, the mail dialog's values are refreshed from the session,
  // which that dialog updates on any answer.
  dialog.OpenOptions = [&session](TMailSettings& mail) {
    ShowProgramOptions(session, MailOptionsPage);
    mail = MailSettingsOf(session.ProgramSettings);
  };
  // A never-saved animation has no file to attach.
  dialog.SetAttachment(session.CurrentFileName);
  dialog.exec();
}
