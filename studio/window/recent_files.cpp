/*
 * Keeps the last five paths as the texts of hidden commands, newest at index 0, and mirrors them
 * into the numbered entries of the "Recent files..." sub-menu. A path the session reports as used
 * goes to the front unless it is already listed. After each change LinkItems rewrites every
 * entry's caption from the commands and rebinds its click to reopen the path at that index.
 */
#include "recent_files.h"

#include <QFileInfo>

#include "message_boxes.h"
#include "studio_dialogs.h"
#include "studio_session.h"
#include "studio_texts.h"

TRecentFiles::TRecentFiles(TStudioSession& session, QMenu* recentFilesItem, QObject* parent)
    : QObject(parent), session_(session), menu_(recentFilesItem) {
  setObjectName("RecentFiles");
  // The session's report of a used file is the one route by which paths enter the list here.
  connect(&session, &TStudioSession::RecentFileUsed, this, &TRecentFiles::RememberRecentFile);
  for (int k = 0; k < Count; ++k) {
    actions_[k] = new QAction(this);
    actions_[k]->setObjectName(QString("Action%1").arg(k + 1));
  }
}

QStringList TRecentFiles::Paths() const {
  QStringList paths;
  for (QAction* action : actions_) paths << action->text();
  return paths;
}

QStringList TRecentFiles::ItemCaptions() const {
  QStringList captions;
  for (QAction* item : menu_->actions()) captions << item->text();
  return captions;
}

void TRecentFiles::RestoreItems(const QStringList& captions) {
  menu_->clear();
  // At most Count entries are restored; stored captions beyond the fifth are dropped.
  for (int k = 0; k < captions.size() && k < Count; ++k) {
    // The caption without its four-character number prefix ("&0: ").
    actions_[k]->setText(captions[k].mid(4));
    menu_->addAction(QString());
  }
  LinkItems();
}

void TRecentFiles::RememberRecentFile(const QString& fileName) {
  for (QAction* action : actions_)
    if (action->text().compare(fileName, Qt::CaseInsensitive) == 0) return;
  PushRecentFile(fileName);
}

void TRecentFiles::PushRecentFile(const QString& fileName) {
  // Each path moves one place down and the fifth falls off: with A,B,C,D,E, pushing F gives
  // F,A,B,C,D.
  for (int k = Count - 1; k >= 1; --k) actions_[k]->setText(actions_[k - 1]->text());
  actions_[0]->setText(fileName);
  // The sub-menu gains one entry per push until it has Count; after that its entries are only
  // relabelled.
  if (menu_->actions().size() < Count) menu_->addAction(QString());
  LinkItems();
}

void TRecentFiles::LinkItems() {
  const QList<QAction*> items = menu_->actions();
  for (int k = 0; k < items.size(); ++k) {
    QAction* item = items[k];
    item->setObjectName(QString("RecentFileItem%1").arg(k));
    item->setText(QString("&%1: %2").arg(k).arg(actions_[k]->text()));
    // Drops this object's earlier connection so that relinking after every push leaves one handler
    // per entry, not one more each time.
    item->disconnect(this);
    connect(item, &QAction::triggered, this,
            [this, k] { RunShowingErrors(DialogOwner(), [this, k] { ReopenActionExecute(k); }); });
  }
}

void TRecentFiles::ReopenActionExecute(int k) {
  const QString path = actions_[k]->text();
  session_.SuggestOpenPath(path);
  // An empty slot does nothing.
  if (path.isEmpty()) return;
  if (!QFileInfo::exists(path)) {
    // Said, rather than nothing happening: the file was moved or deleted.
    ShowError(DialogOwner(), QString("%1\n%2").arg(StudioText::FileNotExists, path));
    return;
  }
  session_.SetPlaying(false);
  session_.OpenAnimationFile(path);
}
