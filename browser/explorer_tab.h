// The explorer: a folder combo box and a file list in a tab, a preview of the selected
// picture (a separate widget the host places beside the tab), and four ways to use
// the picture. The tab knows no main window: it asks the host whether a document is
// open and reports what the user wants through signals.
#pragma once

#include <QAction>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "explorer_query_form.h"

class QLabel;
class QMenu;
class QScrollArea;
class QStatusBar;
class QToolButton;
class TTavrinDirComboBox;
class TTavrinFilesListView;
class TUiChannel;
struct TFileSource;

// The picture a command works on. Path names a local file; Data holds the bytes
// instead when no path leads to them (an archive entry, a file whose name is not
// valid text). Name is what the user saw, and its extension says the format.
struct TExplorerPicture {
  QString Name;
  QString Path;
  QByteArray Data;
  bool InMemory() const { return Path.isEmpty(); }
};

// The extensions of pictures the explorer previews and uses (upper case with the
// dot compared).
bool IsImageFile(const QString& path);

// A preview picture made from a file's bytes: GIF through the engine (its first
// frame on the logical screen), other formats through the picture readers. A null
// image with the reason in error when the file cannot be read.
QImage LoadPreviewImage(const TFileSource& source, QString* error);

class TExplorerTab : public QWidget {
  Q_OBJECT
public:
  explicit TExplorerTab(QWidget* parent = nullptr);
  ~TExplorerTab() override;

  // Asked whenever the commands need to know whether a document is open.
  std::function<bool()> DocumentOpen;

  // The preview: lies over the right panel's comments while this tab is shown.
  QScrollArea* ExplorerPreviewScrollBox = nullptr;
  QLabel* ExplorerPreviewImage = nullptr;

  QWidget* ExplorerTopPanel = nullptr;
  QToolButton* ExplorerGoBackButton = nullptr;
  TTavrinDirComboBox* ShellComboBox1 = nullptr;
  TTavrinFilesListView* FilesListView = nullptr;
  QStatusBar* ExplorerStatusBar = nullptr;
  QLabel* StatusPanels[2] = {nullptr, nullptr};

  QAction* ExplorerOpenAction = nullptr;
  QAction* ExplorerImportAction = nullptr;
  QAction* ExplorerInsertAction = nullptr;
  QAction* ExplorerAddAction = nullptr;
  QMenu* pabExplorer = nullptr;
  TExplorerQueryForm* ExplorerQueryForm = nullptr;

  // The tab became active (true) or another did: shows or hides the preview. The
  // caption for the right panel's lower heading.
  QString ClientPageControlChange(bool explorerActive);

  // The selected entry's full path ("" when nothing is selected) and whether it is
  // a picture file.
  QString SelectedPath() const;
  bool SelectedIsImage() const;
  // True while a preview is still being read.
  bool PreviewPending() const;

  void ExplorerGoBackButtonClick();
  void FilesListViewChange();
  void FilesListViewDblClick();
  void ExplorerPopupActionPopup();
  void ExplorerOpenActionExecute();
  void ExplorerImportActionExecute();
  void ExplorerInsertActionExecute();
  void ExplorerAddActionExecute();
  void RunCommand(TExplorerCommand command);

signals:
  void OpenRequested(const TExplorerPicture& picture);
  void InsertRequested(const TExplorerPicture& picture);
  void ImportRequested(const TExplorerPicture& picture);
  void AddRequested(const TExplorerPicture& picture);
  void PreviewShown();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool HasDocument() const { return DocumentOpen && DocumentOpen(); }
  // The selected picture ready to hand over; false (after a message) when it is not
  // a picture or cannot be read.
  bool TakeSelectedPicture(TExplorerPicture& picture);
  void ShowPreview(const QImage& image, const QString& error);
  void StopPreview();

  std::shared_ptr<TUiChannel> preview_;
  // The preview may live in the host's panel, which may go first.
  QPointer<QScrollArea> previewBox_;
};
