/*
 * Holds the fixed tables of commands, menus and tool bars, makes one QAction per command, and
 * switches commands on and off from document state. Each command entry gives, in order, its name,
 * caption, shortcut, hint, standard icon and when it is available. Menus and bars list command
 * names, where "-" marks a separator and "@Recent" the recent-files sub-menu. TStudioActions finds
 * actions by name, and ApplyAvailability walks the command table on every call to set each found
 * action's enabled state.
 */
#include "studio_actions.h"

#include <QApplication>
#include <QKeySequence>
#include <QStyle>

const std::vector<TCommandInfo>& StudioCommands() {
  // Built on the first call and kept for the program's life, so every caller gets the same vector.
  // An icon of -1 means no icon.
  static const std::vector<TCommandInfo> commands = {
      // File
      {"NewBlankAction", "New blank project", "Shift+Ctrl+N", "Create new blank project", QStyle::SP_FileIcon},
      {"OpenAction", "&Open", "Ctrl+O", "Open an existsting project file", QStyle::SP_DialogOpenButton},
      {"ReopenCiurrentAction", "R&eopen", "", "Reopen current file", QStyle::SP_BrowserReload, TAvailability::NeedsDocument},
      {"SaveAction", "&Save", "Ctrl+S", "Save current file", QStyle::SP_DialogSaveButton, TAvailability::WhenModified},
      {"SaveAsAction", "Save as", "", "Save project with new name", QStyle::SP_DriveFDIcon, TAvailability::NeedsDocument},
      {"CloseAction", "&Close", "", "Close current project", QStyle::SP_DialogCloseButton, TAvailability::NeedsDocument},
      {"ExitAction", "&Exit", "Alt+F4", "Exit from Tavrin Reelcraft", QStyle::SP_TitleBarCloseButton},
      // Play
      {"FirstFrameAction", "&First frame", "", "Show first frame", QStyle::SP_MediaSkipBackward, TAvailability::NeedsDocument},
      {"PreviousFrameAction", "&Previous frame", "Ctrl+,", "Show previous frame", QStyle::SP_MediaSeekBackward, TAvailability::NeedsDocument},
      {"PlayAnimationAction", "P&lay animation", "Ctrl+Space", "Play animation", QStyle::SP_MediaPlay, TAvailability::WhilePlaying},
      {"StopAnimationAction", "&Stop animation", "Shift+Space", "Stop animation", QStyle::SP_MediaStop, TAvailability::WhilePlaying},
      {"NextFrameAction", "&Next frame", "Ctrl+.", "Show next frame", QStyle::SP_MediaSeekForward, TAvailability::NeedsDocument},
      {"LastFrameAction", "L&ast frame", "", "Show last frame", QStyle::SP_MediaSkipForward, TAvailability::NeedsDocument},
      // GIF
      {"GIFPropertiesAction", "&GIF properties", "Alt+Return", "View GIF properties", QStyle::SP_FileDialogInfoView, TAvailability::NeedsDocument},
      {"GlobalPaletteAction", "G&lobal palette", "", "View global palette", QStyle::SP_DesktopIcon, TAvailability::NeedsDocument},
      {"ExtensionsAction", "&Extensions", "", "View extensions explorer", QStyle::SP_FileDialogContentsView, TAvailability::NeedsDocument},
      // Optimize
      {"MagicOptimizeAction", "&Magic optimize", "Ctrl+M", "Magic optimize", QStyle::SP_DialogApplyButton, TAvailability::NeedsDocument},
      {"ReduceColorsAction", "&Reduce colors", "Ctrl+R", "Reduce the number of colors", QStyle::SP_DialogResetButton, TAvailability::NeedsDocument},
      {"OptimizeGlobalColorsAction", "O&ptimize global color map", "", "Reduce colors in global color map", QStyle::SP_BrowserStop, TAvailability::NeedsDocument},
      // Frame
      {"ExportFrameAction", "E&xport to file", "", "Export frame to file", QStyle::SP_ArrowRight, TAvailability::NeedsDocument},
      {"ExportAllFramesAction", "Ex&port All frames", "", "Export all frames...", QStyle::SP_ArrowForward, TAvailability::NeedsDocument},
      // Tools
      {"ProgramOptionsAction", "&Program options", "", "Program options", QStyle::SP_FileDialogInfoView},
      {"CustomizeToolbarAction", "&Customize toolbar", "", "Customize toolbar buttons", QStyle::SP_FileDialogDetailedView},
      // Help
      {"HowToUseAction", "H&ow to use", "", "How to use the Tavrin Reelcraft", QStyle::SP_DialogHelpButton},
      {"HomePageAction", "&Home page", "", "Tavrin Home page", -1},
      {"MailToUsAction", "&E-mail to us", "", "E-mail to us", -1},
      {"AboutAction", "&About", "", "About Tavrin Reelcraft", QStyle::SP_MessageBoxInformation},
  };
  return commands;
}

// Items name commands from StudioCommands. The window skips names it can't find and hides a menu
// left empty, as happens to the Master menu here.
const std::vector<TBarInfo>& StudioMenus() {
  static const std::vector<TBarInfo> menus = {
      {"FileMenu", "&File",
       {"NewBlankAction", "OpenAction", "ReopenCiurrentAction", "SaveAction", "SaveAsAction",
        "CloseAction", "-", "@Recent", "-", "ExitAction"}},
      {"PlayMenu", "&Play",
       {"FirstFrameAction", "PreviousFrameAction", "PlayAnimationAction", "StopAnimationAction",
        "NextFrameAction", "LastFrameAction"}},
      {"GIFMenu", "&GIF", {"GIFPropertiesAction", "-", "GlobalPaletteAction", "ExtensionsAction"}},
      {"FrameMenu", "F&rame", {"ExportFrameAction", "ExportAllFramesAction"}},
      {"MasterMenu", "&Master", {}},
      {"OptimizeMenu", "&Optimize", {"MagicOptimizeAction", "ReduceColorsAction", "OptimizeGlobalColorsAction"}},
      {"ToolsMenu", "&Tools", {"ProgramOptionsAction", "CustomizeToolbarAction"}},
      {"HelpMenu", "&Help",
       {"HowToUseAction", "-", "HomePageAction", "MailToUsAction", "-", "AboutAction"}},
  };
  return menus;
}

const std::vector<TBarInfo>& StudioToolBars() {
  // These object names are the ones the window's settings code looks up to store and restore each
  // bar's place and visibility.
  static const std::vector<TBarInfo> bars = {
      {"FileToolBar", "File",
       {"NewBlankAction", "OpenAction", "ReopenCiurrentAction", "SaveAction", "SaveAsAction",
        "CloseAction", "-", "ProgramOptionsAction", "HowToUseAction", "-", "ExitAction"}},
      {"PlayToolBar", "Play",
       {"FirstFrameAction", "PreviousFrameAction", "PlayAnimationAction", "StopAnimationAction",
        "NextFrameAction", "LastFrameAction"}},
      {"GIFToolBar", "GIF", {"GIFPropertiesAction", "GlobalPaletteAction", "ExtensionsAction"}},
      {"OptimizeToolBar", "Optimize", {"MagicOptimizeAction", "ReduceColorsAction", "OptimizeGlobalColorsAction"}},
      {"FrameToolBar", "Frame", {"ExportFrameAction", "ExportAllFramesAction"}},
  };
  return bars;
}

TStudioActions::TStudioActions(QObject* owner) : QObject(owner) {
  setObjectName("ActionManager");
  QStyle* style = QApplication::style();
  for (const TCommandInfo& info : StudioCommands()) {
    // Actions are parented to owner, not to this object, and are found again through the name map.
    auto* action = new QAction(QString::fromUtf8(info.Caption), owner);
    action->setObjectName(QString::fromLatin1(info.Name));
    // An empty shortcut string leaves the action with no shortcut.
    if (*info.Shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(info.Shortcut)));
    action->setStatusTip(QString::fromUtf8(info.Hint));
    // The hint serves as both status tip and tool tip; the window sends status tips to its first
    // status panel.
    action->setToolTip(QString::fromUtf8(info.Hint));
    if (info.Icon >= 0) action->setIcon(style->standardIcon(QStyle::StandardPixmap(info.Icon)));
    // Keyed by object name; a repeated name would replace the earlier action in the map.
    actions_.insert(action->objectName(), action);
  }
}

// Unknown names give nullptr, which callers test before use.
QAction* TStudioActions::Action(const QString& name) const { return actions_.value(name, nullptr); }

void ApplyAvailability(const TStudioActions& actions, bool hasDocument, bool playing, bool modified) {
  for (const TCommandInfo& info : StudioCommands()) {
    QAction* action = actions.Action(QString::fromLatin1(info.Name));
    // Commands whose action can't be found are skipped.
    if (!action) continue;
    bool enabled = true;
    switch (info.Available) {
      case TAvailability::Always: enabled = true; break;
      // Commands that change or inspect the document wait until it stops playing.
      case TAvailability::NeedsDocument: enabled = hasDocument && !playing; break;
      // Play and stop only need a document, so they stay usable during playback. With a document
      // open and playing, Stop is enabled while Save as is not.
      case TAvailability::WhilePlaying: enabled = hasDocument; break;
      // Save follows the modified flag alone, with or without playback.
      case TAvailability::WhenModified: enabled = modified; break;
    }
    action->setEnabled(enabled);
  }
}
