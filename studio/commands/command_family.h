// The base of every command family: a family receives the session, the action table
// and the window its dialogs belong to, connects its commands to their handlers and
// changes nothing but the session and its own dialogs.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class QWidget;
class TStudioActions;
class TStudioSession;

struct TCommandContext {
  TStudioSession& Session;
  TStudioActions& Actions;
  QWidget* DialogParent;
};

class TCommandFamily : public QObject {
  Q_OBJECT
public:
  explicit TCommandFamily(const TCommandContext& context);

protected:
  TStudioSession& Session() const { return context_.Session; }
  TStudioActions& Actions() const { return context_.Actions; }
  QWidget* DialogParent() const { return context_.DialogParent; }

  // Runs `handler` when the named command is chosen; an error it lets through is
  // shown in an error box.
  void OnCommand(const char* actionName, std::function<void()> handler);
  // Runs a piece of a command the same way.
  void Run(const std::function<void()>& command) const;
  // The command's caption as the undo history names it ("Reverse order").
  QString CommandText(const char* actionName) const;

private:
  TCommandContext context_;
};

// A file dialog of the program's own (Qt's widgets, not the desktop's), for a family
// to make when it is first wanted. It starts in the folder the program runs in, as
// one made at start-up does, not wherever another dialog was last.
QFileDialog* NewFileDialog(QWidget* owner, const char* name);
// The same, for choosing one existing file among these filters.
QFileDialog* NewOpenFileDialog(QWidget* owner, const char* name, const QStringList& filters);
void SetUpOpenFileDialog(QFileDialog& dialog, const QStringList& filters);

// A file dialog that keeps its place between showings (folder, filter, history and
// the file name to offer) but exists only while it is shown: a hidden dialog keeps
// watching every folder it has listed, and a busy one (/tmp) then costs a good part
// of a core for as long as the program runs.
class TKeptFileDialog {
public:
  // `setUp` gives each new dialog its mode and filters.
  TKeptFileDialog(QWidget* owner, const char* name, std::function<void(QFileDialog&)> setUp);
  ~TKeptFileDialog();
  TKeptFileDialog(const TKeptFileDialog&) = delete;
  TKeptFileDialog& operator=(const TKeptFileDialog&) = delete;

  // The dialog of the coming showing, made when first wanted (to set its title).
  QFileDialog& Dialog();
  // Shows the dialog: the chosen files, none when cancelled. It goes once closed.
  QStringList Execute();
  // The first chosen file, empty when cancelled.
  QString ChooseFile();
  // Where the next showing starts, and the file name it offers.
  void SetPlace(const QString& folder, const QString& fileName);
  // Whether a dialog exists right now (one is shown, or about to be).
  bool Exists() const { return !dialog_.isNull(); }

private:
  QWidget* owner_;
  const char* name_;
  std::function<void(QFileDialog&)> setUp_;
  QPointer<QFileDialog> dialog_;
  QByteArray state_;
  QString filter_, folder_, fileName_;
};

// Every family of the main window, in the order the window makes them. A new family
// is one line here (command_families.cpp) and its own files.
using TCommandFamilyMaker = TCommandFamily* (*)(const TCommandContext& context);
const std::vector<TCommandFamilyMaker>& CommandFamilies();

template <class T>
TCommandFamily* MakeFamily(const TCommandContext& context) {
  return new T(context);
}
