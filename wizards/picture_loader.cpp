#include "picture_loader.h"

#include <QDir>
#include <QFileInfo>

#include "gif_errors.h"
#include "picture_errors.h"
#include "picture_reader.h"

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
    return *screen;
  }
  return ReadPictureFile(QDir::toNativeSeparators(path).toStdString());
}

QStringList PictureDialogFilters(const char* const (*rows)[2], int count) {
  QStringList filters;
  for (int i = 0; i < count; ++i) {
    QString patterns = QString(rows[i][1]).replace(';', ' ');
    filters << QString("%1 (%2)").arg(rows[i][0], patterns);
  }
  return filters;
}
