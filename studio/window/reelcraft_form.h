// The main window: the frame of menus, tool bars, tabs and status bar around the
// studio session. It makes the session, the panels and the command families (from
// the one list in command_families.cpp), shows what the session reports (title,
// status texts, progress, the engine's warnings, which commands are available) and
// keeps the designed names as thin forwarders to the session.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "command_family.h"
#include "gif_document.h"
#include "painting_scope.h"
#include "program_folder.h"
#include "program_settings.h"
#include "studio_session.h"

class QMenu;
class QTabWidget;
class TStudioActions;
class TCommandFamily;
class TFrameView;
class TOptionPanel;
class TPlayOptionsPanel;
class TRecentFiles;
class TActionLayout;
class TPreviewImage;
class TExplorerPanel;
class QDockWidget;

class TReelcraftForm : public QMainWindow {
  Q_OBJECT
  // First: the forwarders below refer into it.
  TStudioSession* session_;

public:
  explicit TReelcraftForm(QWidget* parent = nullptr);
  ~TReelcraftForm() override;
  void setVisible(bool visible) override;

  TStudioSession& Session() const { return *session_; }

  // --- The session's state under its designed names ---
  const std::unique_ptr<TGifDocument>& Document;
  const int& SelectedFrame;
  QString& CurrentFileName;
  TProgramSettings& ProgramSettings;
  TGifDocument* DisplayCopy() const { return session_->DisplayCopy(); }
  void ReplaceDisplayCopy() { session_->ReplaceDisplayCopy(); }
  // Enabled exactly when the document is modified.
  QAction* SaveAction = nullptr;
  bool IsModified() const { return session_->Modified(); }
  void MarkModified() { session_->MarkModified(); }

  // --- Shared operations (the session's) ---
  bool CloseDocument() { return session_->CloseDocument(); }
  void AttachDocument() { session_->AttachDocument(); }
  bool OpenAnimationFile(const QString& path) { return session_->OpenAnimationFile(path); }
  void ShowCurrentFrame() { session_->ShowCurrentFrame(); }
  void RefreshFrameLists() { session_->RefreshFrameLists(); }
  bool RequantizeFrames() { return session_->RequantizeFrames(); }
  void SetTitleFile(const QString& fileName) { session_->SetTitleFile(fileName); }
  void RememberRecentFile() { session_->RememberRecentFile(); }
  bool ConfirmSaveChanges() { return session_->ConfirmSaveChanges(); }

  // Engine events and hints.
  void ReportGIFWarning(WarningSeverity severity, const std::string& message);
  void ShowProgress(TProgressStage stage, int percent, const std::string& message);
  void DisplayHint(const QString& hint);
  void SetStatusText(int panel, const QString& text);
  QString StatusText(int panel) const;

  // Runs a command; an error it lets through is shown in an error box, the way the
  // application shows every error nobody caught.
  void RunCommand(const std::function<void()>& command);

  TStudioActions& Actions() const { return *actions_; }
  TFrameView& FrameView() const { return *frameView_; }
  TOptionPanel& OptionPanel() const { return *optionPanel_; }
  TPlayOptionsPanel& PlayOptionsPanel() const { return *playOptionsPanel_; }
  TExplorerPanel& ExplorerPanel() const { return *explorerPanel_; }
  TRecentFiles& RecentFiles() const { return *recentFiles_; }
  TActionLayout& ActionLayout() const { return *actionLayout_; }
  TPreviewImage& PreviewImage() const;
  // The dock with the list of changes ("UndoHistory"), hidden until asked for.
  QDockWidget& UndoHistory() const { return *undoHistory_; }
  QMenu* RecentFilesItem() const { return recentFilesItem_; }
  // The command family of type T.
  template <class T>
  T* Family() const {
    for (QObject* family : families_)
      if (auto* found = qobject_cast<T*>(family)) return found;
    return nullptr;
  }

  // Settings read when first shown, written when the window closes.
  void LoadWindowSettings();
  void SaveWindowSettings();

protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

private:
  void BuildMenus();
  void BuildToolBars();
  void BuildLayout();
  void BuildUndo();
  void UpdateAvailability();

  TStudioActions* actions_ = nullptr;
  std::vector<TCommandFamily*> families_;
  TFrameView* frameView_ = nullptr;
  TOptionPanel* optionPanel_ = nullptr;
  TPlayOptionsPanel* playOptionsPanel_ = nullptr;
  TExplorerPanel* explorerPanel_ = nullptr;
  TRecentFiles* recentFiles_ = nullptr;
  TActionLayout* actionLayout_ = nullptr;
  QMenu* recentFilesItem_ = nullptr;
  QDockWidget* undoHistory_ = nullptr;
  QTabWidget* clientPageControl_ = nullptr;
  QLabel* statusPanels_[2] = {nullptr, nullptr};
  QProgressBar* progressBar_ = nullptr;
  bool shownOnce_ = false;
  bool placeWhenRestored_ = false;
  // Progress reports let the event loop run at most this often (milliseconds).
  static constexpr int BreathInterval = 40;
  QElapsedTimer breathClock_;
  QTimer progressClear_;
  bool progressEnded_ = true;
  QString progressText_;  // what the progress last wrote in the first status panel
  int breathing_ = 0;
};

// The one main window of the program.
extern TReelcraftForm* ReelcraftForm;
