// The main window's commands: one table row per command (name, caption, shortcut,
// hint, icon), and the menus and tool bars they appear in. Only commands that work
// are listed; a menu or tool bar left without commands is not shown.
#pragma once

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

struct TCommandInfo {
  const char* Name;      // objectName, e.g. "SaveAction"
  const char* Caption;   // with its & accelerator
  const char* Shortcut;  // QKeySequence text or empty
  const char* Hint;
  int Icon;              // QStyle::StandardPixmap, or -1 for none
};

// One menu or tool bar: its design name, caption and the commands in order ("-" is a
// separator, "@Recent" the recent-files sub-menu).
struct TBarInfo {
  const char* Name;
  const char* Caption;
  QStringList Items;
};

const std::vector<TCommandInfo>& StudioCommands();
const std::vector<TBarInfo>& StudioMenus();
const std::vector<TBarInfo>& StudioToolBars();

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
