/*
 * Builds the main window and owns the open animation: Document is the edited document, while a
 * copy of it, held by the preview image, is what plays. The constructor creates the actions, menus
 * and tool bars first, then the helper objects, each given the form, and then lays them out.
 * Opening a file runs CloseDocument, then loads the file, then AttachDocument, which wires
 * callbacks, makes the display copy and fills the views. Progress from either document reaches
 * ShowProgress, which updates the bar and now and then lets the event loop run. Window settings
 * load on the first show and are saved on close.
 */
#include "reelcraft_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "action_layout.h"
#include "file_commands.h"
#include "frame_view.h"
#include "gif_commands.h"
#include "gif_painter.h"
#include "message_boxes.h"
#include "option_panel.h"
#include "options_commands.h"
#include "picture_reader.h"
#include "play_commands.h"
#include "preview_image.h"
#include "program_settings.h"
#include "qt_synchronizer.h"
#include "recent_files.h"
#include "save_commands.h"
#include "settings_store.h"
#include "shell.h"
#include "small_forms.h"
#include "studio_actions.h"
#include "studio_texts.h"

// Set by the constructor and cleared by the destructor, but only while it still points at that
// form.
TReelcraftForm* ReelcraftForm = nullptr;

namespace {
// An empty override means ProgramFolder falls back to the application's directory.
QString& ProgramFolderOverride() {
  static QString folder;
  return folder;
}

// Encodes the path the way the file system expects it, for the engine's std::string file calls.
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

QString ProgramFolder() {
  const QString& folder = ProgramFolderOverride();
  return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void SetProgramFolder(const QString& folder) { ProgramFolderOverride() = folder; }

TReelcraftForm::TReelcraftForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("ReelcraftForm");
  setWindowTitle(StudioText::AppTitle);
  ReelcraftForm = this;

  // Actions must exist before BuildMenus looks them up; BuildMenus creates recentFilesItem_, which
  // TRecentFiles receives next; BuildLayout needs the frame view, play commands and option panel
  // built here.
  actions_ = new TStudioActions(this);
  SaveAction = actions_->Action("SaveAction");
  BuildMenus();
  BuildToolBars();
  recentFiles_ = new TRecentFiles(*this, recentFilesItem_);
  gifCommands_ = new TGifCommands(*this);
  optionPanel_ = new TOptionPanel(*this);
  frameView_ = new TFrameView(*this);
  playCommands_ = new TPlayCommands(*this);
  fileCommands_ = new TFileCommands(*this);
  saveCommands_ = new TSaveCommands(*this);
  optionsCommands_ = new TOptionsCommands(*this);
  actionLayout_ = new TActionLayout(*this);
  BuildLayout();
  ConnectHelpCommands();
  connect(actions_->Action("CustomizeToolbarAction"), &QAction::triggered, this,
          [this] { RunCommand([this] { actionLayout_->CustomizeToolbarActionExecute(); }); });

  // Painter steps and events run here, on the user-interface thread.
  auto* synchronizer = new TQtSynchronizer(this);
  // The synchronizer is told when the application is about to quit.
  connect(qApp, &QCoreApplication::aboutToQuit, synchronizer, &TQtSynchronizer::SetQuitting);
  frameView_->PreviewImage->SetSynchronizer(synchronizer);

  actionLayout_->Load();
  Document.reset();
}

TReelcraftForm::~TReelcraftForm() {
  // The display copy is dropped first, which stops its painter while this form, which its
  // callbacks call into, still exists.
  frameView_->PreviewImage->SetPicture(nullptr);
  if (ReelcraftForm == this) ReelcraftForm = nullptr;
}

void TReelcraftForm::BuildMenus() {
  menuBar()->setObjectName("ActionMainMenuBar1");
  for (const TBarInfo& info : StudioMenus()) {
    QMenu* menu = menuBar()->addMenu(info.Caption);
    menu->setObjectName(info.Name);
    // A "-" item only asks for a separator. The separator is added before the next real item, and
    // only if the menu already has one, so leading, doubled and trailing separators vanish: items
    // -, A, -, -, B, - give A, separator, B.
    bool separatorDue = false;
    for (const QString& item : info.Items) {
      if (item == "-") {
        separatorDue = !menu->actions().isEmpty();
        continue;
      }
      if (separatorDue) menu->addSeparator();
      separatorDue = false;
      // The "@Recent" marker becomes a submenu, which the constructor hands to TRecentFiles.
      if (item == "@Recent") {
        recentFilesItem_ = menu->addMenu("Recent files...");
        recentFilesItem_->setObjectName("RecentFilesItem");
      } else if (QAction* action = actions_->Action(item)) {
        menu->addAction(action);
      }
    }
    // A menu without working commands stays out of the menu bar.
    menu->menuAction()->setVisible(!menu->actions().isEmpty());
  }
}

// The bars are created empty here, by name; LoadWindowSettings later keeps any bar without actions
// hidden.
void TReelcraftForm::BuildToolBars() {
  for (const TBarInfo& info : StudioToolBars()) {
    QToolBar* bar = addToolBar(info.Caption);
    bar->setObjectName(info.Name);
    bar->setMovable(true);
    bar->setIconSize(QSize(20, 20));
  }
}

void TReelcraftForm::BuildLayout() {
  auto* central = new QWidget;
  central->setObjectName("ClientPanel");
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(2, 2, 2, 2);
  clientPageControl_ = new QTabWidget;
  clientPageControl_->setObjectName("ClientPageControl");
  clientPageControl_->addTab(frameView_->PreviewTab(), "GIF Preview");
  clientPageControl_->addTab(frameView_->FramesTab(), "Frames list");
  clientPageControl_->addTab(playCommands_->PlayOptionsTab(), "Play options");
  layout->addWidget(clientPageControl_, 1);

  auto* right = new QWidget;
  right->setObjectName("RightPanel");
  // The right panel stays 214 pixels wide; the tab control takes all extra width through its
  // stretch of 1.
  right->setFixedWidth(214);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(optionPanel_->Widget(), 1);
  progressBar_ = new QProgressBar;
  progressBar_->setObjectName("ProgressBar");
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
  rightLayout->addWidget(progressBar_);
  layout->addWidget(right);
  setCentralWidget(central);

  statusBar()->setObjectName("StatusBar");
  statusBar()->setSizeGripEnabled(true);
  // Panel 0 carries progress messages and hints at a fixed width; panel 1 carries the frame
  // counter and takes the remaining width.
  statusPanels_[0] = new QLabel;
  statusPanels_[0]->setObjectName("StatusPanel0");
  statusPanels_[0]->setFixedWidth(300);
  statusPanels_[1] = new QLabel;
  statusPanels_[1]->setObjectName("StatusPanel1");
  statusPanels_[1]->setMinimumWidth(50);
  statusBar()->addWidget(statusPanels_[0]);
  statusBar()->addWidget(statusPanels_[1], 1);
}

void TReelcraftForm::ConnectHelpCommands() {
  connect(actions_->Action("HowToUseAction"), &QAction::triggered, this,
          [] { ShellOpen(ProgramFolder() + "/" + StudioText::HelpPage); });
  connect(actions_->Action("HomePageAction"), &QAction::triggered, this, [] { OpenHomePage(); });
  connect(actions_->Action("MailToUsAction"), &QAction::triggered, this, [] { OpenSupportMail(); });
  connect(actions_->Action("AboutAction"), &QAction::triggered, this, [] {
    if (AboutForm) AboutForm->exec();
  });
}

TPreviewImage& TReelcraftForm::PreviewImage() const { return *frameView_->PreviewImage; }

TGifDocument* TReelcraftForm::DisplayCopy() const { return frameView_->PreviewImage->Picture(); }

// Does nothing without a Document. The copy gets the same callbacks and paint options as any
// display copy before the preview image takes it over.
void TReelcraftForm::ReplaceDisplayCopy() {
  if (!Document) return;
  // The old copy goes first, so a long animation is not held three times over.
  frameView_->PreviewImage->SetPicture(nullptr);
  auto copy = std::make_unique<TGifDocument>();
  copy->Assign(Document.get());
  WireDocument(*copy);
  frameView_->PreviewImage->SetPicture(std::move(copy));
}

void TReelcraftForm::WireDocument(TGifDocument& display) {
  display.OnProgress = [this](TPersistent*, TProgressStage stage, int percent, bool, const TRect&,
                              const std::string& message) { ShowProgress(stage, percent, message); };
  display.OnFramePaint = [this](TGifPainter& painter) { playCommands_->PainterFrameChanged(painter, false); };
  display.OnPlayEnd = [this](TGifPainter& painter) { playCommands_->PainterFrameChanged(painter, true); };
  // The paint options come from the current play check boxes, so a new copy plays as the Play
  // options tab says.
  display.SetPaintOptions(playCommands_->PlayPaintOptions());
}

// The modified state is not stored separately: it is the Save action's enabled state.
bool TReelcraftForm::IsModified() const { return SaveAction->isEnabled(); }
void TReelcraftForm::MarkModified() { SaveAction->setEnabled(true); }

void TReelcraftForm::SetTitleFile(const QString& fileName) {
  setWindowTitle(StudioText::TitlePrefix + QFileInfo(fileName).fileName());
}

void TReelcraftForm::RememberRecentFile() { recentFiles_->RememberRecentFile(CurrentFileName); }

// Returns true when the caller may go on and discard the document.
bool TReelcraftForm::ConfirmSaveChanges() {
  switch (AskSaveChanges(this)) {
    case TSaveAnswer::Yes: {
      // The document goes only when it is safely written; a cancelled or failed
      // save keeps it open and modified.
      bool saved = false;
      try {
        saved = saveCommands_->SaveActionExecute();
      } catch (const std::exception& error) {
        ShowException(this, error);
      }
      return saved;
    }
    case TSaveAnswer::No: return true;
    case TSaveAnswer::Cancel: return false;
  }
  // Reached only for an answer outside the three handled ones, which counts as cancel.
  return false;
}

bool TReelcraftForm::CloseDocument() {
  // The question comes before anything is torn down, so a refusal leaves the document, views and
  // actions as they were.
  if (IsModified() && !ConfirmSaveChanges()) return false;
  playCommands_->StopAnimationActionExecute();
  optionPanel_->CommentMemo->clear();
  frameView_->ClearViews();
  EnableDocumentActions(false);
  SaveAction->setEnabled(false);
  optionPanel_->ClearValues();
  // The display copy's painters are stopped before Document is released.
  if (DisplayCopy()) DisplayCopy()->StopAllPainters();
  Document.reset();
  return true;
}

void TReelcraftForm::AttachDocument() {
  // Document must be set. Its callbacks, the reduction settings and the backdrop are applied
  // before ReplaceDisplayCopy copies it.
  TGifDocument& document = *Document;
  document.OnWarningMessage = [this](TPersistent*, WarningSeverity severity, const std::string& message) {
    ReportGIFWarning(severity, message);
  };
  document.OnProgress = [this](TPersistent*, TProgressStage stage, int percent, bool, const TRect&,
                               const std::string& message) { ShowProgress(stage, percent, message); };
  document.ConversionReduction = ReductionOptimizedWindows;
  EngineSettings().DefaultReduction = ReductionOptimizedWindows;
  EngineSettings().DefaultReductionBits = 8;
  document.BackdropColor = clWindow;
  SetStatusText(1, QString());
  ReplaceDisplayCopy();
  // The first frame is selected before the lists are refreshed and before the option grid and
  // current frame are shown.
  SelectedFrame = 0;
  RefreshFrameLists();
  frameView_->PreviewImage->update();
  EnableDocumentActions(true);
  optionPanel_->FillOptionGrid();
  ShowCurrentFrame();
  frameView_->SetFrameImageVisible(true);
}

void TReelcraftForm::OpenAnimationFile(const QString& path) {
  // If the user cancels the save question, nothing changes. Otherwise the old document is gone; if
  // the new path does not exist, CurrentFileName is still set but no document is open.
  if (!CloseDocument()) return;
  CurrentFileName = path;
  if (!QFileInfo::exists(path)) return;
  frameView_->PreviewImage->hide();
  Document = std::make_unique<TGifDocument>();
  // The reader's progress reaches the status bar while the file loads.
  Document->OnProgress = [this](TPersistent*, TProgressStage stage, int percent, bool, const TRect&,
                                const std::string& message) { ShowProgress(stage, percent, message); };
  // The suffix decides the reader: "gif" in any letter case loads as an animation, and anything
  // else is read as a picture and assigned as a bitmap.
  if (QFileInfo(path).suffix().compare("gif", Qt::CaseInsensitive) == 0) {
    Document->LoadFromFile(NativePath(path));
  } else {
    TBitmap picture = ReadPictureFile(NativePath(path));
    Document->AssignBitmap(picture);
  }
  SetTitleFile(path);
  SetStatusText(1, QString());
  AttachDocument();
  // A freshly attached file counts as unmodified, so Save is disabled again before the frames are
  // requantized.
  SaveAction->setEnabled(false);
  RequantizeFrames();
}

void TReelcraftForm::EnableDocumentActions(bool enabled) {
  static const char* const names[] = {
      "SaveAsAction",      "ReopenCiurrentAction", "FirstFrameAction",  "PreviousFrameAction",
      "PlayAnimationAction", "NextFrameAction",    "StopAnimationAction", "LastFrameAction",
      "ExportFrameAction", "ExportAllFramesAction", "CloseAction"};
  // Names with no action are skipped; the frame list, option grid, memo and Save options button
  // follow the same flag.
  for (const char* name : names)
    if (QAction* action = actions_->Action(name)) action->setEnabled(enabled);
  frameView_->FrameList->setEnabled(enabled);
  optionPanel_->OptionGrid->setEnabled(enabled);
  optionPanel_->CommentMemo->setEnabled(enabled);
  optionPanel_->ApplyButton->setEnabled(enabled);
}

void TReelcraftForm::ShowCurrentFrame() { frameView_->ShowCurrentFrame(); }
void TReelcraftForm::RefreshFrameLists() { frameView_->RefreshFrameLists(); }
void TReelcraftForm::RequantizeFrames() { gifCommands_->RequantizeFrames(); }

void TReelcraftForm::ReportGIFWarning(WarningSeverity severity, const std::string& message) {
  // Only errors reach the user. Any answer but Ignore throws EGifError, which unwinds out of the
  // document's warning callback.
  if (severity != SeverityError) return;
  if (AskGifWarning(this, severity, message) != TGifWarningAnswer::Ignore)
    throw EGifError(MessageText::GifAborted);
}

void TReelcraftForm::ShowProgress(TProgressStage stage, int percent, const std::string& message) {
  // Inside a paint event nothing else may paint (the progress bar repaints itself).
  if (TPaintingScope::Depth() > 0) return;
  if (stage == ProgressEnded) {
    progressBar_->setValue(0);
    SetStatusText(0, QString());
    return;
  }
  const QString text = QString::fromStdString(message);
  // The bar and the text are set only when one of them changed.
  if (progressBar_->value() != percent || StatusText(0) != text) {
    progressBar_->setValue(percent);
    SetStatusText(0, text);
  }
  // Long steps report often: the window gets a turn now and then to paint (the bar,
  // the first frame of a file still loading) and to answer the window system, but
  // takes no input meanwhile.
  if (breathClock_.isValid() && breathClock_.elapsed() < BreathInterval) return;
  // Events are processed only on the form's own thread. The very first report breathes at once and
  // starts the clock, and later ones wait for BreathInterval. breathing_ counts the turns still
  // under way, so closeEvent can tell that a step is unfinished.
  if (QThread::currentThread() != thread()) return;
  ++breathing_;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  --breathing_;
  breathClock_.start();
}

void TReelcraftForm::DisplayHint(const QString& hint) { SetStatusText(0, hint); }

void TReelcraftForm::SetStatusText(int panel, const QString& text) { statusPanels_[panel]->setText(text); }
QString TReelcraftForm::StatusText(int panel) const { return statusPanels_[panel]->text(); }

// Exceptions derived from std::exception end in a message box; anything else propagates.
void TReelcraftForm::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    ShowException(this, error);
  }
}

// Wraps the text in a std::runtime_error so it shows like any other exception.
void TReelcraftForm::ShowErrorBox(QWidget* parent, const QString& text) {
  ShowException(parent, std::runtime_error(text.toStdString()));
}

bool TReelcraftForm::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // Hints go to the first status panel instead of covering the whole bar.
    DisplayHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

void TReelcraftForm::LoadWindowSettings() {
  TSettingsStore store;
  // The loaded settings become the form's ProgramSettings before the defaults and the window
  // geometry are taken from them.
  ProgramSettings = LoadSettings(store);
  const TProgramSettings& settings = ProgramSettings;
  LoadDefaults(settings);
  resize(settings.Width, settings.Heigth);
  move(settings.Left, settings.Top);
  const TToolBarPlace* places[] = {&settings.FileToolBar, &settings.PlayToolBar, &settings.OptimizeToolBar,
                                   &settings.GIFToolBar, &settings.FrameToolBar};
  const char* names[] = {"FileToolBar", "PlayToolBar", "OptimizeToolBar", "GIFToolBar", "FrameToolBar"};
  // The two arrays pair up by index; a bar shows only if its saved place says visible and it has
  // actions.
  for (int i = 0; i < 5; ++i)
    if (auto* bar = findChild<QToolBar*>(names[i]))
      bar->setVisible(places[i]->Visible && !bar->actions().isEmpty());
  if (settings.WinState == WindowMaximized)
    setWindowState(Qt::WindowMaximized);
  else if (settings.WinState == WindowMinimized)
    setWindowState(Qt::WindowMinimized);
}

void TReelcraftForm::SaveWindowSettings() {
  TSettingsStore store;
  // Starts from what the store holds, so any setting not set here is written back unchanged.
  TProgramSettings settings = LoadSettings(store);
  // The e-mail values are the ones the options dialog last held, whatever its answer.
  settings.Server = ProgramSettings.Server;
  settings.Port = ProgramSettings.Port;
  settings.From = ProgramSettings.From;
  const Qt::WindowStates state = windowState();
  // Minimized wins when both flags are set.
  settings.WinState = state & Qt::WindowMinimized   ? WindowMinimized
                      : state & Qt::WindowMaximized ? WindowMaximized
                                                    : WindowNormal;
  // Geometry is stored only for a normal window, so closing maximized or minimized keeps the last
  // normal size and place.
  if (settings.WinState == WindowNormal) {
    settings.Width = width();
    settings.Heigth = height();
    settings.Left = x();
    settings.Top = y();
  }
  TToolBarPlace* places[] = {&settings.FileToolBar, &settings.PlayToolBar, &settings.OptimizeToolBar,
                             &settings.GIFToolBar, &settings.FrameToolBar};
  const char* names[] = {"FileToolBar", "PlayToolBar", "OptimizeToolBar", "GIFToolBar", "FrameToolBar"};
  for (int i = 0; i < 5; ++i)
    if (auto* bar = findChild<QToolBar*>(names[i])) {
      places[i]->Left = bar->x();
      places[i]->Top = bar->y();
      // A tool bar without commands keeps what the user last chose for it.
      if (!bar->actions().isEmpty()) places[i]->Visible = !bar->isHidden();
    }
  SaveSettings(settings, store);
}

void TReelcraftForm::showEvent(QShowEvent* event) {
  // The settings, the grid titles and the disabled document commands are set up only on the first
  // show.
  if (!shownOnce_) {
    shownOnce_ = true;
    LoadWindowSettings();
    SaveAction->setEnabled(false);
    optionPanel_->WriteGridTitles();
    EnableDocumentActions(false);
    clientPageControl_->setCurrentIndex(0);
  }
  QMainWindow::showEvent(event);
}

void TReelcraftForm::closeEvent(QCloseEvent* event) {
  if (breathing_ > 0) {
    // Asked while a step is half done: the window closes once it has finished.
    event->ignore();
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  if (IsModified() && !ConfirmSaveChanges()) {
    event->ignore();
    return;
  }
  // Playback stops before the settings and the action layout are saved.
  playCommands_->StopAnimationActionExecute();
  if (DisplayCopy()) DisplayCopy()->StopAllPainters();
  SaveWindowSettings();
  actionLayout_->Save();
  event->accept();
}
