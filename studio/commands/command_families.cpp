/*
 * Lists the makers of the command families the main window creates, one function pointer per
 * family type, each of which returns a new family built from the shared command context.
 */
#include "animation_commands.h"
#include "command_family.h"
#include "editor_commands.h"
#include "export_commands.h"
#include "file_commands.h"
#include "gif_dialog_commands.h"
#include "frame_commands.h"
#include "help_commands.h"
#include "mail_commands.h"
#include "optimize_dialog_commands.h"
#include "options_commands.h"
#include "play_commands.h"
#include "record_commands.h"
#include "save_commands.h"
#include "scan_commands.h"
#include "size_commands.h"
#include "text3d_commands.h"

const std::vector<TCommandFamilyMaker>& CommandFamilies() {
  // Built once, on the first call, and kept for the program's life, so every caller gets the same
  // list; a family placed earlier in it is made earlier.
  static const std::vector<TCommandFamilyMaker> families = {
      MakeFamily<TFileCommands>,    MakeFamily<TSaveCommands>, MakeFamily<TPlayCommands>, MakeFamily<TFrameCommands>,
      MakeFamily<TAnimationCommands>, MakeFamily<TEditorCommands>,
      MakeFamily<TOptionsCommands>, MakeFamily<THelpCommands>, MakeFamily<TText3DCommands>, MakeFamily<TScanCommands>, MakeFamily<TMailCommands>,
      MakeFamily<TGifDialogCommands>, MakeFamily<TOptimizeDialogCommands>,
      MakeFamily<TRecordCommands>,
      MakeFamily<TExportCommands>,
      MakeFamily<TSizeCommands>,
  };
  return families;
}
