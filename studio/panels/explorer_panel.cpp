/*
 * Turns the explorer tab's requests into session changes: opening a picture as the document, or
 * importing it into a new or the selected frame. A picture comes either as a file path or as bytes
 * in memory. Bytes are read through a memory stream or the picture reader when opened, and through
 * a temporary file when imported. Every command goes through Run, so an error shows in an error
 * box instead of leaving the slot. The panel also keeps the explorer's preview laid over the
 * comments memo.
 */
#include "explorer_panel.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QDir>
#include <memory>
#include <span>

#include "browser_texts.h"
#include "frame_list_edits.h"
#include "gif_errors.h"
#include "gif_stream.h"
#include "message_boxes.h"
#include "picture_reader.h"
#include "studio_session.h"
#include "studio_texts.h"

namespace {
// A view over the array's bytes, valid only while the QByteArray lives unchanged.
std::span<const uint8_t> Bytes(const QByteArray& data) {
  return {reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())};
}

// The lowercased suffix without the dot: "Clip.GIF" gives "gif".
std::string Extension(const QString& name) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  return suffix.toStdString();
}

// Loads a GIF picture, from its file or its bytes.
void LoadGif(TGifDocument& document, const TExplorerPicture& picture) {
  if (picture.InMemory()) {
    // The stream reads picture.Data in place.
    TMemoryStream stream(Bytes(picture.Data).data(), size_t(picture.Data.size()));
    document.LoadFromStream(stream);
  } else {
    document.LoadFromFile(QFile::encodeName(picture.Path).toStdString());
  }
}

TBitmap ReadOtherPicture(const TExplorerPicture& picture) {
  if (picture.InMemory()) return ReadPicture(Bytes(picture.Data), Extension(picture.Name));
  return ReadPictureFile(QFile::encodeName(picture.Path).toStdString());
}

// The picture as a file the session's import reads: its own path, or, for bytes
// without one, a private temporary file with a random name and the picture's
// extension, removed again when the import is done.
class TPictureFile {
public:
  explicit TPictureFile(const TExplorerPicture& picture) {
    if (!picture.InMemory()) {
      path_ = picture.Path;
      return;
    }
    const QString extension = QFileInfo(picture.Name).suffix();
    // Only ASCII letters and digits may enter the template, so the extension cannot add path parts
    // or touch the XXXXXX pattern.
    for (const QChar c : extension)
      if (!c.isLetterOrNumber() || c.unicode() > 127) throw std::runtime_error(PictureText::UnknownFileType);
    temporary_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/reelcraft-XXXXXX." + extension);
    // A short write or a failed flush throws, so the import never reads a partial file.
    if (!temporary_->open() || temporary_->write(picture.Data) != picture.Data.size() || !temporary_->flush())
      throw std::runtime_error(PictureText::CannotWrite);
    path_ = temporary_->fileName();
  }
  const QString& Path() const { return path_; }

private:
  QString path_;
  // QTemporaryFile removes its file when destroyed, which happens when this object goes at the end
  // of the import.
  std::unique_ptr<QTemporaryFile> temporary_;
};
}  // namespace

TExplorerPanel::TExplorerPanel(TStudioSession& session, QWidget* window)
    : QObject(window), session_(session), window_(window) {
  tab_ = new TExplorerTab(window);
  // The tab asks this whether a document is open.
  tab_->DocumentOpen = [this] { return session_.Document != nullptr; };
  ImportIntoFrame = [this](const TExplorerPicture& picture, TStudioSession::TImportPlace place, bool requantize) {
    // file lives to the end of the lambda, so the temporary file outlasts ImportPictureFile.
    const TPictureFile file(picture);
    session_.ImportPictureFile(file.Path(), place, picture.Name, requantize);
  };
  connect(tab_, &TExplorerTab::OpenRequested, this, &TExplorerPanel::OpenPicture);
  connect(tab_, &TExplorerTab::InsertRequested, this, &TExplorerPanel::InsertPicture);
  connect(tab_, &TExplorerTab::ImportRequested, this, &TExplorerPanel::ImportPicture);
  connect(tab_, &TExplorerTab::AddRequested, this, &TExplorerPanel::AddPicture);
}

void TExplorerPanel::PlaceOver(QWidget* memo, QLabel* heading) {
  memo_ = memo;
  heading_ = heading;
  QScrollArea* preview = tab_->ExplorerPreviewScrollBox;
  // The preview moves to the memo's parent so both share coordinates and it can copy the memo's
  // geometry.
  preview->setParent(memo->parentWidget());
  preview->setGeometry(memo->geometry());
  preview->hide();
  memo->installEventFilter(this);
}

bool TExplorerPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memo_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    tab_->ExplorerPreviewScrollBox->setGeometry(memo_->geometry());
  // The event is always passed on, never swallowed.
  return QObject::eventFilter(watched, event);
}

void TExplorerPanel::PageChanged(bool explorerActive) {
  const QString heading = tab_->ClientPageControlChange(explorerActive);
  if (heading_) heading_->setText(heading);
}

void TExplorerPanel::Run(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    // Only std::exception is caught; anything else passes on.
    ShowException(window_, error);
  }
}

bool TExplorerPanel::CanImport() {
  if (!session_.Document) return false;
  // A playing animation is stopped before its frames change.
  if (session_.Playing()) session_.SetPlaying(false);
  return true;
}

void TExplorerPanel::OpenPicture(const TExplorerPicture& picture) {
  Run([&] {
    if (!picture.InMemory()) {
      session_.SuggestOpenPath(picture.Path);
      if (!session_.OpenAnimationFile(picture.Path)) return;
      session_.RememberRecentFile();
    } else {
      // An archive entry (or a file no path can name) becomes a document without a
      // file: saving it asks where.
      // Read before the open document goes, so a damaged picture leaves it as it was.
      std::unique_ptr<TGifDocument> document = session_.NewDocument();
      // EAbort passes unchanged, and other errors are rethrown naming the picture.
      try {
        if (Extension(picture.Name) == "gif")
          LoadGif(*document, picture);
        else
          document->AssignBitmap(ReadOtherPicture(picture));
      } catch (const EAbort&) {
        throw;
      } catch (const std::exception& error) {
        throw ErrorAboutFile(picture.Name, error);
      }
      // Asked only once the picture has loaded; declining drops the new document.
      if (!session_.MayLeaveDocument()) return;
      session_.RequantizeNewDocument(*document);
      session_.ReplaceDocument(StudioText::OpenPictureCommand, std::move(document),
                               StudioText::TitlePrefix + QFileInfo(picture.Name).fileName());
    }
    // Reached only when the picture was opened.
    emit PreviewTabWanted();
  });
}

void TExplorerPanel::InsertPicture(const TExplorerPicture& picture) {
  Run([&] {
    // CanImport refuses without a document and stops a playing animation.
    if (!CanImport()) return;
    // A new frame at the selected position, made once the picture is read.
    ImportIntoFrame(picture, TStudioSession::TImportPlace::NewFrameHere, false);
  });
}

void TExplorerPanel::ImportPicture(const TExplorerPicture& picture) {
  Run([&] {
    if (!CanImport()) return;
    // Of the three imports, only this one into the selected frame re-reduces the colours in the
    // same command.
    ImportIntoFrame(picture, TStudioSession::TImportPlace::SelectedFrame, true);
  });
}

void TExplorerPanel::AddPicture(const TExplorerPicture& picture) {
  Run([&] {
    if (!CanImport()) return;
    ImportIntoFrame(picture, TStudioSession::TImportPlace::NewFrameAtEnd, false);
  });
}
