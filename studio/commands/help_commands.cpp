/*
 * Wires the Help menu's four commands to the guide page beside the program, the home page, a
 * support mail and the About box.
 */
#include "help_commands.h"

#include "page_window.h"
#include "program_folder.h"
#include "shell.h"
#include "small_forms.h"
#include "studio_dialogs.h"
#include "studio_texts.h"

THelpCommands::THelpCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("HelpCommands");
  // The guide's path is the program's folder plus the page name, shown in a window owned by the
  // dialog parent.
  OnCommand("HowToUseAction", [this] { ShowPage(DialogParent(), ProgramFolder() + "/" + StudioText::HelpPage); });
  OnCommand("HomePageAction", [] { OpenHomePage(); });
  OnCommand("MailToUsAction", [] { OpenSupportMail(); });
  OnCommand("AboutAction", [] { AboutForm().exec(); });
}
