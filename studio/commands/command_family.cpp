/*
 * Connects named actions to command handlers through a guard that refuses to run while background
 * work is busy and shows any error that escapes, and builds the program's own file dialogs.
 * TKeptFileDialog makes its dialog only on demand in Dialog() and restores the kept state, filter,
 * folder and offered file name into it. Execute() shows the dialog, saves those values back and
 * deletes it, so the next showing starts where the last one ended.
 */
#include "command_family.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QWidget>

#include "background_work.h"
#include "message_boxes.h"
#include "studio_actions.h"

// The family becomes a QObject child of the dialog parent, which deletes it; the session and
// action table it refers to must outlive it.
TCommandFamily::TCommandFamily(const TCommandContext& context)
    : QObject(context.DialogParent), context_(context) {}

void TCommandFamily::OnCommand(const char* actionName, std::function<void()> handler) {
  QAction* action = context_.Actions[actionName];
  // A name missing from the action table connects nothing, so that command then does nothing.
  if (!action) return;
  connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] { Run(handler); });
}

void TCommandFamily::Run(const std::function<void()>& command) const {
  // Long work part-way changes nothing until it ends: no command may start meanwhile.
  if (TBackgroundWork::Busy()) return;
  RunShowingErrors(context_.DialogParent, command);
}

QString TCommandFamily::CommandText(const char* actionName) const {
  QAction* action = context_.Actions[actionName];
  // Mnemonic ampersands are dropped, so "&Reverse order" gives "Reverse order"; with no such
  // action the raw action name is returned.
  return action ? action->text().remove('&') : QString::fromLatin1(actionName);
}

QFileDialog* NewFileDialog(QWidget* owner, const char* name) {
  auto* dialog = new QFileDialog(owner, QString(), QDir::currentPath());
  dialog->setObjectName(name);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  // A file name typed and confirmed with Enter leaves the name completer's list open;
  // the command that follows (a long file loading) would keep it on screen over the
  // window until the next click.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
    // findChildren searches all descendants, so completers nested inside the dialog's widgets are
    // found too.
    for (QCompleter* completer : dialog->findChildren<QCompleter*>())
      if (completer->popup()) completer->popup()->hide();
  });
  return dialog;
}

void SetUpOpenFileDialog(QFileDialog& dialog, const QStringList& filters) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
}

QFileDialog* NewOpenFileDialog(QWidget* owner, const char* name, const QStringList& filters) {
  QFileDialog* dialog = NewFileDialog(owner, name);
  SetUpOpenFileDialog(*dialog, filters);
  return dialog;
}

TKeptFileDialog::TKeptFileDialog(QWidget* owner, const char* name, std::function<void(QFileDialog&)> setUp)
    : owner_(owner), name_(name), setUp_(std::move(setUp)) {}

TKeptFileDialog::~TKeptFileDialog() { delete dialog_.data(); }

QFileDialog& TKeptFileDialog::Dialog() {
  if (!dialog_) {
    dialog_ = NewFileDialog(owner_, name_);
    if (setUp_) setUp_(*dialog_);
    // The kept values are applied after setUp, so a filter chosen last time overrides setUp's
    // default; a kept folder that no longer exists is ignored and the dialog stays in the current
    // folder.
    if (!state_.isEmpty()) dialog_->restoreState(state_);
    if (!filter_.isEmpty()) dialog_->selectNameFilter(filter_);
    if (!folder_.isEmpty() && QDir(folder_).exists()) dialog_->setDirectory(folder_);
    if (!fileName_.isEmpty()) dialog_->selectFile(fileName_);
  }
  return *dialog_;
}

QStringList TKeptFileDialog::Execute() {
  QFileDialog& dialog = Dialog();
  const QPointer<QFileDialog> shown(&dialog);
  // exec runs a nested event loop, during which anything, including the owner, may be deleted.
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // The owner may have gone meanwhile and taken the dialog along.
  if (!shown) return {};
  const QStringList files = accepted ? dialog.selectedFiles() : QStringList();
  state_ = dialog.saveState();
  filter_ = dialog.selectedNameFilter();
  folder_ = dialog.directory().absolutePath();
  // The offered name is used for one showing only; the folder, filter and state carry on.
  fileName_.clear();
  // Deleting the dialog nulls the QPointer, so the next Dialog() builds a fresh one from the kept
  // values.
  delete dialog_.data();
  return files;
}

QString TKeptFileDialog::ChooseFile() {
  const QStringList files = Execute();
  return files.isEmpty() ? QString() : files.first();
}

void TKeptFileDialog::SetPlace(const QString& folder, const QString& fileName) {
  folder_ = folder;
  fileName_ = fileName;
  if (!dialog_) return;
  // A dialog that exists is moved at once; otherwise the values wait in the fields for the next
  // Dialog().
  if (!folder.isEmpty() && QDir(folder).exists()) dialog_->setDirectory(folder);
  dialog_->selectFile(fileName);
}
