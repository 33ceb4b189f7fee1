/*
 * Builds the explorer tab and carries the selected file from the list to a preview and to the
 * host. A selection change cuts any pending preview; for a picture, it then reads the file on a
 * one-thread pool through LoadPreviewImage and posts the result back through a TUiChannel to
 * ShowPreview. Double click, the popup menu and RunCommand all end in one of four action handlers.
 * Each handler packs the selection with TakeSelectedPicture and emits a request signal.
 * DocumentOpen, set by the host, decides which commands are offered and whether double click asks
 * first.
 */
#include "explorer_tab.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <span>

#include "bitmap.h"
#include "browser_texts.h"
#include "dir_combo_box.h"
#include "files_list_view.h"
#include "gif_document.h"
#include "gif_stream.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "picture_header.h"
#include "picture_reader.h"
#include "ui_channel.h"

// Compares the text from the last dot, upper-cased, with the list, so "x.JpG" matches ".JPG". A
// dot before the last slash belongs to a folder name, so "/a.b/file" is no picture.
bool IsImageFile(const QString& path) {
  static const QStringList extensions{".BMP", ".JPG", ".JPEG", ".WMF", ".ICO", ".GIF", ".PCX", ".TGA", ".CEL",
                                      ".PIC", ".RGB", ".PCD", ".PSD", ".PDD", ".TIFF", ".TIF", ".PNG", ".EMF"};
  const int slash = path.lastIndexOf('/');
  const int dot = path.lastIndexOf('.');
  if (dot < 0 || dot < slash) return false;
  return extensions.contains(path.mid(dot).toUpper());
}

namespace {
// Previews are read one at a time on their own thread: a slow picture never holds up
// a folder listing, and readings overtaken by a newer selection end before they start.
QThreadPool& PreviewPool() {
  // Made once and parented to the application object; a single thread runs readings in the order
  // they were started.
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool(qApp);
    made->setMaxThreadCount(1);
    return made;
  }();
  return *pool;
}
}  // namespace

QImage LoadPreviewImage(const TFileSource& source, QString* error) {
  const TPictureLimits limits;
  const QString name = source.Name;
  const std::string extension = name.mid(name.lastIndexOf('.') + 1).toLower().toStdString();
  QString readError;
  // An empty read error becomes the generic damaged text.
  auto failed = [&] {
    if (error) *error = readError.isEmpty() ? QString(PictureText::Damaged) : readError;
    return QImage();
  };
  // The header first: a picture beyond the limits is refused before the rest of the
  // file is read (an archive entry of a few bytes can unpack to gigabytes).
  const QByteArray start = source.ReadStart(qint64(PictureHeaderBytes), &readError);
  if (start.isEmpty()) return failed();
  // And a file far longer than its one picture can fill is not read whole for it.
  uint64_t readLimit = limits.MaxFileBytes;
  try {
    // The second argument tells the check whether the file ended before a full header. A pixel
    // count of zero leaves the plain file limit in force.
    const uint64_t pixels = CheckPictureHeader({reinterpret_cast<const uint8_t*>(start.constData()), size_t(start.size())},
                                               start.size() < qint64(PictureHeaderBytes), extension, limits);
    if (pixels > 0) readLimit = std::min(readLimit, PlausibleFileBytes(pixels));
  } catch (const std::exception& failure) {
    if (error) *error = QString::fromStdString(failure.what());
    return {};
  }
  const QByteArray bytes = source.Read(qint64(readLimit), &readError);
  if (bytes.isEmpty()) return failed();
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
  try {
    // The extension was lower-cased above, so "PIC.GIF" also takes this branch.
    if (extension == "gif") {
      TGifDocument document;
      TMemoryStream stream(data.data(), data.size());
      document.LoadFromStream(stream);
      TBitmap* screen = document.ScreenBitmap();
      // A document without a screen bitmap counts as damaged.
      if (!screen) throw std::runtime_error(PictureText::Damaged);
      return BitmapToImage(*screen);
    }
    return BitmapToImage(ReadPicture(data, extension, limits));
  } catch (const std::exception& failure) {
    if (error) *error = QString::fromStdString(failure.what());
    return {};
  }
}

TExplorerTab::TExplorerTab(QWidget* parent) : QWidget(parent) {
  setObjectName("TabSheet4");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ExplorerTopPanel = new QWidget;
  ExplorerTopPanel->setObjectName("ExplorerTopPanel");
  ExplorerTopPanel->setFixedHeight(33);
  // The top panel has no layout; eventFilter places its two children on every resize.
  ExplorerTopPanel->installEventFilter(this);
  ShellComboBox1 = new TTavrinDirComboBox(ExplorerTopPanel);
  ShellComboBox1->setObjectName("ShellComboBox1");
  ExplorerGoBackButton = new QToolButton(ExplorerTopPanel);
  ExplorerGoBackButton->setObjectName("ExplorerGoBackButton");
  ExplorerGoBackButton->setAutoRaise(true);
  ExplorerGoBackButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  ExplorerGoBackButton->setToolTip("Up one level");
  connect(ExplorerGoBackButton, &QToolButton::clicked, this, &TExplorerTab::ExplorerGoBackButtonClick);
  layout->addWidget(ExplorerTopPanel);

  FilesListView = new TTavrinFilesListView;
  FilesListView->setObjectName("FilesListView");
  FilesListView->SetViewStyle(vsList);
  FilesListView->ExecFile = false;
  layout->addWidget(FilesListView, 1);

  ExplorerStatusBar = new QStatusBar;
  ExplorerStatusBar->setObjectName("ExplorerStatusBar");
  ExplorerStatusBar->setSizeGripEnabled(false);
  // Two fixed-width panels; the first shows the preview's size or its error.
  const int widths[] = {150, 50};
  for (int i = 0; i < 2; ++i) {
    StatusPanels[i] = new QLabel;
    StatusPanels[i]->setObjectName(QString("ExplorerStatusPanel%1").arg(i));
    StatusPanels[i]->setFixedWidth(widths[i]);
    ExplorerStatusBar->addWidget(StatusPanels[i]);
  }
  layout->addWidget(ExplorerStatusBar);

  // The preview is made here but not added to the layout; it stays hidden until
  // ClientPageControlChange shows it.
  ExplorerPreviewScrollBox = new QScrollArea(this);
  ExplorerPreviewScrollBox->setObjectName("ExplorerPreviewScrollBox");
  ExplorerPreviewImage = new QLabel;
  ExplorerPreviewImage->setObjectName("ExplorerPreviewImage");
  ExplorerPreviewImage->hide();
  ExplorerPreviewScrollBox->setWidget(ExplorerPreviewImage);
  ExplorerPreviewScrollBox->setWidgetResizable(false);
  ExplorerPreviewScrollBox->hide();
  // Guarded pointer, so the destructor can tell whether the host already deleted the scroll area.
  previewBox_ = ExplorerPreviewScrollBox;

  auto makeAction = [this](const char* name, const char* caption, void (TExplorerTab::*handler)()) {
    auto* action = new QAction(QString::fromLatin1(caption), this);
    action->setObjectName(name);
    action->setStatusTip(QString::fromLatin1(caption));
    action->setToolTip(QString::fromLatin1(caption));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  ExplorerOpenAction = makeAction("ExplorerOpenAction", BrowserText::OpenCaption, &TExplorerTab::ExplorerOpenActionExecute);
  ExplorerImportAction =
      makeAction("ExplorerImportAction", BrowserText::ImportCaption, &TExplorerTab::ExplorerImportActionExecute);
  ExplorerInsertAction =
      makeAction("ExplorerInsertAction", BrowserText::InsertCaption, &TExplorerTab::ExplorerInsertActionExecute);
  ExplorerAddAction = makeAction("ExplorerAddAction", BrowserText::AddCaption, &TExplorerTab::ExplorerAddActionExecute);
  pabExplorer = new QMenu(this);
  pabExplorer->setObjectName("pabExplorer");
  pabExplorer->addActions({ExplorerOpenAction, ExplorerImportAction, ExplorerInsertAction, ExplorerAddAction});
  FilesListView->SetPopupMenu(pabExplorer);
  connect(FilesListView, &TTavrinCustomFilesListView::PopupOpening, this, &TExplorerTab::ExplorerPopupActionPopup);

  ExplorerQueryForm = new TExplorerQueryForm(this);

  connect(FilesListView, &TTavrinCustomFilesListView::Change, this, &TExplorerTab::FilesListViewChange);
  connect(FilesListView, &TTavrinCustomFilesListView::DblClick, this, &TExplorerTab::FilesListViewDblClick);
  ShellComboBox1->SetFileList(FilesListView);
}

TExplorerTab::~TExplorerTab() {
  // The pending reading's channel is cut before the tab goes.
  StopPreview();
  // The host may have taken the preview into its own panel.
  if (previewBox_ && previewBox_->parent() != this) delete previewBox_.data();
}

bool TExplorerTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ExplorerTopPanel && event->type() == QEvent::Resize) {
    // ExplorerTopPanelResize: the combo box takes the strip but for the up button.
    const int width = ExplorerTopPanel->width();
    const int height = ShellComboBox1->sizeHint().height();
    // Example: a 300-pixel strip gives a 255-wide box at x 4 and the button at x 263. The box
    // never gets narrower than 40 and is centred in the 33-pixel strip.
    ShellComboBox1->setGeometry(4, (33 - height) / 2, std::max(40, width - 45), height);
    ExplorerGoBackButton->setGeometry(width - 37, 2, 30, 29);
  }
  return QWidget::eventFilter(watched, event);
}

QString TExplorerTab::ClientPageControlChange(bool explorerActive) {
  ExplorerPreviewScrollBox->setVisible(explorerActive);
  // Raising keeps the preview above the comments it lies over.
  if (explorerActive) ExplorerPreviewScrollBox->raise();
  return explorerActive ? BrowserText::ImagePreviewHeading : BrowserText::CommentsHeading;
}

QString TExplorerTab::SelectedPath() const {
  const int index = FilesListView->SelectedIndex();
  return index < 0 ? QString() : FilesListView->FilePathAt(index);
}

bool TExplorerTab::SelectedIsImage() const {
  const int index = FilesListView->SelectedIndex();
  // Folders never count, even when their name ends in a picture extension.
  return index >= 0 && !FilesListView->EntryAt(index).IsFolder && IsImageFile(FilesListView->FilePathAt(index));
}

bool TExplorerTab::PreviewPending() const { return preview_ != nullptr; }

void TExplorerTab::ExplorerGoBackButtonClick() { FilesListView->GoUp(); }

void TExplorerTab::StopPreview() {
  if (preview_) preview_->Cut();
  preview_.reset();
}

void TExplorerTab::FilesListViewChange() {
  // Each selection change clears the old preview and status first, so a non-picture leaves both
  // empty.
  StopPreview();
  ExplorerPreviewImage->hide();
  StatusPanels[0]->clear();
  StatusPanels[0]->setToolTip(QString());
  if (!SelectedIsImage()) return;
  // The picture is read on a worker thread: a large or slow file never holds up the
  // window, and a newer selection drops the older reading.
  const TFileSource source = FilesListView->SourceAt(FilesListView->SelectedIndex());
  // Each reading gets its own channel, captured by value so the worker still holds it after
  // StopPreview resets preview_. A reading already cut when the worker reaches it is skipped.
  preview_ = std::make_shared<TUiChannel>(this);
  PreviewPool().start([this, channel = preview_, source] {
    if (channel->Cancelled()) return;
    QString error;
    QImage image = LoadPreviewImage(source, &error);
    channel->Post([this, image = std::move(image), error] { ShowPreview(image, error); });
  });
}

void TExplorerTab::ShowPreview(const QImage& image, const QString& error) {
  // Dropping preview_ here makes PreviewPending false once a result has arrived.
  StopPreview();
  if (image.isNull()) {
    // A picture that cannot be read says so in the status bar instead of a box for
    // every selection.
    StatusPanels[0]->setText(error);
    StatusPanels[0]->setToolTip(error);
  } else {
    ExplorerPreviewImage->setPixmap(QPixmap::fromImage(image));
    ExplorerPreviewImage->resize(image.size());
    ExplorerPreviewImage->show();
    // Shows the size as width x height, for example "640x480".
    StatusPanels[0]->setText(QString("%1x%2").arg(image.width()).arg(image.height()));
  }
  emit PreviewShown();
}

void TExplorerTab::FilesListViewDblClick() {
  // With no document open, double click opens the picture at once; otherwise the dialog asks and
  // keeps its last choice for the next time.
  if (FilesListView->SelectedIndex() < 0 || !SelectedIsImage()) return;
  if (!HasDocument()) {
    ExplorerOpenActionExecute();
    return;
  }
  if (ExplorerQueryForm->exec() != QDialog::Accepted) return;
  RunCommand(ExplorerQueryForm->Choice());
}

void TExplorerTab::RunCommand(TExplorerCommand command) {
  switch (command) {
    case TExplorerCommand::Open: ExplorerOpenActionExecute(); break;
    case TExplorerCommand::Insert: ExplorerInsertActionExecute(); break;
    case TExplorerCommand::Import: ExplorerImportActionExecute(); break;
    case TExplorerCommand::Add: ExplorerAddActionExecute(); break;
  }
}

void TExplorerTab::ExplorerPopupActionPopup() {
  const bool picture = SelectedIsImage();
  const bool document = HasDocument();
  // Open needs only a picture; the other three also need an open document.
  ExplorerOpenAction->setEnabled(picture);
  ExplorerImportAction->setEnabled(picture && document);
  ExplorerInsertAction->setEnabled(picture && document);
  ExplorerAddAction->setEnabled(picture && document);
}

bool TExplorerTab::TakeSelectedPicture(TExplorerPicture& picture) {
  if (!SelectedIsImage()) {
    ShowWarning(this, BrowserText::NotImage);
    return false;
  }
  const TFileSource source = FilesListView->SourceAt(FilesListView->SelectedIndex());
  picture.Name = source.Name;
  // A file that its path reaches exactly is handed over by path; otherwise its bytes are read up
  // to the picture file limit.
  if (source.PathIsExact()) {
    picture.Path = source.Path;
    return true;
  }
  QString error;
  picture.Data = source.Read(qint64(TPictureLimits().MaxFileBytes), &error);
  if (picture.Data.isEmpty()) {
    // Uses the read error when there is one, otherwise a generic message.
    ShowError(this, error.isEmpty() ? QString(BrowserText::FileCannotRead) : error);
    return false;
  }
  return true;
}

void TExplorerTab::ExplorerOpenActionExecute() {
  TExplorerPicture picture;
  if (TakeSelectedPicture(picture)) emit OpenRequested(picture);
}

void TExplorerTab::ExplorerImportActionExecute() {
  TExplorerPicture picture;
  if (TakeSelectedPicture(picture)) emit ImportRequested(picture);
}

void TExplorerTab::ExplorerInsertActionExecute() {
  TExplorerPicture picture;
  if (TakeSelectedPicture(picture)) emit InsertRequested(picture);
}

void TExplorerTab::ExplorerAddActionExecute() {
  TExplorerPicture picture;
  if (TakeSelectedPicture(picture)) emit AddRequested(picture);
}
