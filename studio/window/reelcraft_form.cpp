/*
 * Builds the main window around a TStudioSession it creates. The constructor wires the session's
 * callbacks and signals to the window, then builds menus, tool bars, panels, command families, the
 * undo dock and the layout, in an order where each step finds what earlier ones made. Settings are
 * read on the first show and written on a close that goes ahead. Progress reports update the bar
 * and status text and briefly run the event loop, and a close asked during that run is put off
 * until it returns. Command availability is recomputed whenever the document, playing, modified
 * state or undo position changes.
 */
#include "reelcraft_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QUndoView>
#include <QFileInfo>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include "action_layout.h"
#include "command_family.h"
#include "explorer_panel.h"
#include "file_drops.h"
#include "frame_view.h"
#include "message_boxes.h"
#include "option_panel.h"
#include "play_options_panel.h"
#include "preview_image.h"
#include "qt_synchronizer.h"
#include "recent_files.h"
#include "settings_store.h"
#include "studio_actions.h"
#include "video_clips.h"
#include "studio_dialogs.h"
#include "studio_texts.h"

TReelcraftForm* ReelcraftForm = nullptr;

TReelcraftForm::TReelcraftForm(QWidget* parent)
    : QMainWindow(parent),
      session_(new TStudioSession(this)),
      Document(session_->Document),
      SelectedFrame(session_->SelectedFrame),
      CurrentFileName(session_->CurrentFileName),
      ProgramSettings(session_->ProgramSettings) {
  setObjectName("ReelcraftForm");
  setWindowTitle(StudioText::AppTitle);
  // Set before anything below can show a box, so boxes shown from here on have this window as
  // owner.
  ReelcraftForm = this;
  SetDialogOwner(this);

  TStudioSession& session = *session_;
  // The session asks and reports only through these callbacks, and each one forwards to this
  // window.
  session.AskSaveChanges = [this] { return ::AskSaveChanges(this); };
  session.ReportWarning = [this](WarningSeverity severity, const std::string& message) {
    ReportGIFWarning(severity, message);
  };
  session.ShowProgress = [this](TProgressStage stage, int percent, const std::string& message) {
    ShowProgress(stage, percent, message);
  };
  session.AskOverwrite = [this](const QString& fileName) { return ::AskOverwrite(this, fileName); };
  connect(&session, &TStudioSession::TitleChanged, this, &QWidget::setWindowTitle);
  connect(&session, &TStudioSession::StatusTextChanged, this, &TReelcraftForm::SetStatusText);
  // Panel 1 shows the frame number 1-based: active 0 of count 12 puts 1 and 12 into the text. An
  // ended painter clears the panel.
  connect(&session, &TStudioSession::PainterFrame, this, [this](int active, int count, bool ended) {
    SetStatusText(1, ended ? QString()
                           : QString("%1%2%3%4").arg(StudioText::FrameOf).arg(active + 1).arg(StudioText::Of).arg(count));
  });
  for (auto signal : {&TStudioSession::DocumentAttached, &TStudioSession::DocumentClosed})
    connect(&session, signal, this, &TReelcraftForm::UpdateAvailability);
  connect(&session, &TStudioSession::PlayingChanged, this, &TReelcraftForm::UpdateAvailability);
  connect(&session, &TStudioSession::ModifiedChanged, this, &TReelcraftForm::UpdateAvailability);
  // Each of these changes can alter which commands are enabled, so every one of them recomputes
  // them all.
  connect(&session.UndoStack(), &QUndoStack::indexChanged, this, &TReelcraftForm::UpdateAvailability);

  actions_ = new TStudioActions(this);
  SaveAction = actions_->Action("SaveAction");
  // Menus must come before TRecentFiles, which takes recentFilesItem_; BuildMenus creates it for
  // the "@Recent" entry.
  BuildMenus();
  BuildToolBars();
  recentFiles_ = new TRecentFiles(session, recentFilesItem_, this);
  optionPanel_ = new TOptionPanel(session, this);
  frameView_ = new TFrameView(session, this);
  playOptionsPanel_ = new TPlayOptionsPanel(session, this);
  explorerPanel_ = new TExplorerPanel(session, this);
  // A "-" among the frame list's tool-bar items becomes a null entry in the list handed to the
  // frame view.
  QList<QAction*> frameListCommands;
  for (const QString& item : FrameListToolBarItems())
    frameListCommands << (item == "-" ? nullptr : actions_->Action(item));
  frameView_->SetFrameListCommands(frameListCommands);
  const TCommandContext context{session, *actions_, this};
  // Each maker builds one family from the shared context; Family<T>() later finds it by type.
  for (TCommandFamilyMaker make : CommandFamilies()) families_.push_back(make(context));
  // Needs recentFiles_, so it comes after it.
  actionLayout_ = new TActionLayout(*this, *actions_, *recentFiles_);
  BuildLayout();
  BuildUndo();
  InstallVideoClips(this, session);
  TFileDrops::Install(this, session, frameView_->ImagePicker);
  connect(actions_->Action("CustomizeToolbarAction"), &QAction::triggered, this,
          [this] { RunCommand([this] { actionLayout_->CustomizeToolbarActionExecute(); }); });

  // Painter steps and events run here, on the user-interface thread.
  auto* synchronizer = new TQtSynchronizer(this);
  // Tells the synchronizer when the application starts to quit.
  connect(qApp, &QCoreApplication::aboutToQuit, synchronizer, &TQtSynchronizer::SetQuitting);
  session.SetSynchronizer(synchronizer);

  actionLayout_->Load();
  // Run last, once every action, menu and panel exists.
  UpdateAvailability();
}

TReelcraftForm::~TReelcraftForm() {
  frameView_->PreviewImage->SetPicture(nullptr);
  if (session_->DisplayCopy()) session_->DisplayCopy()->StopAllPainters();
  // Cleared only if still pointing here, so another window's registration is left alone.
  if (ReelcraftForm == this) ReelcraftForm = nullptr;
  if (DialogOwner() == this) SetDialogOwner(nullptr);
}

void TReelcraftForm::UpdateAvailability() {
  const QUndoStack& history = session_->UndoStack();
  ApplyAvailability(*actions_, session_->Document != nullptr, session_->Playing(), session_->Modified(),
                    history.canUndo(), history.canRedo());
}

void TReelcraftForm::BuildUndo() {
  TStudioSession& session = *session_;
  QUndoStack& history = session.UndoStack();
  QAction* undo = actions_->Action("UndoAction");
  QAction* redo = actions_->Action("RedoAction");
  // Both redo keys users know from other editors.
  redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  connect(undo, &QAction::triggered, this, [this] { RunCommand([this] { session_->Undo(); }); });
  connect(redo, &QAction::triggered, this, [this] { RunCommand([this] { session_->Redo(); }); });
  // The captions name the change they take back or make again ("Undo Reverse order").
  const QString undoCaption = undo->text(), redoCaption = redo->text();
  // The history is captured by reference because the session owns it. With caption "&Undo" and
  // undo text "Reverse order", the action reads "Undo Reverse order". With nothing to undo it gets
  // its plain caption back, mnemonic included.
  auto name = [&history, undo, redo, undoCaption, redoCaption] {
    const QString undoText = history.undoText(), redoText = history.redoText();
    undo->setText(undoText.isEmpty() ? undoCaption : QString("%1 %2").arg(QString(undoCaption).remove('&'), undoText));
    redo->setText(redoText.isEmpty() ? redoCaption : QString("%1 %2").arg(QString(redoCaption).remove('&'), redoText));
  };
  connect(&history, &QUndoStack::indexChanged, this, name);
  connect(&history, &QUndoStack::cleanChanged, this, name);
  // Run once so the captions are right before the first change.
  name();

  undoHistory_ = new QDockWidget(StudioText::UndoHistoryTitle, this);
  undoHistory_->setObjectName("UndoHistory");
  auto* view = new QUndoView(&history, undoHistory_);
  view->setObjectName("UndoView");
  // The label of the view's first row, the state before any change.
  view->setEmptyLabel(StudioText::OpenedState);
  undoHistory_->setWidget(view);
  addDockWidget(Qt::RightDockWidgetArea, undoHistory_);
  undoHistory_->hide();
  // No stepping through the history while an edit is part-way or the animation plays.
  auto hold = [this, view] { view->setEnabled(!session_->Editing() && !session_->Playing()); };
  connect(&session, &TStudioSession::EditingChanged, this, hold);
  connect(&session, &TStudioSession::PlayingChanged, this, hold);
  // The dock starts hidden; this command shows it and brings it to the front.
  connect(actions_->Action("UndoHistoryAction"), &QAction::triggered, this, [this] {
    undoHistory_->show();
    undoHistory_->raise();
  });
}

void TReelcraftForm::BuildMenus() {
  menuBar()->setObjectName("ActionMainMenuBar1");
  // Commands with sub-commands open them as a sub-menu (and as the drop-down of their
  // tool-bar button).
  for (const TBarInfo& info : StudioSubMenus()) {
    QAction* heading = actions_->Action(info.Name);
    if (!heading) continue;
    auto* sub = new QMenu(this);
    sub->setObjectName(QString::fromLatin1(info.Name) + "Menu");
    for (const QString& item : info.Items)
      if (QAction* action = actions_->Action(item)) sub->addAction(action);
    // A heading none of whose items are known gets no sub-menu.
    if (sub->isEmpty())
      delete sub;
    else
      heading->setMenu(sub);
  }
  for (const TBarInfo& info : StudioMenus()) {
    QMenu* menu = menuBar()->addMenu(info.Caption);
    menu->setObjectName(info.Name);
    bool separatorDue = false;
    for (const QString& item : info.Items) {
      if (item == "-") {
        // A "-" arms a separator only when the menu already has entries, and the separator is
        // added only before a following entry. Leading, doubled and trailing separators therefore
        // never appear, and the File menu gets one line above and one below the recent-files
        // sub-menu.
        separatorDue = !menu->actions().isEmpty();
        continue;
      }
      if (separatorDue) menu->addSeparator();
      separatorDue = false;
      // "@Recent" is a placeholder, not an action name.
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

void TReelcraftForm::BuildToolBars() {
  for (const TBarInfo& info : StudioToolBars()) {
    // Bars are created empty here. Their object names are the ones the settings code looks up.
    QToolBar* bar = addToolBar(info.Caption);
    bar->setObjectName(info.Name);
    bar->setMovable(true);
    bar->setIconSize(QSize(ToolBarIconSize, ToolBarIconSize));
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
  clientPageControl_->addTab(explorerPanel_->Tab(), "Explorer");
  clientPageControl_->addTab(playOptionsPanel_->PlayOptionsTab(), "Play options");
  connect(clientPageControl_, &QTabWidget::currentChanged, this,
          [this](int index) { explorerPanel_->PageChanged(clientPageControl_->widget(index) == explorerPanel_->Tab()); });
  connect(explorerPanel_, &TExplorerPanel::PreviewTabWanted, this, [this] { clientPageControl_->setCurrentIndex(0); });
  layout->addWidget(clientPageControl_, 1);

  auto* right = new QWidget;
  right->setObjectName("RightPanel");
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(optionPanel_->Widget(), 1);
  // As designed, unless the option grid needs more for its texts in this font.
  right->setFixedWidth(std::max(214, optionPanel_->Widget()->minimumSizeHint().width()));
  // The explorer panel is placed over the option panel's comment memo and its label.
  explorerPanel_->PlaceOver(optionPanel_->CommentMemo, optionPanel_->CommentLabel);
  progressBar_ = new QProgressBar;
  progressBar_->setObjectName("ProgressBar");
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
  // A zero-interval single shot, so clearing waits until control is back in the event loop.
  progressClear_.setSingleShot(true);
  progressClear_.setInterval(0);
  connect(&progressClear_, &QTimer::timeout, this, [this] {
    // A stage reported after the end but before the timer fires sets progressEnded_ back to false,
    // and the bar keeps its value.
    if (!progressEnded_) return;
    progressBar_->setValue(0);
    // A text set since (say "Ready" once a frame is shown) stays.
    if (StatusText(0) == progressText_) SetStatusText(0, QString());
  });
  rightLayout->addWidget(progressBar_);
  layout->addWidget(right);
  setCentralWidget(central);

  statusBar()->setObjectName("StatusBar");
  statusBar()->setSizeGripEnabled(true);
  statusPanels_[0] = new QLabel;
  statusPanels_[0]->setObjectName("StatusPanel0");
  // Panel 0 keeps a fixed width for hints and progress text; panel 1 takes the rest of the bar.
  statusPanels_[0]->setFixedWidth(300);
  statusPanels_[1] = new QLabel;
  statusPanels_[1]->setObjectName("StatusPanel1");
  statusPanels_[1]->setMinimumWidth(50);
  statusBar()->addWidget(statusPanels_[0]);
  statusBar()->addWidget(statusPanels_[1], 1);
}

TPreviewImage& TReelcraftForm::PreviewImage() const { return *frameView_->PreviewImage; }

void TReelcraftForm::ReportGIFWarning(WarningSeverity severity, const std::string& message) {
  // Only errors reach the user; lower severities are dropped. Any answer but Ignore throws
  // EGifError out of the reporting callback.
  if (severity != SeverityError) return;
  if (AskGifWarning(this, severity, message) != TGifWarningAnswer::Ignore)
    throw EGifError(MessageText::GifAborted);
}

void TReelcraftForm::ShowProgress(TProgressStage stage, int percent, const std::string& message) {
  // Inside a paint event nothing else may paint (the progress bar repaints itself);
  // widgets belong to this thread alone.
  if (TPaintingScope::Depth() > 0 || QThread::currentThread() != thread()) return;
  if (stage == ProgressEnded) {
    // The bar is cleared once the command is over: steps that end and start again
    // frame after frame would otherwise redraw it for every frame.
    progressEnded_ = true;
    // The flag is set before the timer starts, so a later stage can cancel the clearing.
    progressClear_.start();
    return;
  }
  progressEnded_ = false;
  // Long steps report often: the bar and the text follow now and then, when the
  // window gets a turn to paint (the bar, the first frame of a file still loading)
  // and to answer the window system; it takes no input meanwhile.
  if (breathClock_.isValid() && breathClock_.elapsed() < BreathInterval) return;
  const QString text = QString::fromStdString(message);
  if (progressBar_->value() != percent) progressBar_->setValue(percent);
  if (StatusText(0) != text) SetStatusText(0, text);
  progressText_ = text;
  // breathing_ counts the turns in progress; closeEvent puts off a close while it is above zero.
  ++breathing_;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  --breathing_;
  // Restarted after the turn, so the interval is measured from the end of the last one.
  breathClock_.start();
}

void TReelcraftForm::DisplayHint(const QString& hint) { SetStatusText(0, hint); }

void TReelcraftForm::SetStatusText(int panel, const QString& text) { statusPanels_[panel]->setText(text); }
QString TReelcraftForm::StatusText(int panel) const { return statusPanels_[panel]->text(); }

void TReelcraftForm::RunCommand(const std::function<void()>& command) { RunShowingErrors(this, command); }

bool TReelcraftForm::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // Hints go to the first status panel instead of covering the whole bar.
    DisplayHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  if (event->type() == QEvent::WindowStateChange && placeWhenRestored_ &&
      !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
    // Shown maximised first, the window system restores the inner area to the stored
    // place; Left and Top are where the frame goes.
    placeWhenRestored_ = false;
    // Deferred to the next turn of the loop, after the state change is done. With Left 100 and a
    // frame margin of 8, the inner area goes to 108, so the frame's outer edge lands at 100.
    QTimer::singleShot(0, this, [this] {
      const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
      setGeometry(ProgramSettings.Left + frame.left(), ProgramSettings.Top + frame.top(), ProgramSettings.Width,
                  ProgramSettings.Heigth);
    });
  }
  return QMainWindow::event(event);
}

void TReelcraftForm::LoadWindowSettings() {
  TSettingsStore store;
  ProgramSettings = LoadSettings(store);
  const TProgramSettings& settings = ProgramSettings;
  // The engine's defaults are taken from the settings just loaded.
  LoadDefaults(settings, session_->EngineDefaults);
  resize(settings.Width, settings.Heigth);
  move(settings.Left, settings.Top);
  const TToolBarPlace* places[] = {&settings.FileToolBar, &settings.PlayToolBar, &settings.OptimizeToolBar,
                                   &settings.GIFToolBar, &settings.FrameToolBar};
  const char* names[] = {"FileToolBar", "PlayToolBar", "OptimizeToolBar", "GIFToolBar", "FrameToolBar"};
  // A bar stored as visible still stays hidden while it holds no commands.
  for (int i = 0; i < 5; ++i)
    if (auto* bar = findChild<QToolBar*>(names[i]))
      bar->setVisible(places[i]->Visible && !bar->actions().isEmpty());
  // Set only when the window does not start in its normal state; event() uses it on the first
  // restore.
  placeWhenRestored_ = settings.WinState != WindowNormal;
  if (settings.WinState == WindowMaximized)
    setWindowState(Qt::WindowMaximized);
  else if (settings.WinState == WindowMinimized)
    setWindowState(Qt::WindowMinimized);
}

void TReelcraftForm::SaveWindowSettings() {
  TSettingsStore store;
  // Starts from the stored settings, so fields this method doesn't set keep their stored values.
  TProgramSettings settings = LoadSettings(store);
  // The e-mail values are the ones the options dialog last held, whatever its answer.
  settings.Server = ProgramSettings.Server;
  settings.Port = ProgramSettings.Port;
  settings.From = ProgramSettings.From;
  settings.User = ProgramSettings.User;
  const Qt::WindowStates state = windowState();
  // Minimised wins when both the minimised and maximised flags are set.
  settings.WinState = state & Qt::WindowMinimized   ? WindowMinimized
                      : state & Qt::WindowMaximized ? WindowMaximized
                                                    : WindowNormal;
  // Size and place are written only for a normal window. A maximised one keeps the normal geometry
  // stored before, the one it is restored to later.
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

void TReelcraftForm::setVisible(bool visible) {
  if (visible && !shownOnce_) {
    shownOnce_ = true;
    // Placed before the window system's window exists, so that Left and Top place
    // the frame.
    LoadWindowSettings();
    optionPanel_->WriteGridTitles();
    UpdateAvailability();
    // The first page, the preview, is shown on the first show.
    clientPageControl_->setCurrentIndex(0);
  }
  QMainWindow::setVisible(visible);
}

void TReelcraftForm::closeEvent(QCloseEvent* event) {
  if (breathing_ > 0) {
    // Asked while a step is half done: the window closes once it has finished.
    event->ignore();
    // Posted again on each turn until the progress step returns and breathing_ is back to zero.
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  // ConfirmSaveChanges returning false keeps the window open with nothing saved.
  if (IsModified() && !ConfirmSaveChanges()) {
    event->ignore();
    return;
  }
  session_->SetPlaying(false);
  if (DisplayCopy()) DisplayCopy()->StopAllPainters();
  // Settings and the action layout are saved only when the close goes ahead.
  SaveWindowSettings();
  actionLayout_->Save();
  event->accept();
}
