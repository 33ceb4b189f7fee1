// The recent-file list: five commands whose captions hold the paths (newest first)
// and the "Recent files..." sub-menu whose entries are numbered from 0.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QStringList>

class TStudioSession;

class TRecentFiles : public QObject {
  Q_OBJECT
public:
  static constexpr int Count = 5;
  TRecentFiles(TStudioSession& session, QMenu* recentFilesItem, QObject* parent = nullptr);

  // Captions of the recent commands, empty where none.
  QStringList Paths() const;
  QAction* RecentAction(int k) const { return actions_[k]; }
  // The sub-menu's entries, as the layout file keeps them.
  QStringList ItemCaptions() const;
  // Restores the entries from their stored captions ("&0: path").
  void RestoreItems(const QStringList& captions);

  void RememberRecentFile(const QString& fileName);
  void PushRecentFile(const QString& fileName);
  void ReopenActionExecute(int k);

private:
  void LinkItems();

  TStudioSession& session_;
  QMenu* menu_;
  QAction* actions_[Count] = {};
};
