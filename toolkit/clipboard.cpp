/*
 * Moves GIF documents and pictures between the program and the system clipboard or dropped MIME
 * data. Loading uses one format: the GIF format's bytes are read through a memory stream as a
 * whole GIF file, while an image is size-checked and becomes a one-frame document. Saving offers
 * both the screen bitmap as an image and the full GIF stream, then checks that the clipboard kept
 * the GIF format.
 */
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <vector>

#include "gif_errors.h"
#include "gif_stream.h"
#include "image_conversion.h"
#include "picture_alpha.h"
#include "picture_limits.h"

namespace {
// Without a QGuiApplication there is no clipboard, so this gives null and callers either throw or
// do nothing.
QClipboard* SystemClipboard() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }

const QMimeData* ClipboardData() {
  QClipboard* clipboard = SystemClipboard();
  return clipboard ? clipboard->mimeData() : nullptr;
}

bool HasFormat(const QMimeData* data, TClipboardFormat format) {
  if (!data) return false;
  // The bitmap format counts any image the data carries, whatever its MIME type.
  return format == TClipboardFormat::GifImage ? data->hasFormat(GifClipboardMimeType)
                                              : data->hasImage();
}
}  // namespace

bool ClipboardHasFormat(TClipboardFormat format) { return HasFormat(ClipboardData(), format); }

void LoadFromClipboard(TGifDocument& document, TClipboardFormat format) {
  const QMimeData* data = ClipboardData();
  if (!data) throw EGifError(GifText::UnsupportedClipboardFormat);
  LoadFromMimeData(document, *data, format);
}

void LoadFromMimeData(TGifDocument& document, const QMimeData& data, TClipboardFormat format) {
  if (!HasFormat(&data, format)) throw EGifError(GifText::UnsupportedClipboardFormat);
  if (format == TClipboardFormat::GifImage) {
    const QByteArray bytes = data.data(GifClipboardMimeType);
    TMemoryStream stream(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    document.LoadFromStream(stream);
    return;
  }
  const QImage image = qvariant_cast<QImage>(data.imageData());
  if (image.isNull()) throw EGifError(GifText::UnsupportedClipboardFormat);
  // Another program's picture: held to the same bounds as a picture file.
  CheckPictureSize(image.width(), image.height(), TPictureLimits{});
  document.AssignBitmap(BitmapFromClipboardImage(image));
}

TBitmap BitmapFromClipboardImage(const QImage& image) {
  // An image without alpha takes the plain conversion, which keeps mono and indexed images
  // indexed.
  if (!image.hasAlphaChannel()) return ImageToBitmap(image);
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const int w = argb.width(), h = argb.height();
  TBitmap bitmap(w, h, 24);
  std::vector<uint8_t> mask(size_t(w) * size_t(h));
  bool any = false;
  for (int y = 0; y < h; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uint8_t* dst = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x, dst += 3) {
      const uint8_t alpha = uint8_t(qAlpha(src[x]));
      // Each colour is blended over the canvas by its alpha, so a half-transparent pixel becomes a
      // mix rather than its raw colour.
      const TRGB shown =
          BlendOverCanvas(TRGB{uint8_t(qRed(src[x])), uint8_t(qGreen(src[x])), uint8_t(qBlue(src[x]))}, alpha);
      dst[0] = shown.r;
      dst[1] = shown.g;
      dst[2] = shown.b;
      any |= (mask[size_t(y) * w + x] = IsTransparentAlpha(alpha)) != 0;
    }
  }
  // The mask is attached only when some pixel is transparent, so an opaque picture stays unmasked.
  if (any) bitmap.SetMask(std::move(mask));
  return bitmap;
}

void SaveToClipboard(TGifDocument& document) {
  if (document.Empty()) return;
  auto data = std::make_unique<QMimeData>();
  // The image part is added only when the document has a screen bitmap; the GIF part is always
  // written.
  if (const TBitmap* screen = document.ScreenBitmap()) data->setImageData(BitmapToImage(*screen));
  TMemoryStream stream;
  document.SaveToStream(stream);
  const std::vector<uint8_t>& bytes = stream.Bytes();
  data->setData(GifClipboardMimeType,
                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  QClipboard* clipboard = SystemClipboard();
  if (!clipboard) throw EGifError(GifText::ClipboardStoreFailed);
  clipboard->setMimeData(data.release());  // the clipboard owns it now
  // Reading the format back catches a clipboard that did not keep the data.
  if (!HasFormat(clipboard->mimeData(), TClipboardFormat::GifImage))
    throw EGifError(GifText::ClipboardStoreFailed);
}

void CopyBitmapToClipboard(const TBitmap& bitmap) {
  if (QClipboard* clipboard = SystemClipboard()) clipboard->setImage(BitmapToImage(bitmap));
}
