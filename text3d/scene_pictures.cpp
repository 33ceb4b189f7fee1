/*
 * Reads a picture file with the program's readers, converts it to a QImage, stretches it and
 * copies its rows into a TRgbPicture of 3-byte RGB pixels. Textures are stretched to the next
 * powers of two and kept top row first. The background is stretched to the size asked for and
 * stored bottom row first.
 */
#include "scene_pictures.h"

#include <QImage>
#include <cstring>

#include "image_conversion.h"
#include "picture_reader.h"
#include "text3d_texts.h"

namespace {

QImage ReadStretched(const QString& path, int width, int height) {
  const TBitmap bitmap = ReadPictureFile(path.toStdString());
  const QImage image = BitmapToImage(bitmap);
  // A plain stretch, pixel for pixel, as a bitmap copy onto another size does.
  return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
      .convertToFormat(QImage::Format_RGB888);
}

// Each row copies only Width * 3 bytes, so the rest of a RowBytes-long row stays zero. With
// bottomUp, image row y lands in picture row Height - 1 - y.
TRgbPicture FromImage(const QImage& image, bool bottomUp) {
  TRgbPicture picture;
  picture.Width = image.width();
  picture.Height = image.height();
  const size_t rowBytes = size_t(TRgbPicture::RowBytes(picture.Width));
  picture.Pixels.assign(rowBytes * size_t(picture.Height), 0);
  for (int y = 0; y < picture.Height; ++y) {
    const int row = bottomUp ? picture.Height - 1 - y : y;
    std::memcpy(picture.Pixels.data() + size_t(row) * rowBytes, image.constScanLine(y),
                size_t(picture.Width) * 3);
  }
  return picture;
}

}  // namespace

// Smallest power of two at or above n: 5 gives 8, 8 stays 8, and 0 or a negative n gives 1.
int TextureDimension(int n) {
  int size = 1;
  while (size < n) size *= 2;
  return size;
}

TRgbPicture LoadTexturePixels(const QString& path, int maxSize) {
  const TBitmap bitmap = ReadPictureFile(path.toStdString());
  const int width = TextureDimension(bitmap.Width());
  const int height = TextureDimension(bitmap.Height());
  // The limit is checked on the rounded sizes, so a 600-pixel-wide picture fails with maxSize 512
  // because it would become 1024 wide.
  if (bitmap.Empty() || width > maxSize || height > maxSize)
    throw ETextureError(Text3DText::ErrorReadTexture);
  const QImage image = BitmapToImage(bitmap)
                           .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                           .convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) throw ETextureError(Text3DText::ErrorReadTexture);
  return FromImage(image, false);
}

TRgbPicture LoadBackgroundPicture(const QString& path, int width, int height) {
  const QImage image = ReadStretched(path, width, height);
  if (image.isNull()) throw ETextureError(Text3DText::ErrorReadTexture);
  return FromImage(image, true);
}
