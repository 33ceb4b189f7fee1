/*
 * Converts between TBitmap (packed indexed or 24-bit rows with an optional per-pixel mask) and
 * QImage, and draws a checkerboard under transparent images. Toward Qt, a masked bitmap becomes
 * ARGB32 with its masked pixels at alpha 0, 1-bit becomes Format_Mono, 4- and 8-bit become
 * Indexed8, and other depths become RGB888. From Qt, mono and Indexed8 keep their packed rows and
 * palette, and see-through table entries become a mask. Every other format becomes 24-bit, with
 * pixels whose alpha is below 128 masked.
 */
#include "image_conversion.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {
// An index beyond the palette reads as black, as TBitmap::ColorAt has it.
std::array<QRgb, 256> PaletteTable(const TPalette& palette) {
  std::array<QRgb, 256> table;
  table.fill(qRgb(0, 0, 0));
  for (size_t i = 0; i < std::min<size_t>(palette.size(), 256); ++i)
    table[i] = qRgb(palette[i].r, palette[i].g, palette[i].b);
  return table;
}

// Pads with black up to minimum entries; a longer palette is kept whole.
QList<QRgb> ColorTable(const TPalette& palette, int minimum) {
  QList<QRgb> table;
  table.reserve(std::max<qsizetype>(qsizetype(palette.size()), minimum));
  for (const TRGB& c : palette) table.append(qRgb(c.r, c.g, c.b));
  while (table.size() < minimum) table.append(qRgb(0, 0, 0));
  return table;
}

// Pixel index x of an indexed row.
inline int IndexOf(const uint8_t* row, int x, int bits) {
  switch (bits) {
    // 1-bit rows hold the leftmost pixel in the high bit, so x = 0 reads bit 7 of byte 0. 4-bit
    // rows hold the even pixel in the high nibble, so x = 3 reads the low nibble of byte 1.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default: return row[x];
  }
}

QImage MaskedToImage(const TBitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height(), bits = bitmap.BitsPerPixel();
  QImage image(w, h, QImage::Format_ARGB32);
  if (image.isNull()) return image;
  const auto table = PaletteTable(bitmap.Palette());
  const uint8_t* mask = bitmap.Mask().data();
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    const uint8_t* m = mask + size_t(y) * w;
    QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    if (bits == 24) {
      for (int x = 0; x < w; ++x, src += 3)
        dst[x] = qRgba(src[0], src[1], src[2], m[x] ? 0 : 255);
    } else {
      for (int x = 0; x < w; ++x) {
        QRgb c = table[IndexOf(src, x, bits)];
        // A masked indexed pixel keeps its RGB, and clearing the top byte sets its alpha to 0.
        dst[x] = m[x] ? (c & 0x00FFFFFF) : c;
      }
    }
  }
  return image;
}

TPalette PaletteFrom(const QList<QRgb>& table) {
  TPalette palette;
  palette.reserve(std::min<qsizetype>(table.size(), 256));
  for (qsizetype i = 0; i < std::min<qsizetype>(table.size(), 256); ++i)
    palette.push_back(TRGB{uint8_t(qRed(table[i])), uint8_t(qGreen(table[i])), uint8_t(qBlue(table[i]))});
  return palette;
}

// Indexed images: the colour table's see-through entries mark their pixels.
void MaskFromTable(TBitmap& bitmap, const QList<QRgb>& table) {
  std::array<uint8_t, 256> clear{};
  bool any = false;
  // Alpha below 128 counts as see-through, the same threshold ImageToBitmap uses for images with
  // alpha.
  for (qsizetype i = 0; i < std::min<qsizetype>(table.size(), 256); ++i)
    if (qAlpha(table[i]) < 128) {
      clear[size_t(i)] = 1;
      any = true;
    }
  if (!any) return;
  const int w = bitmap.Width(), h = bitmap.Height(), bits = bitmap.BitsPerPixel();
  std::vector<uint8_t> mask(size_t(w) * h);
  bool used = false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    uint8_t* m = mask.data() + size_t(y) * w;
    for (int x = 0; x < w; ++x) used |= (m[x] = clear[size_t(IndexOf(row, x, bits))]) != 0;
  }
  // A table with clear entries that no pixel uses leaves the bitmap unmasked.
  if (used) bitmap.SetMask(std::move(mask));
}

TBitmap PackedToBitmap(const QImage& image, int bits) {
  TBitmap bitmap(image.width(), image.height(), bits);
  const size_t rowBytes = PackedRowBytes(image.width(), bits);
  for (int y = 0; y < image.height(); ++y) std::memcpy(bitmap.ScanLine(y), image.constScanLine(y), rowBytes);
  bitmap.SetPalette(PaletteFrom(image.colorTable()));
  MaskFromTable(bitmap, image.colorTable());
  return bitmap;
}
}  // namespace

QImage BitmapToImage(const TBitmap& bitmap) {
  if (bitmap.Empty()) return QImage();
  if (bitmap.Transparent()) return MaskedToImage(bitmap);
  const int w = bitmap.Width(), h = bitmap.Height();
  switch (bitmap.BitsPerPixel()) {
    case 1: {
      QImage image(w, h, QImage::Format_Mono);
      if (image.isNull()) return image;
      // Qt reads a missing second entry as white; the bitmap reads it as black.
      image.setColorTable(ColorTable(bitmap.Palette(), 2));
      const size_t rowBytes = bitmap.RowStride();
      for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), bitmap.ScanLine(y), rowBytes);
      return image;
    }
    case 4:
    case 8: {
      QImage image(w, h, QImage::Format_Indexed8);
      if (image.isNull()) return image;
      uint8_t highest = 0;
      for (int y = 0; y < h; ++y) {
        const uint8_t* src = bitmap.ScanLine(y);
        uint8_t* dst = image.scanLine(y);
        if (bitmap.BitsPerPixel() == 8) {
          std::memcpy(dst, src, size_t(w));
        } else {
          // Each 4-bit byte gives two Indexed8 pixels, high nibble first. For an odd width the
          // last byte's high nibble is the final pixel: width 5 takes pixels 0 to 3 from two bytes
          // and pixel 4 from the third.
          for (int x = 0; x + 1 < w; x += 2, ++src) {
            dst[x] = *src >> 4;
            dst[x + 1] = *src & 0x0F;
          }
          if (w & 1) dst[w - 1] = *src >> 4;
        }
        // highest tracks the largest index drawn, so the table below reaches it. With a 16-colour
        // palette and index 20 present, the table grows to 21 entries, the extra ones black.
        highest = std::max(highest, *std::max_element(dst, dst + w));
      }
      // Qt draws an index beyond the colour table as transparent; the bitmap as black.
      image.setColorTable(ColorTable(bitmap.Palette(), highest + 1));
      return image;
    }
    default: {
      QImage image(w, h, QImage::Format_RGB888);
      if (image.isNull()) return image;
      for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), bitmap.ScanLine(y), size_t(w) * 3);
      return image;
    }
  }
}

TBitmap ImageToBitmap(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return TBitmap();
  switch (image.format()) {
    case QImage::Format_Mono:
      return PackedToBitmap(image, 1);
    case QImage::Format_MonoLSB:
      // MonoLSB is converted so its bits come in the high-bit-first order that IndexOf reads.
      return PackedToBitmap(image.convertToFormat(QImage::Format_Mono), 1);
    case QImage::Format_Indexed8:
      return PackedToBitmap(image, 8);
    default:
      break;
  }
  const int w = image.width(), h = image.height();
  TBitmap bitmap(w, h, 24);
  // Without alpha, RGB888 rows already hold r, g, b bytes in the bitmap's order and copy straight
  // across.
  if (!image.hasAlphaChannel()) {
    const QImage rgb = image.format() == QImage::Format_RGB888
                           ? image
                           : image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) std::memcpy(bitmap.ScanLine(y), rgb.constScanLine(y), size_t(w) * 3);
    return bitmap;
  }
  const QImage argb = image.format() == QImage::Format_ARGB32
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32);
  std::vector<uint8_t> mask(size_t(w) * h);
  bool used = false;
  for (int y = 0; y < h; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uint8_t* dst = bitmap.ScanLine(y);
    uint8_t* m = mask.data() + size_t(y) * w;
    for (int x = 0; x < w; ++x, dst += 3) {
      dst[0] = uint8_t(qRed(src[x]));
      dst[1] = uint8_t(qGreen(src[x]));
      dst[2] = uint8_t(qBlue(src[x]));
      // Colours are kept raw here, not blended, and only alpha below 128 marks a pixel as masked.
      used |= (m[x] = qAlpha(src[x]) < 128) != 0;
    }
  }
  if (used) bitmap.SetMask(std::move(mask));
  return bitmap;
}

QImage OverCheckerboard(const QImage& image, int cell) {
  // An opaque image needs no backdrop and is only converted to RGB32.
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
  QImage board(image.size(), QImage::Format_RGB32);
  if (cell < 1) cell = 1;
  const QRgb light = qRgb(255, 255, 255), dark = qRgb(204, 204, 204);
  // Every row is one of two patterns: made once, then copied.
  const int width = board.width();
  std::vector<QRgb> patterns(size_t(width) * 2);
  for (int x = 0; x < width; ++x) {
    // The second pattern is the first one inverted, and each band of cell rows takes one or the
    // other. With cell 8, pixels 0 to 7 of the first band are white and 8 to 15 grey.
    patterns[size_t(x)] = ((x / cell) & 1) ? dark : light;
    patterns[size_t(width + x)] = ((x / cell) & 1) ? light : dark;
  }
  for (int y = 0; y < board.height(); ++y)
    std::memcpy(board.scanLine(y), patterns.data() + ((y / cell) & 1) * size_t(width), size_t(width) * sizeof(QRgb));
  // Drawing the image over the board blends its alpha with the squares.
  QPainter painter(&board);
  painter.drawImage(0, 0, image);
  painter.end();
  return board;
}
