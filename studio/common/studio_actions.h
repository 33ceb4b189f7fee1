// The main window's commands: one table row per command (name, caption, shortcut,
// hint, icon, when it is available), and the menus and tool bars they appear in.
// Only commands that work are listed; a menu or tool bar left without commands is
// not shown.
#pragma once

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

// When a command can be chosen; the window applies this column in one place.
enum class TAvailability {
  Always,         // needs nothing
  NeedsDocument,  // a document is open and not playing
  WhilePlaying,   // a document is open, playing or not (Play and Stop)
  WhenModified,   // the document is modified (Save)
  CanUndo,        // there is a change to undo, and nothing plays
  CanRedo,        // there is an undone change to redo, and nothing plays
};

struct TCommandInfo {
  const char* Name;      // objectName, e.g. "SaveAction"
  const char* Caption;   // with its & accelerator
  const char* Shortcut;  // QKeySequence text or empty
  const char* Hint;
  int Icon;              // QStyle::StandardPixmap, or -1 for none
  TAvailability Available = TAvailability::Always;
};

// One menu or tool bar: its design name, caption and the commands in order ("-" is a
// separator, "@Recent" the recent-files sub-menu).
struct TBarInfo {
  const char* Name;
  const char* Caption;
  QStringList Items;
};

// Tool-bar icons are drawn at this size.
inline constexpr int ToolBarIconSize = 20;

const std::vector<TCommandInfo>& StudioCommands();
const std::vector<TBarInfo>& StudioMenus();
const std::vector<TBarInfo>& StudioToolBars();
// Commands that open a sub-menu of further commands (named by the heading command).
const std::vector<TBarInfo>& StudioSubMenus();
// The frames list's own tool bar (not customisable).
const QStringList& FrameListToolBarItems();

// The command objects, owned by the main window, found by their names.
class TStudioActions : public QObject {
  Q_OBJECT
public:
  explicit TStudioActions(QObject* owner);

  QAction* Action(const QString& name) const;
  QAction* operator[](const char* name) const { return Action(QString::fromLatin1(name)); }
  const QHash<QString, QAction*>& All() const { return actions_; }

private:
  QHash<QString, QAction*> actions_;
};

// Enables each command as its availability says for the session's state.
void ApplyAvailability(const TStudioActions& actions, bool hasDocument, bool playing, bool modified,
                       bool canUndo = false, bool canRedo = false);
