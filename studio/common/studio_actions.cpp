/*
 * Builds the main window's command objects from one static table and gives the menus, the sub-menu
 * and the tool bars as lists of command names. TStudioActions makes one QAction per table row,
 * with its caption, shortcut, hints and a standard style icon scaled to tool-bar size, and indexes
 * the actions by name. ApplyAvailability walks the same table and enables each action from its
 * availability column and the flags it is given. The table is therefore the one place that decides
 * both which commands exist and when they are enabled.
 */
#include "studio_actions.h"

#include <QApplication>
#include <QKeySequence>
#include <QPixmap>
#include <QStyle>

// A function-local static, built on the first call and returned by reference after that. Rows that
// give no availability take the default Always: New, Open, Record screen, Exit, the Tools and Help
// rows, for example. Those stay enabled with no document and while playing.
const std::vector<TCommandInfo>& StudioCommands() {
  // Row order is the order in which actions are made and enabled. Names must be unique because
  // they become hash keys. An empty shortcut means none, and an icon of -1 means no icon.
  static const std::vector<TCommandInfo> commands = {
      // File
      {"NewProjAction", "New", "Ctrl+N", "Create new project", QStyle::SP_FileIcon},
      {"NewBlankAction", "New blank project", "Shift+Ctrl+N", "Create new blank project", QStyle::SP_FileIcon},
      {"RecordScreenAction", "&Record screen", "", "Record the screen into a new animation", QStyle::SP_DesktopIcon},
      {"OpenAction", "&Open", "Ctrl+O", "Open an existsting project file", QStyle::SP_DialogOpenButton},
      {"ReopenCiurrentAction", "R&eopen", "", "Reopen current file", QStyle::SP_BrowserReload, TAvailability::NeedsDocument},
      {"SaveAction", "&Save", "Ctrl+S", "Save current file", QStyle::SP_DialogSaveButton, TAvailability::WhenModified},
      {"SaveAsAction", "Save as", "", "Save project with new name", QStyle::SP_DriveFDIcon, TAvailability::NeedsDocument},
      {"CloseAction", "&Close", "", "Close current project", QStyle::SP_DialogCloseButton, TAvailability::NeedsDocument},
      {"SendByMailAction", "Sen&d by mail", "", "Send project file by e-mail", QStyle::SP_ArrowUp, TAvailability::NeedsDocument},
      {"PrinterSetupAction", "Printer setup           ", "", "", -1, TAvailability::NeedsDocument},
      {"PrintAction", "&Print", "Ctrl+P", "Print current frame", QStyle::SP_FileDialogContentsView, TAvailability::NeedsDocument},
      {"ExitAction", "&Exit", "Alt+F4", "Exit from Tavrin Reelcraft", QStyle::SP_TitleBarCloseButton},
      // Edit
      {"UndoAction", "&Undo", "Ctrl+Z", "Undo the last change", QStyle::SP_ArrowBack, TAvailability::CanUndo},
      {"RedoAction", "&Redo", "Ctrl+Y", "Redo the change undone last", QStyle::SP_ArrowForward, TAvailability::CanRedo},
      {"UndoHistoryAction", "Undo &history", "", "Show the list of changes", -1, TAvailability::Always},
      // Play
      {"FirstFrameAction", "&First frame", "", "Show first frame", QStyle::SP_MediaSkipBackward, TAvailability::NeedsDocument},
      {"PreviousFrameAction", "&Previous frame", "Ctrl+,", "Show previous frame", QStyle::SP_MediaSeekBackward, TAvailability::NeedsDocument},
      {"PlayAnimationAction", "P&lay animation", "Ctrl+Space", "Play animation", QStyle::SP_MediaPlay, TAvailability::WhilePlaying},
      {"StopAnimationAction", "&Stop animation", "Shift+Space", "Stop animation", QStyle::SP_MediaStop, TAvailability::WhilePlaying},
      {"NextFrameAction", "&Next frame", "Ctrl+.", "Show next frame", QStyle::SP_MediaSeekForward, TAvailability::NeedsDocument},
      {"LastFrameAction", "L&ast frame", "", "Show last frame", QStyle::SP_MediaSkipForward, TAvailability::NeedsDocument},
      {"PreviewAction", "P&review", "", "Preview in default browser", QStyle::SP_ComputerIcon, TAvailability::NeedsDocument},
      // GIF
      {"BackColorAction", "&Background color", "", "Change background color", -1, TAvailability::NeedsDocument},
      {"HTMLCodeAction", "&Copy HTML Code", "", "Copy HTML code to clipboard", QStyle::SP_FileLinkIcon, TAvailability::NeedsDocument},
      // Optimize
      {"OptimizeFrameSizeAction", "&Optimize frames size", "", "Optimize frames size. Delete identical space.", QStyle::SP_TitleBarShadeButton, TAvailability::NeedsDocument},
      {"OnePaletteAction", "&Create one global palette", "Ctrl+G", "Optimize GIF global color palette", QStyle::SP_DriveNetIcon, TAvailability::NeedsDocument},
      // GIF
      {"GIFPropertiesAction", "&GIF properties", "Alt+Return", "View GIF properties", QStyle::SP_FileDialogInfoView, TAvailability::NeedsDocument},
      {"GlobalPaletteAction", "G&lobal palette", "", "View global palette", QStyle::SP_DesktopIcon, TAvailability::NeedsDocument},
      {"ExtensionsAction", "&Extensions", "", "View extensions explorer", QStyle::SP_FileDialogContentsView, TAvailability::NeedsDocument},
      // Optimize
      {"MagicOptimizeAction", "&Magic optimize", "Ctrl+M", "Magic optimize", QStyle::SP_DialogApplyButton, TAvailability::NeedsDocument},
      {"OptimizeToSizeAction", "Optimize to &size", "", "Optimize to a file size", QStyle::SP_ArrowDown, TAvailability::NeedsDocument},
      {"ReduceColorsAction", "&Reduce colors", "Ctrl+R", "Reduce the number of colors", QStyle::SP_DialogResetButton, TAvailability::NeedsDocument},
      {"OptimizeGlobalColorsAction", "O&ptimize global color map", "", "Reduce colors in global color map", QStyle::SP_BrowserStop, TAvailability::NeedsDocument},
      // Frame
      {"AddFrameAction", "&Add", "Shift+Ins", "Add frame to the end project", QStyle::SP_FileDialogNewFolder, TAvailability::NeedsDocument},
      {"InsertAction", "&Insert", "", "Insert frame to current position", QStyle::SP_FileDialogStart, TAvailability::NeedsDocument},
      {"InsertFromFileAction", "&Insert from file", "", "Insert frame from file to current position", -1, TAvailability::NeedsDocument},
      {"FromClipboardAction", "&From clipboard", "", "Insert frame from clipboard", -1, TAvailability::NeedsDocument},
      {"FromLibraryAction", "F&rom image library", "", "Insert frame from image library", -1, TAvailability::NeedsDocument},
      {"InsertPiaceAction", "&Piece of selected frame", "", "Insert piece of selected frame", -1, TAvailability::NeedsDocument},
      {"InsertCopySelectedAction", "&Copy of selected frame", "", "Insert new frame and copy image from selected frame to it", -1, TAvailability::NeedsDocument},
      {"EditFrameAction", "&Edit", "", "Edit current frame", QStyle::SP_FileDialogContentsView, TAvailability::NeedsDocument},
      {"DeleteFrameAction", "&Delete", "Ctrl+D", "Delete current frame", QStyle::SP_TrashIcon, TAvailability::NeedsDocument},
      {"ImportFrameAction", "I&mport from file", "", "Import frame from file", QStyle::SP_DialogOpenButton, TAvailability::NeedsDocument},
      {"ImportFromClipboardAction", "Imp&ort from clipboard", "", "Import frame from clipboard", QStyle::SP_DialogOpenButton, TAvailability::NeedsDocument},
      {"ExportFrameAction", "E&xport to file", "", "Export frame to file", QStyle::SP_ArrowRight, TAvailability::NeedsDocument},
      {"ExportAllFramesAction", "Ex&port All frames", "", "Export all frames...", QStyle::SP_ArrowForward, TAvailability::NeedsDocument},
      {"ExportAsAction", "Export &as...", "", "Export as animated WebP, APNG, MP4 or WebM", -1, TAvailability::NeedsDocument},
      {"ScanFrameAction", "&Scanning frame", "", "Scanning frame", QStyle::SP_DesktopIcon, TAvailability::NeedsDocument},
      {"CopyFrameToClipbrdAction", "&Copy frame to clipboard", "", "Copy selected frame to clipboard", QStyle::SP_DialogApplyButton, TAvailability::NeedsDocument},
      // The frames list's own tool bar
      {"MoveUpAction", "&Move up", "", "Move frame up", QStyle::SP_ArrowUp, TAvailability::NeedsDocument},
      {"MoveDownAction", "M&ove down", "", "Move frame down", QStyle::SP_ArrowDown, TAvailability::NeedsDocument},
      {"ReverseAction", "&Reverse order", "", "Reverse frames order", QStyle::SP_BrowserReload, TAvailability::NeedsDocument},
      {"DeleteFromFrameListAction", "&Delete", "", "Delete frame", QStyle::SP_TrashIcon, TAvailability::NeedsDocument},
      // Master
      {"OpenGLDesignerAction", "&3D Text", "", "Create 3D text", -1, TAvailability::NeedsDocument},
      // Tools
      {"ProgramOptionsAction", "&Program options", "", "Program options", QStyle::SP_FileDialogInfoView},
      {"CustomizeToolbarAction", "&Customize toolbar", "", "Customize toolbar buttons", QStyle::SP_FileDialogDetailedView},
      // Help
      {"HowToUseAction", "H&ow to use", "", "How to use the Tavrin Reelcraft", QStyle::SP_DialogHelpButton},
      {"HomePageAction", "&Home page", "", "Tavrin Home page", -1},
      {"MailToUsAction", "&E-mail to us", "", "E-mail to us", -1},
      {"AboutAction", "&About", "", "About Tavrin Reelcraft", QStyle::SP_MessageBoxInformation},
  };
  // The reference stays valid for the whole run, so callers may keep it.
  return commands;
}

// Each list runs in display order. Its entries are command names from the table, "-" for a
// separator and "@Recent" for the recent-files sub-menu.
const std::vector<TBarInfo>& StudioMenus() {
  // The designed menus; a command without a row in the table above is left out.
  static const std::vector<TBarInfo> menus = {
      {"FileMenu", "&File",
       {"NewProjAction", "NewBlankAction", "RecordScreenAction", "OpenAction", "ReopenCiurrentAction", "SaveAction", "SaveAsAction",
        "ExportAsAction", "CloseAction", "-", "SendByMailAction", "-", "PrinterSetupAction", "PrintAction", "-", "@Recent", "-",
        "ExitAction"}},
      {"EditMenu", "&Edit", {"UndoAction", "RedoAction", "-", "UndoHistoryAction"}},
      {"PlayMenu", "&Play",
       {"FirstFrameAction", "PreviousFrameAction", "PlayAnimationAction", "StopAnimationAction",
        "NextFrameAction", "LastFrameAction", "-", "PreviewAction"}},
      {"GIFMenu", "&GIF",
       {"GIFPropertiesAction", "-", "GlobalPaletteAction", "ExtensionsAction", "BackColorAction", "-",
        "HTMLCodeAction"}},
      {"FrameMenu", "F&rame",
       {"AddFrameAction", "InsertAction", "EditFrameAction", "DeleteFrameAction", "-", "ImportFrameAction",
        "ImportFromClipboardAction", "ExportFrameAction", "ExportAllFramesAction", "-", "ScanFrameAction",
        "CopyFrameToClipbrdAction"}},
      {"MasterMenu", "&Master", {"OpenGLDesignerAction"}},
      {"OptimizeMenu", "&Optimize",
       {"MagicOptimizeAction", "OptimizeToSizeAction", "ReduceColorsAction", "OptimizeFrameSizeAction", "OnePaletteAction",
        "OptimizeGlobalColorsAction"}},
      {"ToolsMenu", "&Tools", {"ProgramOptionsAction", "CustomizeToolbarAction"}},
      {"HelpMenu", "&Help",
       {"HowToUseAction", "-", "HomePageAction", "MailToUsAction", "-", "AboutAction"}},
  };
  return menus;
}

// The heading "InsertAction" is itself a command row and sits in the Frame menu and the Frame tool
// bar. The five commands listed here appear in no other list, so this sub-menu is the only place
// that lists them.
const std::vector<TBarInfo>& StudioSubMenus() {
  static const std::vector<TBarInfo> subMenus = {
      {"InsertAction", "&Insert",
       {"InsertFromFileAction", "FromClipboardAction", "FromLibraryAction", "InsertPiaceAction",
        "InsertCopySelectedAction"}},
  };
  return subMenus;
}

// Tool bars carry a subset of the menus: Record screen, Export as and Optimize to size are on none
// of them. The File tool bar also holds Program options and How to use, which sit in the Tools and
// Help menus.
const std::vector<TBarInfo>& StudioToolBars() {
  static const std::vector<TBarInfo> bars = {
      {"FileToolBar", "File",
       {"NewProjAction", "NewBlankAction", "OpenAction", "ReopenCiurrentAction", "SaveAction", "SaveAsAction",
        "CloseAction", "-", "PrintAction", "SendByMailAction", "-", "ProgramOptionsAction", "HowToUseAction", "-",
        "ExitAction"}},
      {"PlayToolBar", "Play",
       {"FirstFrameAction", "PreviousFrameAction", "PlayAnimationAction", "StopAnimationAction",
        "NextFrameAction", "LastFrameAction", "-", "PreviewAction"}},
      {"GIFToolBar", "GIF",
       {"GIFPropertiesAction", "GlobalPaletteAction", "ExtensionsAction", "HTMLCodeAction", "-",
        "OpenGLDesignerAction"}},
      {"OptimizeToolBar", "Optimize",
       {"MagicOptimizeAction", "ReduceColorsAction", "OptimizeFrameSizeAction", "OnePaletteAction",
        "OptimizeGlobalColorsAction"}},
      {"FrameToolBar", "Frame",
       {"AddFrameAction", "InsertAction", "EditFrameAction", "DeleteFrameAction", "-", "ImportFrameAction",
        "ImportFromClipboardAction", "ExportFrameAction", "ExportAllFramesAction", "-", "ScanFrameAction",
        "CopyFrameToClipbrdAction"}},
  };
  return bars;
}

// Move up, Move down, Reverse order and the list's own Delete appear only here, in no menu or main
// tool bar.
const QStringList& FrameListToolBarItems() {
  static const QStringList items = {"MoveUpAction", "MoveDownAction", "ReverseAction", "-",
                                    "DeleteFromFrameListAction"};
  return items;
}

namespace {
// Some standard icons come only in a smaller size; one drawn at the tool bars' size
// stands as tall as the others there.
QIcon ToolBarIcon(const QIcon& icon) {
  // QIcon::pixmap never returns a larger image than asked for, but it may return a smaller one.
  // For example, a 16x16 result for the 20x20 request is scaled up and added to a copy of the
  // icon. A 16x12 one becomes 20x15 because the aspect ratio is kept.
  const QSize size(ToolBarIconSize, ToolBarIconSize);
  const QPixmap pixmap = icon.pixmap(size);
  // A null pixmap or one already at 20x20 needs nothing, and the icon is returned untouched.
  if (pixmap.isNull() || pixmap.size() == size) return icon;
  QIcon even = icon;
  // addPixmap adds to the icon's copy; the sizes it already had remain available.
  even.addPixmap(pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return even;
}
}  // namespace

// Each QAction is parented to owner, not to this object, so owner's lifetime governs the actions.
// This object only holds pointers to them by name.
TStudioActions::TStudioActions(QObject* owner) : QObject(owner) {
  setObjectName("ActionManager");
  QStyle* style = QApplication::style();
  // Commands share pictures; each is looked up in the icon theme once.
  QHash<int, QIcon> icons;
  for (const TCommandInfo& info : StudioCommands()) {
    // Captions and hints are read as UTF-8, names and shortcuts as Latin-1.
    auto* action = new QAction(QString::fromUtf8(info.Caption), owner);
    action->setObjectName(QString::fromLatin1(info.Name));
    // Testing the first character skips rows with an empty shortcut, so no empty key sequence is
    // set. Texts such as "Ctrl+," or "Shift+Ins" are parsed by QKeySequence.
    if (*info.Shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(info.Shortcut)));
    action->setStatusTip(QString::fromUtf8(info.Hint));
    // The hint serves both as the status-bar text and as the tool tip.
    action->setToolTip(QString::fromUtf8(info.Hint));
    // Rows with -1, such as Printer setup or Background color, get no icon.
    if (info.Icon >= 0) {
      // The cache is keyed by the StandardPixmap value and lives only through this constructor.
      // For example, the rows sharing SP_FileDialogContentsView share one scaled icon.
      auto icon = icons.find(info.Icon);
      if (icon == icons.end())
        icon = icons.insert(info.Icon, ToolBarIcon(style->standardIcon(QStyle::StandardPixmap(info.Icon))));
      action->setIcon(*icon);
    }
    // Keyed by the objectName just set from the row's Name. If two rows shared a name,
    // QHash::insert would keep only the later action for lookups.
    actions_.insert(action->objectName(), action);
  }
}

// Returns nullptr for a name that is not a table row. operator[] goes through here too, so a
// caller using a name that may be absent must check the result.
QAction* TStudioActions::Action(const QString& name) const { return actions_.value(name, nullptr); }

// Recomputes every row on each call from the flags passed in, not from the session itself.
// Example: a modified document that is playing gives Save on (WhenModified ignores playing), Play
// and Stop on, Undo off and every NeedsDocument row off.
void ApplyAvailability(const TStudioActions& actions, bool hasDocument, bool playing, bool modified, bool canUndo,
                       bool canRedo) {
  for (const TCommandInfo& info : StudioCommands()) {
    QAction* action = actions.Action(QString::fromLatin1(info.Name));
    // A table name with no action is skipped rather than dereferenced.
    if (!action) continue;
    bool enabled = true;
    switch (info.Available) {
      case TAvailability::Always: enabled = true; break;
      case TAvailability::NeedsDocument: enabled = hasDocument && !playing; break;
      // Play and Stop need only a document, so they stay usable while the animation runs. Without
      // this, Stop would be disabled exactly when it is needed.
      case TAvailability::WhilePlaying: enabled = hasDocument; break;
      case TAvailability::WhenModified: enabled = modified; break;
      // Undo and Redo also need a document and stop while playing, even when the undo history has
      // entries.
      case TAvailability::CanUndo: enabled = hasDocument && canUndo && !playing; break;
      case TAvailability::CanRedo: enabled = hasDocument && canRedo && !playing; break;
    }
    // Every action is set on each pass, so an action enabled by an earlier call is turned off
    // again when its condition no longer holds.
    action->setEnabled(enabled);
  }
}
