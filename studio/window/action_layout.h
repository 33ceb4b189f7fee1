// The action-bar layout file "rcsettings.dat": where the tool bars stand and whether
// they show, which commands each tool bar carries (as customized), and the captions
// of the recent-file entries.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QListWidget>
#include <QObject>
#include <QStringList>

class QMainWindow;
class QToolBar;
class TRecentFiles;
class TStudioActions;

struct TLayoutData {
  QByteArray WindowState;                // QMainWindow::saveState
  QHash<QString, QStringList> ToolBars;  // tool bar name -> command names ("-" separators)
  QStringList RecentCaptions;            // "&0: path", ...
};

// Reading gives nothing for a missing, foreign or damaged file.
bool ReadLayoutFile(const QString& path, TLayoutData& data);
void WriteLayoutFile(const QString& path, const TLayoutData& data);

class TActionLayout : public QObject {
  Q_OBJECT
public:
  // The window whose tool bars are laid out, the commands they carry, and the
  // recent-file entries whose captions are kept.
  TActionLayout(QMainWindow& window, TStudioActions& actions, TRecentFiles& recentFiles);

  // Applied while the window is built; written when the program ends.
  void Load();
  void Save();

  QStringList ToolBarItems(const QString& name) const { return items_.value(name); }
  void SetToolBarItems(const QString& name, const QStringList& items);
  QList<QToolBar*> ToolBars() const;
  void CustomizeToolbarActionExecute();
  TStudioActions& Actions() const { return actions_; }

private:
  QMainWindow& window_;
  TStudioActions& actions_;
  TRecentFiles& recentFiles_;
  QHash<QString, QStringList> items_;
};

// "Customize toolbar": show or hide each tool bar, and add, remove and order the
// commands it carries.
class TCustomizeToolbarForm : public QDialog {
  Q_OBJECT
public:
  TCustomizeToolbarForm(TActionLayout& layout, QWidget* parent);

  QListWidget* ToolBarList = nullptr;    // checkable: visible or not
  QListWidget* CommandList = nullptr;    // commands of the chosen tool bar
  QListWidget* AvailableList = nullptr;  // every command
  // The edited state, applied on OK.
  QHash<QString, QStringList> Items;
  void Apply();

private:
  void ShowToolBar(int row);
  void StoreCommands();
  TActionLayout& layout_;
  QString current_;
};
