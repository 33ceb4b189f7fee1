// The main window: the one open animation and its state, the operations every
// command shares (close, attach, open, enable, report), and the frame of menus, tool
// bars, tabs and status bar. The commands themselves live in their families
// (file_commands, save_commands, frame_view, option_panel, play_commands,
// gif_commands); this class wires them.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QString>
#include <functional>
#include <memory>

#include "gif_document.h"
#include "program_settings.h"

class QMenu;
class QTabWidget;
class TStudioActions;
class TFileCommands;
class TSaveCommands;
class TFrameView;
class TOptionPanel;
class TPlayCommands;
class TGifCommands;
class TOptionsCommands;
class TRecentFiles;
class TActionLayout;
class TPreviewImage;

class TReelcraftForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TReelcraftForm(QWidget* parent = nullptr);
  ~TReelcraftForm() override;

  // --- Document state ---
  std::unique_ptr<TGifDocument> Document;
  // The copy the preview image holds: what is shown, played and saved as GIF.
  TGifDocument* DisplayCopy() const;
  // DisplayCopy := a fresh copy of Document (none when there is no document).
  void ReplaceDisplayCopy();
  int SelectedFrame = 0;
  QString CurrentFileName;
  // Enabled exactly when the document is modified.
  QAction* SaveAction = nullptr;
  bool IsModified() const;
  void MarkModified();

  // --- Shared operations ---
  // Asks to save a modified document, stops playback, clears the views and destroys
  // the document. False (document left open and modified) when the user cancelled
  // or the save they asked for did not complete.
  bool CloseDocument();
  void AttachDocument();
  void OpenAnimationFile(const QString& path);
  void EnableDocumentActions(bool enabled);
  void ShowCurrentFrame();
  void RefreshFrameLists();
  void RequantizeFrames();
  void SetTitleFile(const QString& fileName);
  void RememberRecentFile();

  // Engine events and hints.
  void ReportGIFWarning(WarningSeverity severity, const std::string& message);
  void ShowProgress(TProgressStage stage, int percent, const std::string& message);
  void DisplayHint(const QString& hint);
  void SetStatusText(int panel, const QString& text);
  QString StatusText(int panel) const;

  // Runs a command; an error it lets through is shown in an error box, the way the
  // application shows every error nobody caught.
  void RunCommand(const std::function<void()>& command);
  static void ShowErrorBox(QWidget* parent, const QString& text);

  // "Save changes?" with Yes, No and Cancel; Yes runs Save. True when the caller
  // may go on (No, or Yes with a completed save).
  bool ConfirmSaveChanges();

  TStudioActions& Actions() const { return *actions_; }
  TFileCommands& FileCommands() const { return *fileCommands_; }
  TSaveCommands& SaveCommands() const { return *saveCommands_; }
  TFrameView& FrameView() const { return *frameView_; }
  TOptionPanel& OptionPanel() const { return *optionPanel_; }
  TPlayCommands& PlayCommands() const { return *playCommands_; }
  TGifCommands& GifCommands() const { return *gifCommands_; }
  TOptionsCommands& OptionsCommands() const { return *optionsCommands_; }
  TRecentFiles& RecentFiles() const { return *recentFiles_; }
  TActionLayout& ActionLayout() const { return *actionLayout_; }
  TPreviewImage& PreviewImage() const;
  QMenu* RecentFilesItem() const { return recentFilesItem_; }

  // Settings read when first shown, written when the window closes. The e-mail
  // values live here between the two (the options dialog edits them).
  TProgramSettings ProgramSettings;
  void LoadWindowSettings();
  void SaveWindowSettings();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

private:
  void BuildMenus();
  void BuildToolBars();
  void BuildLayout();
  void ConnectHelpCommands();
  void WireDocument(TGifDocument& document);

  TStudioActions* actions_ = nullptr;
  TFileCommands* fileCommands_ = nullptr;
  TSaveCommands* saveCommands_ = nullptr;
  TFrameView* frameView_ = nullptr;
  TOptionPanel* optionPanel_ = nullptr;
  TPlayCommands* playCommands_ = nullptr;
  TGifCommands* gifCommands_ = nullptr;
  TOptionsCommands* optionsCommands_ = nullptr;
  TRecentFiles* recentFiles_ = nullptr;
  TActionLayout* actionLayout_ = nullptr;
  QMenu* recentFilesItem_ = nullptr;
  QTabWidget* clientPageControl_ = nullptr;
  QLabel* statusPanels_[2] = {nullptr, nullptr};
  QProgressBar* progressBar_ = nullptr;
  bool shownOnce_ = false;
  // Progress reports let the event loop run at most this often (milliseconds).
  static constexpr int BreathInterval = 40;
  QElapsedTimer breathClock_;
  int breathing_ = 0;
};

// Marks a stretch of code that runs inside a widget's paint event: progress reports
// then only schedule their repaint instead of painting at once.
struct TPaintingScope {
  TPaintingScope() { ++Depth(); }
  ~TPaintingScope() { --Depth(); }
  static int& Depth() {
    static int depth = 0;
    return depth;
  }
};

// The one main window of the program.
extern TReelcraftForm* ReelcraftForm;

// The folder the program's data files live in (the executable's folder unless set).
QString ProgramFolder();
void SetProgramFolder(const QString& folder);
