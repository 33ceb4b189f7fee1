#include "command_family.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QWidget>

#include "message_boxes.h"
#include "studio_actions.h"

TCommandFamily::TCommandFamily(const TCommandContext& context)
    : QObject(context.DialogParent), context_(context) {}

void TCommandFamily::OnCommand(const char* actionName, std::function<void()> handler) {
  QAction* action = context_.Actions[actionName];
  if (!action) return;
  connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] { Run(handler); });
}

void TCommandFamily::Run(const std::function<void()>& command) const {
  RunShowingErrors(context_.DialogParent, command);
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
    for (QCompleter* completer : dialog->findChildren<QCompleter*>())
      if (completer->popup()) completer->popup()->hide();
  });
  return dialog;
}

QFileDialog* NewOpenFileDialog(QWidget* owner, const char* name, const QStringList& filters) {
  QFileDialog* dialog = NewFileDialog(owner, name);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters(filters);
  return dialog;
}
