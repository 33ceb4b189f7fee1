/*
 * Stores the layout as a QDataStream record of a magic number, window state, per-tool-bar command
 * lists and recent-file captions. TActionLayout keeps each tool bar's requested command list,
 * starting from the table defaults, and rebuilds the real QToolBars from it. Load applies the
 * defaults, then the file's lists, then the window state, then re-hides empty bars.
 * TCustomizeToolbarForm edits a copy of the lists and hands them back through SetToolBarItems only
 * on OK.
 */
#include "action_layout.h"

#include <QDataStream>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QToolBar>

#include "gif_stream.h"
#include "program_folder.h"
#include "recent_files.h"
#include "studio_actions.h"
#include "studio_texts.h"

namespace {
constexpr quint32 LayoutMagic = 0x52434C31;  // "RCL1"
constexpr qint64 MaxLayoutBytes = 1 << 20;
}

bool ReadLayoutFile(const QString& path, TLayoutData& data) {
  QFile file(path);
  // Files over 1,048,576 bytes are refused before anything is read.
  if (!file.open(QIODevice::ReadOnly) || file.size() > MaxLayoutBytes) return false;
  QDataStream in(&file);
  // Reader and writer fix the same stream version, so the format does not follow the Qt version in
  // use.
  in.setVersion(QDataStream::Qt_6_0);
  quint32 magic = 0;
  in >> magic;
  if (magic != LayoutMagic) return false;
  // Reading into a temporary leaves the caller's data untouched when the stream fails part way.
  TLayoutData read;
  in >> read.WindowState >> read.ToolBars >> read.RecentCaptions;
  if (in.status() != QDataStream::Ok) return false;
  data = read;
  return true;
}

void WriteLayoutFile(const QString& path, const TLayoutData& data) {
  // The whole record is built in memory first and written in one call.
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  out << LayoutMagic << data.WindowState << data.ToolBars << data.RecentCaptions;
  try {
    WriteFileReplacing(QFile::encodeName(path).toStdString(),
                       std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
  } catch (const std::exception&) {
    // The layout is a convenience: the old one, if any, stays.
  }
}

TActionLayout::TActionLayout(QMainWindow& window, TStudioActions& actions, TRecentFiles& recentFiles)
    : QObject(&window), window_(window), actions_(actions), recentFiles_(recentFiles) {
  setObjectName("ActionLayout");
  // The table's tool bars and their default commands; these keys also limit which tool bars a
  // layout file may change.
  for (const TBarInfo& bar : StudioToolBars()) items_.insert(bar.Name, bar.Items);
}

QList<QToolBar*> TActionLayout::ToolBars() const {
  QList<QToolBar*> bars;
  for (const TBarInfo& bar : StudioToolBars())
    if (auto* toolBar = window_.findChild<QToolBar*>(bar.Name)) bars << toolBar;
  return bars;
}

void TActionLayout::SetToolBarItems(const QString& name, const QStringList& items) {
  auto* toolBar = window_.findChild<QToolBar*>(name);
  if (!toolBar) return;
  // The list is stored as given, including names this build has no action for, so Save writes them
  // back unchanged.
  items_.insert(name, items);
  toolBar->clear();
  // A separator is added only before a later command, so leading, repeated and trailing ones
  // vanish: "-", "Open", "-", "-", "Save", "-" gives Open | Save.
  bool separatorDue = false;
  for (const QString& item : items) {
    if (item == "-") {
      separatorDue = !toolBar->actions().isEmpty();
      continue;
    }
    QAction* action = actions_.Action(item);
    if (!action) continue;  // a command this build does not have
    if (separatorDue) toolBar->addSeparator();
    separatorDue = false;
    toolBar->addAction(action);
  }
  // A tool bar with no commands cannot be switched on from its view action.
  toolBar->toggleViewAction()->setEnabled(!toolBar->actions().isEmpty());
  if (toolBar->actions().isEmpty()) toolBar->hide();
}

void TActionLayout::Load() {
  // Defaults come first so tool bars missing from the file still get their commands.
  for (auto it = items_.cbegin(); it != items_.cend(); ++it) SetToolBarItems(it.key(), it.value());
  TLayoutData data;
  if (!ReadLayoutFile(DataFileToRead(StudioText::LayoutFile), data)) return;
  for (auto it = data.ToolBars.cbegin(); it != data.ToolBars.cend(); ++it)
    if (items_.contains(it.key())) SetToolBarItems(it.key(), it.value());
  // restoreState can show tool bars again, hence the check for empty bars after it.
  window_.restoreState(data.WindowState);
  for (QToolBar* bar : ToolBars())
    if (bar->actions().isEmpty()) bar->hide();
  recentFiles_.RestoreItems(data.RecentCaptions);
}

void TActionLayout::Save() {
  TLayoutData data;
  data.WindowState = window_.saveState();
  // items_ holds the requested lists, not only the commands that showed.
  data.ToolBars = items_;
  data.RecentCaptions = recentFiles_.ItemCaptions();
  WriteLayoutFile(DataFileToWrite(StudioText::LayoutFile), data);
}

void TActionLayout::CustomizeToolbarActionExecute() {
  TCustomizeToolbarForm dialog(*this, &window_);
  // Apply runs only on OK; Cancel drops every edit held in the dialog's Items.
  if (dialog.exec() == QDialog::Accepted) dialog.Apply();
}

// Customize toolbar

TCustomizeToolbarForm::TCustomizeToolbarForm(TActionLayout& layout, QWidget* parent)
    : QDialog(parent), layout_(layout) {
  setObjectName("CustomizeToolbarForm");
  setWindowTitle("Customize toolbar");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Toolbars"), 0, 0);
  grid->addWidget(new QLabel("Buttons"), 0, 1);
  grid->addWidget(new QLabel("Commands"), 0, 3);
  ToolBarList = new QListWidget;
  ToolBarList->setObjectName("ToolBarList");
  CommandList = new QListWidget;
  CommandList->setObjectName("CommandList");
  AvailableList = new QListWidget;
  AvailableList->setObjectName("AvailableList");
  grid->addWidget(ToolBarList, 1, 0);
  grid->addWidget(CommandList, 1, 1);
  grid->addWidget(AvailableList, 1, 3);

  auto* buttons = new QVBoxLayout;
  auto button = [&](const char* caption, const char* name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  QPushButton* add = button("<< Add", "AddButton");
  QPushButton* separator = button("Separator", "SeparatorButton");
  QPushButton* remove = button("Remove >>", "RemoveButton");
  QPushButton* up = button("Move up", "UpButton");
  QPushButton* down = button("Move down", "DownButton");
  buttons->addStretch(1);
  grid->addLayout(buttons, 1, 2);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  grid->addWidget(box, 2, 0, 1, 4);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  for (const TCommandInfo& info : StudioCommands()) {
    // The caption without its & marker is shown, for example "&Save" becomes "Save"; the command
    // name travels in UserRole.
    auto* item = new QListWidgetItem(QString(info.Caption).remove('&').trimmed(), AvailableList);
    item->setData(Qt::UserRole, QString(info.Name));
    if (QAction* action = layout.Actions().Action(info.Name)) item->setIcon(action->icon());
  }
  for (QToolBar* bar : layout.ToolBars()) {
    // Each tool bar's list is copied, and its check box starts from whether the bar is hidden now.
    Items.insert(bar->objectName(), layout.ToolBarItems(bar->objectName()));
    auto* item = new QListWidgetItem(bar->windowTitle(), ToolBarList);
    item->setData(Qt::UserRole, bar->objectName());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(bar->isHidden() ? Qt::Unchecked : Qt::Checked);
  }
  connect(ToolBarList, &QListWidget::currentRowChanged, this, &TCustomizeToolbarForm::ShowToolBar);
  connect(add, &QPushButton::clicked, this, [this] {
    if (current_.isEmpty() || !AvailableList->currentItem()) return;
    // A new entry goes just after the selected one, or at the end when nothing is selected.
    const int at = CommandList->currentRow() < 0 ? CommandList->count() : CommandList->currentRow() + 1;
    auto* item = new QListWidgetItem(AvailableList->currentItem()->text());
    item->setData(Qt::UserRole, AvailableList->currentItem()->data(Qt::UserRole));
    CommandList->insertItem(at, item);
    CommandList->setCurrentRow(at);
    // Each edit writes the visible list back into Items for the current tool bar.
    StoreCommands();
  });
  connect(separator, &QPushButton::clicked, this, [this] {
    if (current_.isEmpty()) return;
    const int at = CommandList->currentRow() < 0 ? CommandList->count() : CommandList->currentRow() + 1;
    auto* item = new QListWidgetItem("----");
    item->setData(Qt::UserRole, QString("-"));
    CommandList->insertItem(at, item);
    StoreCommands();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    delete CommandList->takeItem(CommandList->currentRow());
    StoreCommands();
  });
  auto move = [this](int delta) {
    const int row = CommandList->currentRow(), to = row + delta;
    if (row < 0 || to < 0 || to >= CommandList->count()) return;
    QListWidgetItem* item = CommandList->takeItem(row);
    CommandList->insertItem(to, item);
    CommandList->setCurrentRow(to);
    StoreCommands();
  };
  connect(up, &QPushButton::clicked, this, [move] { move(-1); });
  connect(down, &QPushButton::clicked, this, [move] { move(1); });
  // Selecting the first row fires currentRowChanged, which fills CommandList through ShowToolBar.
  if (ToolBarList->count() > 0) ToolBarList->setCurrentRow(0);
  resize(640, 360);
}

void TCustomizeToolbarForm::ShowToolBar(int row) {
  CommandList->clear();
  // The row is -1 when the list empties; an empty current_ then makes the edit buttons do nothing.
  current_ = row >= 0 ? ToolBarList->item(row)->data(Qt::UserRole).toString() : QString();
  for (const QString& name : Items.value(current_)) {
    QString caption = "----";
    for (const TCommandInfo& info : StudioCommands())
      if (name == info.Name) caption = QString(info.Caption).remove('&').trimmed();
    // Names the command table lacks are not listed, so StoreCommands leaves them out of this tool
    // bar's list after any edit.
    if (name != "-" && caption == "----") continue;
    auto* item = new QListWidgetItem(caption, CommandList);
    item->setData(Qt::UserRole, name);
  }
}

void TCustomizeToolbarForm::StoreCommands() {
  if (current_.isEmpty()) return;
  QStringList names;
  for (int i = 0; i < CommandList->count(); ++i) names << CommandList->item(i)->data(Qt::UserRole).toString();
  Items.insert(current_, names);
}

void TCustomizeToolbarForm::Apply() {
  // Every tool bar's edited list is applied; a checked bar is then shown only if it ended up with
  // commands.
  for (auto it = Items.cbegin(); it != Items.cend(); ++it) layout_.SetToolBarItems(it.key(), it.value());
  for (int i = 0; i < ToolBarList->count(); ++i) {
    QListWidgetItem* item = ToolBarList->item(i);
    for (QToolBar* bar : layout_.ToolBars())
      if (bar->objectName() == item->data(Qt::UserRole).toString())
        bar->setVisible(item->checkState() == Qt::Checked && !bar->actions().isEmpty());
  }
}
