// "Image library": the pictures in the "Library" folder beside the program, one
// sub-folder per category, as a grid of thumbnails. The caller takes ChosenFile.
#pragma once

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <functional>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;

class TImageLibraryForm : public QDialog {
  Q_OBJECT
public:
  explicit TImageLibraryForm(QWidget* parent = nullptr);

  // The folder holding "Library" (the program's folder).
  QString ProgramFolder;
  QString LibraryFolder() const;

  QListWidget* CategoryListView = nullptr;
  QTableWidget* DrawGrid = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;

  // The current category's pictures (full paths, in the order found).
  QStringList LibraryFiles;
  // The picture chosen in the grid (or with "From file"); empty when none.
  QString ChosenFile;

  void LoadCategories();
  void CategoryListViewChange(QListWidgetItem* item);
  void DrawGridSelectCell(int column, int row);
  void FromFileClick();
  // The file dialog of "From file"; tests answer it here.
  std::function<QString()> ChooseFile;

  static constexpr int GridColumns = 6;
  // A cell's thumbnail: the picture stretched into the cell less 2 pixels a side;
  // a picture that cannot be read gives a null image and its error text.
  QImage Thumbnail(int index, QSize cell, QString* error = nullptr);

protected:
  void showEvent(QShowEvent* event) override;

private:
  struct TThumb {
    QImage image;
    QString error;
  };
  QHash<QString, TThumb> thumbs_;
};
