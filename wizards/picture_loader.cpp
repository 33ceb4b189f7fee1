/*
 * Loads picture files for the wizard: GIF paths go through a TGifDocument whose composed screen
 * bitmap is returned, with the first frame's mask carried over when it fits, and other extensions
 * go to ReadPictureFile. Both readers get the path with native separators. PictureDialogFilters
 * turns description and pattern pairs into file dialog filters.
 */
#include "picture_loader.h"

#include <QDir>
#include <QFileInfo>

#include "gif_errors.h"
#include "picture_errors.h"
#include "picture_reader.h"

// The comparison ignores case, so "a.GIF" counts; a path without a suffix does not.
bool IsGifFile(const QString& path) { return QFileInfo(path).suffix().compare("gif", Qt::CaseInsensitive) == 0; }

std::unique_ptr<TGifDocument> LoadGifDocument(const QString& path) {
  auto document = std::make_unique<TGifDocument>();
  document->LoadFromFile(QDir::toNativeSeparators(path).toStdString());
  return document;
}

TBitmap LoadPictureFile(const QString& path) {
  if (IsGifFile(path)) {
    std::unique_ptr<TGifDocument> document = LoadGifDocument(path);
    TBitmap* screen = document->ScreenBitmap();
    if (!screen) throw EGifError(GifText::ImageIsEmpty);
    TBitmap picture = *screen;
    // Transparent pixels of a frame that fills the screen stay transparent.
    TGifFrame* first = document->FrameItems().ItemAt(0);
    const TBitmap* mask = first->FrameMask();
    // The mask is applied only when it matches the screen size exactly and the picture has no
    // transparency of its own.
    if (mask && mask->Width() == picture.Width() && mask->Height() == picture.Height() && !picture.Transparent()) {
      std::vector<uint8_t> bytes(size_t(picture.Width()) * picture.Height());
      for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) bytes[size_t(y) * picture.Width() + x] = mask->IndexAt(x, y) != 0;
      picture.SetMask(std::move(bytes));
    }
    return picture;
  }
  return ReadPictureFile(QDir::toNativeSeparators(path).toStdString());
}

QStringList PictureDialogFilters(const char* const (*rows)[2], int count) {
  QStringList filters;
  for (int i = 0; i < count; ++i) {
    // Semicolon-separated patterns become space-separated, so "*.bmp;*.dib" turns into "*.bmp
    // *.dib".
    QString patterns = QString(rows[i][1]).replace(';', ' ');
    filters << QString("%1 (%2)").arg(rows[i][0], patterns);
  }
  return filters;
}
