/*
 * Shows the sub-folders of the program folder's "Library" folder as a column of categories, and
 * the files of the chosen category as a six-column grid of thumbnails. The chosen path is left in
 * ChosenFile for the caller after the dialog closes. Each showing reloads the categories and
 * selects the first. A change of category empties the file list, the thumbnail cache and the grid
 * before listing the new folder. Each cell's delegate turns its row and column into an index into
 * LibraryFiles and asks Thumbnail, which reads each file once and caches either the scaled picture
 * or the error. "From file" takes a path from the ChooseFile hook instead and accepts at once.
 */
#include "image_library_form.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QHelpEvent>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "image_conversion.h"
#include "picture_loader.h"

namespace {
// Pairs of label and semicolon-separated patterns, passed with their count to PictureDialogFilters
// for the "From file" dialog; the last entry lets any file be picked.
const char* const PictureFilter[][2] = {
    {"All (*.gif;*.jpg;*.jpeg;*.bmp;*.pcx;*.tga;*.bw;*.cel;*.pic;*.pcd;*.psd;*.pdd;*.tif;*.tiff)",
     "*.gif;*.jpg;*.jpeg;*.bmp;*.pcx;*.tga;*.tif;*.tiff;*.psd;*.pdd;*.pcd;*.png"},
    {"Gif files (*.gif)", "*.gif"},
    {"Bmp files (*.bmp)", "*.bmp"},
    {"Jpeg files (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
    {"PCX (*.pcx)", "*.pcx"},
    {"TRGA (*.tga)", "*.tga"},
    {"SGI images (*.bw)", "*.bw"},
    {"Autodesk images (*.cel;*.pic)", "*.cel;*.pic"},
    {"Kodak Photo-CD images", "*.pcd"},
    {"Photoshop images", "*.psd;*.pdd"},
    {"TIFF", "*.tif;*.tiff"},
    {"PNG Files", "*.png"},
    {"All files", "*"},
};

// Draws each cell: white where the grid has no picture, else a frame (highlighted
// when selected) around the stretched thumbnail.
class TCellPainter : public QStyledItemDelegate {
public:
  // The delegate is parented to the form, so Qt deletes it with the form whose LibraryFiles and
  // thumbnail cache it reads through form_.
  explicit TCellPainter(TImageLibraryForm& form) : QStyledItemDelegate(&form), form_(form) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect cell = option.rect;
    // Cells are numbered row by row: with six columns, row 1 column 2 is entry 8. Entries at or
    // past LibraryFiles.size(), such as the rest of the last row, stay plain white.
    const int entry = index.column() + TImageLibraryForm::GridColumns * index.row();
    painter->save();
    painter->fillRect(cell, Qt::white);
    if (entry < form_.LibraryFiles.size()) {
      const bool selected = option.state & QStyle::State_Selected;
      painter->setPen(selected ? option.palette.color(QPalette::Highlight) : QColor(Qt::white));
      // The frame is drawn one pixel inside the right and bottom edges so it stays within the
      // cell; unselected it is white, which makes it invisible against the fill.
      painter->drawRect(cell.adjusted(0, 0, -1, -1));
      QString error;
      // Thumbnail scales to the cell less 2 pixels a side, so an image drawn at inner's corner
      // fills inner exactly; a cell too small for any thumbnail gets a null image with no error
      // and shows the cross.
      const QImage thumb = form_.Thumbnail(entry, cell.size(), &error);
      const QRect inner = cell.adjusted(2, 2, -2, -2);
      if (!thumb.isNull()) {
        painter->drawImage(inner.topLeft(), thumb);
      } else {
        // A picture that cannot be read shows a cross; its error is the cell's tip.
        painter->setPen(QPen(Qt::red, 2));
        painter->drawLine(inner.topLeft(), inner.bottomRight());
        painter->drawLine(inner.topRight(), inner.bottomLeft());
      }
    }
    painter->restore();
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // A tip is shown only for a file whose reading failed with a message, and it reuses the cache
    // entry made for the same cell size; every other help event goes to the default handling.
    const int entry = index.column() + TImageLibraryForm::GridColumns * index.row();
    QString error;
    if (event->type() == QEvent::ToolTip && entry < form_.LibraryFiles.size() &&
        form_.Thumbnail(entry, option.rect.size(), &error).isNull() && !error.isEmpty()) {
      QToolTip::showText(event->globalPos(), error, view);
      return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

private:
  TImageLibraryForm& form_;
};

// The designed width of a category cell; the list is 19 pixels wider than its cells (97 at this
// width), and LoadCategories keeps that difference when it widens them.
constexpr int CategoryGridWidth = 78;

// Windows' "exactly the directory attribute": a plain folder, not hidden.
bool IsPlainFolder(const QFileInfo& info) { return info.isDir() && !info.isHidden() && !info.isSymLink(); }
}  // namespace

TImageLibraryForm::TImageLibraryForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ImageLibraryForm");
  setWindowTitle("Image library");
  ProgramFolder = QCoreApplication::applicationDirPath();

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  CategoryListView = new QListWidget;
  CategoryListView->setObjectName("CategoryListView");
  CategoryListView->setViewMode(QListView::IconMode);
  CategoryListView->setIconSize(QSize(32, 32));
  CategoryListView->setFlow(QListView::TopToBottom);
  CategoryListView->setMovement(QListView::Static);
  CategoryListView->setWrapping(false);
  CategoryListView->setFixedWidth(97);
  CategoryListView->setGridSize(QSize(CategoryGridWidth, 58));
  CategoryListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CategoryListView->setMouseTracking(true);
  CategoryListView->setCursor(Qt::PointingHandCursor);
  CategoryListView->setStyleSheet("QListWidget::item:hover { text-decoration: underline; }");
  top->addWidget(CategoryListView);

  DrawGrid = new QTableWidget(0, GridColumns);
  DrawGrid->setObjectName("DrawGrid");
  DrawGrid->horizontalHeader()->hide();
  DrawGrid->verticalHeader()->hide();
  // Rows are a fixed 64 pixels while the six columns share the grid's width, so the size of a
  // thumbnail follows the grid's width through Thumbnail's size check.
  DrawGrid->verticalHeader()->setDefaultSectionSize(64);
  DrawGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  DrawGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  DrawGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DrawGrid->setShowGrid(true);
  DrawGrid->setItemDelegate(new TCellPainter(*this));
  top->addWidget(DrawGrid, 1);
  layout->addLayout(top, 1);

  auto* buttons = new QHBoxLayout;
  Button3 = new QPushButton("From file");
  Button3->setObjectName("Button3");
  buttons->addWidget(Button3);
  buttons->addStretch(1);
  Button1 = new QPushButton("OK");
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton("Cancel");
  Button2->setObjectName("Button2");
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);

  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button3, &QPushButton::clicked, this, &TImageLibraryForm::FromFileClick);
  connect(CategoryListView, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* current, QListWidgetItem*) { CategoryListViewChange(current); });
  // currentCellChanged passes the row before the column; the lambda swaps them into
  // DrawGridSelectCell's column-first order.
  connect(DrawGrid, &QTableWidget::currentCellChanged, this,
          [this](int row, int column, int, int) { DrawGridSelectCell(column, row); });

  // The default hook runs a modal dialog for one existing file; a cancel or an empty selection
  // gives an empty string, which FromFileClick ignores.
  ChooseFile = [this] {
    QFileDialog dialog(this);
    dialog.setObjectName("ImportDialog1");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(PictureDialogFilters(PictureFilter, int(std::size(PictureFilter))));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
  };
  setFixedSize(509, 320);
}

QString TImageLibraryForm::LibraryFolder() const { return ProgramFolder + "/Library/"; }

void TImageLibraryForm::showEvent(QShowEvent* event) {
  // Categories are read again on every showing. Selecting row 0 fires currentItemChanged, which
  // fills the grid with the first category.
  LoadCategories();
  if (CategoryListView->count() > 0) CategoryListView->setCurrentRow(0);
  QDialog::showEvent(event);
}

void TImageLibraryForm::LoadCategories() {
  // Emptying the list changes its item: the grid empties with it.
  CategoryListView->clear();
  CategoryListViewChange(nullptr);
  const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Folder);
  const QDir folder(LibraryFolder());
  // Unsorted keeps the order the file system returns, so the categories appear in that order.
  const QFileInfoList entries = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& entry : entries)
    if (IsPlainFolder(entry)) new QListWidgetItem(icon, entry.fileName(), CategoryListView);
  // The designed 78-pixel cells cut longer names short in today's fonts and at larger
  // scales: the column grows to the widest name.
  const QFontMetrics metrics(CategoryListView->font());
  // Example: a name 100 pixels wide gives 112-pixel cells and a list 131 pixels wide; names
  // narrower than 66 pixels keep the designed 78 and 97.
  int widest = CategoryGridWidth;
  for (int i = 0; i < CategoryListView->count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(CategoryListView->item(i)->text()) + 12);
  CategoryListView->setGridSize(QSize(widest, 58));
  CategoryListView->setFixedWidth(widest + 97 - CategoryGridWidth);
}

void TImageLibraryForm::CategoryListViewChange(QListWidgetItem* item) {
  // Everything from the previous category is dropped first, so a null item (from an emptied list)
  // leaves an empty grid with nothing chosen.
  ChosenFile.clear();
  LibraryFiles.clear();
  thumbs_.clear();
  DrawGrid->clearSelection();
  DrawGrid->setRowCount(0);
  if (!item) return;
  const QString folder = LibraryFolder() + item->text() + "/";
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& entry : entries)
    if (!IsPlainFolder(entry)) LibraryFiles << folder + entry.fileName();
  // One row more than the whole rows of six: 5 files give 1 row, 6 give 2 with the second blank,
  // and an empty folder still shows one white row.
  DrawGrid->setRowCount(int(LibraryFiles.size()) / GridColumns + 1);
  // Clearing the current cell fires currentCellChanged with -1, -1, which empties ChosenFile
  // through DrawGridSelectCell, so no cell starts out chosen.
  DrawGrid->setCurrentCell(-1, -1);
  ChosenFile.clear();
  // The delegate paints from LibraryFiles rather than from table items, so the viewport must be
  // repainted by hand after the list changes.
  DrawGrid->viewport()->update();
}

void TImageLibraryForm::DrawGridSelectCell(int column, int row) {
  const int index = column + GridColumns * row;
  // A blank cell past the last file, or no cell at all, leaves ChosenFile empty, which tells the
  // caller that nothing was picked.
  ChosenFile = column >= 0 && row >= 0 && index < LibraryFiles.size() ? LibraryFiles[index] : QString();
}

void TImageLibraryForm::FromFileClick() {
  // An unset hook behaves like a cancelled dialog.
  const QString file = ChooseFile ? ChooseFile() : QString();
  if (file.isEmpty()) return;
  ChosenFile = file;
  // Accepting closes the dialog with the outside file as ChosenFile, so the caller handles it the
  // same way as a choice from the grid.
  accept();
}

QImage TImageLibraryForm::Thumbnail(int index, QSize cell, QString* error) {
  // Each picture is read once per showing of its category, not at every paint.
  const QString& path = LibraryFiles.at(index);
  const QSize inner = cell - QSize(4, 4);
  auto found = thumbs_.find(path);
  // A cached entry is read again only when its picture exists but was scaled for a different cell
  // size. An entry that failed keeps its error and is not retried until its category is shown
  // again.
  if (found == thumbs_.end() || (!found->image.isNull() && found->image.size() != inner)) {
    TThumb thumb;
    // Any std::exception from reading or converting becomes the entry's error text, and the entry
    // is cached with a null image.
    try {
      const QImage picture = BitmapToImage(LoadPictureFile(path));
      // The picture is stretched to the exact inner size, ignoring its aspect ratio; an empty
      // inner size caches a null image with no error.
      if (!inner.isEmpty()) thumb.image = picture.scaled(inner, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } catch (const std::exception& e) {
      thumb.error = QString::fromStdString(e.what());
    }
    found = thumbs_.insert(path, thumb);
  }
  if (error) *error = found->error;
  return found->image;
}
