/*
 * Keeps a combo box of the roots plus the chain of folders from the current folder's root down to
 * it, and drives a linked file list from the user's choice. Each item stores a level text under
 * LevelTextRole. ParseLevelText turns that text back into level, path and current flag, and both
 * the delegate and paintEvent draw the icon and name from it rather than from the item's display
 * text. RebuildItems regenerates the items from currentDir_ and the roots, and ChooseItem,
 * SetSelectedDir, ShowDirectory and SetDrive all reach it. The box hands the list a pointer to
 * itself and clears that pointer when it switches lists or is destroyed.
 */
#include "dir_combo_box.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileIconProvider>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "browser_texts.h"
#include "files_list_view.h"
#include "folder_listing.h"
#include "message_boxes.h"

namespace {
// Item data role holding the level text, such as "T2:/home/ann/"; the item's display text is only
// the short name.
constexpr int LevelTextRole = Qt::UserRole + 1;

struct TLevelItem {
  int Level = 0;
  QString Path;
  bool Current = false;
};

// Example: "T2:/home/ann/" gives Current true, Level 2 and Path "/home/ann/". Only the first colon
// splits, so later colons stay in the path. A text without a colon yields Level 0 and the whole
// text as Path.
TLevelItem ParseLevelText(QString text) {
  TLevelItem item;
  if (text.startsWith('T')) {
    item.Current = true;
    text.remove(0, 1);
  }
  const int colon = text.indexOf(':');
  item.Level = text.left(colon).toInt();
  item.Path = text.mid(colon + 1);
  return item;
}

// Indents each item by its level in the dropped-down list.
class TLevelDelegate : public QStyledItemDelegate {
public:
  TLevelDelegate(TTavrinDirComboBox* box) : QStyledItemDelegate(box), box_(box) {}

  // The style draws the row background and selection with text and icon removed, then the icon and
  // name are painted shifted right 8 pixels per level: level 3 puts the icon at left+26 and the
  // text at left+44.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TLevelItem item = ParseLevelText(index.data(LevelTextRole).toString());
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    // The selection look across the whole row, the name and icon by level.
    opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const int indent = item.Level * 8;
    const QRect rect = option.rect;
    const QIcon icon = box_->PathIcon(item.Path, item.Current);
    const bool selected = option.state & QStyle::State_Selected;
    icon.paint(painter, QRect(rect.left() + indent + 2, rect.top() + (rect.height() - 16) / 2, 16, 16),
               Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(rect.adjusted(indent + 20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      box_->DisplayName(item.Path));
  }
  // Adds 40 pixels of width for the icon and indentation drawn in paint, and keeps rows at least
  // 18 tall for the 16-pixel icon.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    return QSize(size.width() + 40, std::max(size.height(), 18));
  }

private:
  TTavrinDirComboBox* box_;
};
}  // namespace

// Every stored path ends in a slash, and the comparisons below rely on it. activated is emitted
// only on user interaction, so setting the index in code never reaches ChooseItem.
TTavrinDirComboBox::TTavrinDirComboBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new TLevelDelegate(this));
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(10);
  currentDir_ = WithTrailingSlash(QDir::currentPath());
  selectedDir_ = currentDir_;
  connect(this, QOverload<int>::of(&QComboBox::activated), this, &TTavrinDirComboBox::ChooseItem);
  RebuildItems();
}

// Unhooks the list so it no longer points at this box.
TTavrinDirComboBox::~TTavrinDirComboBox() {
  if (fileList_) fileList_->SetDirComboBox(nullptr);
}

// Example: with home /home/ann and a volume at /media/usb the result is "/", "/home/ann/",
// "/media/usb/"; the volume mounted at "/" repeats the first entry and is dropped. The order is
// plain string order.
QStringList TTavrinDirComboBox::SystemRoots() {
  QStringList roots{"/", WithTrailingSlash(QDir::homePath())};
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QString root = WithTrailingSlash(volume.rootPath());
    if (QFileInfo(root).isDir()) roots << root;
  }
  roots.removeDuplicates();
  roots.sort();
  return roots;
}

// A non-empty list fixes the roots, so RebuildItems stops reading the system's; an empty list
// clears the flag, and the next rebuild reads them again.
void TTavrinDirComboBox::SetRoots(const QStringList& roots) {
  fixedRoots_ = !roots.isEmpty();
  roots_.clear();
  for (const QString& root : roots) roots_ << WithTrailingSlash(root);
  RebuildItems();
}

QStringList TTavrinDirComboBox::Roots() const { return roots_; }

// Picks the longest root that prefixes the folder, so "/home/ann/x/" belongs to "/home/ann/"
// rather than "/". Because roots end in a slash, "/home/annie/" does not match "/home/ann/". Falls
// back to "/" when none matches.
QString TTavrinDirComboBox::RootOf(const QString& folder) const {
  QString best;
  for (const QString& root : Roots())
    if (folder.startsWith(root) && root.size() > best.size()) best = root;
  return best.isEmpty() ? QString("/") : best;
}

QString TTavrinDirComboBox::Drive() const { return RootOf(currentDir_); }

// Rebuilds first so the root's item exists, then runs the same handling as a user choice; a root
// with no item is ignored.
void TTavrinDirComboBox::SetDrive(const QString& root) {
  const QString wanted = WithTrailingSlash(root);
  RebuildItems();
  for (int i = 0; i < count(); ++i)
    if (ParseLevelText(itemData(i, LevelTextRole).toString()).Path == wanted) {
      setCurrentIndex(i);
      ChooseItem(i);
      return;
    }
}

// Calling again with the same list does nothing. The old list loses its pointer to the box before
// the new one gets it, and the new list goes straight to the selected folder.
void TTavrinDirComboBox::SetFileList(TTavrinCustomFilesListView* list) {
  if (fileList_ == list) return;
  if (fileList_) fileList_->SetDirComboBox(nullptr);
  fileList_ = list;
  if (!list) return;
  list->SetDirComboBox(this);
  if (!selectedDir_.isEmpty()) list->SetDirectory(selectedDir_);
}

void TTavrinDirComboBox::ListDestroyed(TTavrinCustomFilesListView* list) {
  if (fileList_ == list) fileList_ = nullptr;
}

// The linked list decides which folders it can show; with no list, any existing directory counts.
bool TTavrinDirComboBox::FolderExists(const QString& folder) const {
  if (fileList_) return fileList_->CanShowDirectory(folder);
  return QFileInfo(folder).isDir();
}

void TTavrinDirComboBox::SetSelectedDir(const QString& folder) {
  // Paths here tell case apart, so "/tmp/A/" and "/tmp/a/" are different folders.
  const QString wanted = WithTrailingSlash(folder);
  // Nothing to do when the folder is already selected and the list already shows it.
  if (wanted == selectedDir_ && fileList_ && fileList_->Directory() == wanted) return;
  selectedDir_ = wanted;
  // An unreachable folder is still remembered as selected, but it changes neither the list nor the
  // items.
  if (!FolderExists(wanted)) return;
  const bool moved = currentDir_ != wanted;
  currentDir_ = wanted;
  if (fileList_ && fileList_->Directory() != wanted) fileList_->SetDirectory(wanted);
  // Items are rebuilt only when the current folder moved.
  if (moved) RebuildItems();
}

// Unlike SetSelectedDir, this checks neither existence nor the file list; it only sets both
// folders and rebuilds.
void TTavrinDirComboBox::ShowDirectory(const QString& folder) {
  if (folder.isEmpty() || WithTrailingSlash(folder) == currentDir_) return;
  currentDir_ = WithTrailingSlash(folder);
  selectedDir_ = currentDir_;
  RebuildItems();
}

// Example: roots "/" and "/home/ann/" with current "/home/ann/pictures/" give "1:/",
// "1:/home/ann/", "T2:/home/ann/pictures/". Only the current root is followed by its subfolders,
// levels count on from 1, and the last of them is marked.
void TTavrinDirComboBox::RebuildItems() {
  // Volumes come and go: they are read afresh each time.
  if (!fixedRoots_) roots_ = SystemRoots();
  const QString currentRoot = RootOf(currentDir_);
  QStringList texts;
  int currentItem = -1;
  for (const QString& root : Roots()) {
    texts << "1:" + root;
    if (root != currentRoot) continue;
    currentItem = texts.size() - 1;
    QString path = root;
    int level = 1;
    for (const QString& segment : currentDir_.mid(root.size()).split('/', Qt::SkipEmptyParts)) {
      path += segment + '/';
      texts << QString::number(++level) + ':' + path;
      currentItem = texts.size() - 1;
    }
  }
  // When the current folder is itself a root, the root's own item gets the mark.
  if (currentItem >= 0) texts[currentItem].prepend('T');

  // Blocks signals so clearing and refilling emit no index changes to listeners.
  const QSignalBlocker block(this);
  clear();
  for (const QString& text : texts) {
    addItem(DisplayName(ParseLevelText(text).Path));
    setItemData(count() - 1, text, LevelTextRole);
  }
  // The index -1 leaves nothing selected when no listed root holds the current folder, which can
  // happen with fixed roots lacking "/".
  setCurrentIndex(currentItem);
  update();
}

QStringList TTavrinDirComboBox::ItemTexts() const {
  QStringList texts;
  for (int i = 0; i < count(); ++i) texts << itemData(i, LevelTextRole).toString();
  return texts;
}

// A reachable path becomes current and selected; an unreachable one only brings a message. The
// rebuild in both cases puts the mark back on the real current folder after a failed choice.
void TTavrinDirComboBox::ChooseItem(int index) {
  if (index < 0 || index >= count()) return;
  const QString path = ParseLevelText(itemData(index, LevelTextRole).toString()).Path;
  if (FolderExists(path)) {
    currentDir_ = path;
    SetSelectedDir(path);
  } else {
    ShowInformation(this, path + BrowserText::Inaccessible, MessageText::ApplicationTitle);
  }
  RebuildItems();
  if (fileList_) fileList_->setFocus();
}

// Roots show as their path without the final slash, and "/" as itself. Other paths show their last
// segment, so "/home/ann/pictures/" shows "pictures".
QString TTavrinDirComboBox::DisplayName(const QString& path) const {
  for (const QString& root : Roots())
    if (path == root) return root == "/" ? root : QDir::toNativeSeparators(root.chopped(1));
  QString trimmed = path;
  if (trimmed.endsWith('/')) trimmed.chop(1);
  return trimmed.mid(trimmed.lastIndexOf('/') + 1);
}

// Cached per path, with a "T" prefix for the current item, so one path can hold two entries. "/"
// gets the computer icon, other roots the drive icon, existing folders the folder icon, anything
// else the provider's icon for that path. A null result falls back to the folder icon.
QIcon TTavrinDirComboBox::PathIcon(const QString& path, bool current) const {
  const QString key = (current ? "T" : "") + path;
  auto found = icons_.constFind(key);
  if (found != icons_.constEnd()) return *found;
  QFileIconProvider provider;
  QIcon icon;
  if (Roots().contains(path))
    icon = provider.icon(path == "/" ? QAbstractFileIconProvider::Computer : QAbstractFileIconProvider::Drive);
  else if (QFileInfo(path).isDir())
    icon = provider.icon(QAbstractFileIconProvider::Folder);
  else
    icon = provider.icon(QFileInfo(path.endsWith('/') ? path.chopped(1) : path));
  if (icon.isNull()) icon = provider.icon(QAbstractFileIconProvider::Folder);
  return icons_.insert(key, icon).value();
}

void TTavrinDirComboBox::paintEvent(QPaintEvent*) {
  // The closed box shows the current item without indentation.
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Text and icon are cleared so the style draws only the frame and arrow; the icon and the
  // middle-elided name are painted into the edit field afterwards.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const int index = currentIndex();
  if (index < 0) return;
  const TLevelItem item = ParseLevelText(itemData(index, LevelTextRole).toString());
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  PathIcon(item.Path, item.Current).paint(&painter, QRect(field.left() + 2, field.top() + (field.height() - 16) / 2, 16, 16));
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(field.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(DisplayName(item.Path), Qt::ElideMiddle, field.width() - 20));
}

// Return or Enter applies the highlighted item at once, as a user choice would; other keys go to
// QComboBox.
void TTavrinDirComboBox::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex() >= 0) {
    ChooseItem(currentIndex());
    return;
  }
  QComboBox::keyPressEvent(event);
}
