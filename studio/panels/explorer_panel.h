// The "Explorer" tab: the file browser's explorer (folder combo box, file list, the
// picture preview and its four commands) turned into changes of the session. The
// window places the tab and the preview; this room opens, inserts, imports and adds
// the pictures the explorer hands over.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "explorer_tab.h"
#include "studio_session.h"

class QLabel;

class TExplorerPanel : public QObject {
  Q_OBJECT
public:
  TExplorerPanel(TStudioSession& session, QWidget* window);

  TExplorerTab* Tab() const { return tab_; }

  // Lays the preview over the comments memo; the heading above it names what shows.
  void PlaceOver(QWidget* memo, QLabel* heading);
  // ClientPageControlChange: the preview shows while the explorer's tab is active.
  void PageChanged(bool explorerActive);

  // The import that insert, import and add are: the session's ImportPictureFile, given
  // the picture's file (bytes go through a private temporary file); `requantize`
  // reduces the frames' colours in the same command.
  std::function<void(const TExplorerPicture& picture, TStudioSession::TImportPlace place, bool requantize)>
      ImportIntoFrame;

  void OpenPicture(const TExplorerPicture& picture);
  void InsertPicture(const TExplorerPicture& picture);
  void ImportPicture(const TExplorerPicture& picture);
  void AddPicture(const TExplorerPicture& picture);

signals:
  // An opened picture is shown on the "GIF Preview" tab.
  void PreviewTabWanted();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Runs a command the way the window runs every command: errors in an error box.
  void Run(const std::function<void()>& command);
  bool CanImport();

  TStudioSession& session_;
  QWidget* window_;
  TExplorerTab* tab_ = nullptr;
  QWidget* memo_ = nullptr;
  QLabel* heading_ = nullptr;
};
