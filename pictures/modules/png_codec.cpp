/*
 * Reads PNG data from memory into a TBitmap and encodes TBitmap back to PNG bytes, both through
 * libpng. On reading, PngReader::Decode pulls bytes from a PngInput cursor via PngReadData and
 * fills a PngImage with de-interlaced raw rows, the palette and tRNS data; ToBitmap then converts
 * by colour type and builds the mask from zero alpha or the tRNS colour. On writing, EncodePng
 * chooses a palette PNG, adding tRNS when MaskedIndex finds one index covering exactly the masked
 * pixels, or else falls back to EncodeRgbaPng. Either path hands prepared rows to
 * PngWriter::Encode, which appends output through PngWriteData. Reader and writer both send libpng
 * errors to PngError, which longjmps back so Decode or Encode returns false and the caller throws
 * with the saved message.
 */
#include "png_codec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "picture_alpha.h"
#include "picture_errors.h"
#include "picture_support.h"

namespace {
// libpng reports errors through longjmp; the message is kept here until the
// C++ side turns it into an exception, outside the jump's reach.
struct PngErrorState {
  // Longer messages are cut to 255 characters by the snprintf in PngError.
  char message[256] = "";
};

// Must not return to libpng: it copies the message into the PngErrorState registered at creation,
// then jumps to the setjmp in Decode or Encode.
void PngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}
// Warnings are dropped, so they never stop a read or a write.
void PngWarning(png_structp, png_const_charp) {}

struct PngInput {
  std::span<const uint8_t> data;
  size_t pos = 0;
};

// PngError longjmps rather than returning, so the memcpy only runs when enough bytes remain. pos
// never passes data.size(), so the subtraction cannot wrap. With 100 bytes, pos 96 and count 8: 8
// > 4, and the read fails.
void PngReadData(png_structp png, png_bytep out, png_size_t count) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  if (count > in->data.size() - in->pos) png_error(png, "unexpected end of data");
  std::memcpy(out, in->data.data() + in->pos, count);
  in->pos += count;
}

// rows holds pointers into pixels, so pixels must not be resized once rows is filled. transColor
// is meaningful only when hasTransColor is set.
struct PngImage {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  TPalette palette;
  std::vector<uint8_t> paletteAlpha;
  bool hasTransColor = false;
  png_color_16 transColor{};
};

class PngReader {
public:
  // libpng keeps &errors_ as its error pointer and &input_ as its read pointer. The class can be
  // neither copied nor moved, so both addresses stay valid. Throws bad_alloc if either libpng
  // struct cannot be created.
  PngReader(std::span<const uint8_t> data) {
    input_.data = data;
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors_, PngError, PngWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (!png_ || !info_) throw std::bad_alloc();
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // Fills `image` with raw, de-interlaced rows. No object with a destructor lives
  // in this frame, so libpng's longjmp skips nothing.
  bool Decode(PngImage& image, const TPictureLimits& limits) {
    // A nonzero return means PngError jumped here; errors_ then holds the reason.
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, &input_, PngReadData);
    // Caps any single chunk allocation at 16 MiB (16 << 20 = 16,777,216 bytes).
    png_set_chunk_malloc_max(png_, 16 << 20);
    png_read_info(png_, info_);
    int interlace = 0;
    png_get_IHDR(png_, info_, &image.width, &image.height, &image.bitDepth, &image.colorType,
                 &interlace, nullptr, nullptr);
    // The size is checked right after the header, before any pixel memory is allocated.
    CheckPictureSize(image.width, image.height, limits);
    if (image.colorType == PNG_COLOR_TYPE_PALETTE) {
      png_colorp entries = nullptr;
      int count = 0;
      // A palette PNG without PLTE is refused; png_error does not return.
      if (png_get_PLTE(png_, info_, &entries, &count) == 0) png_error(png_, "palette missing");
      for (int i = 0; i < count; ++i)
        image.palette.push_back(TRGB{entries[i].red, entries[i].green, entries[i].blue});
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p trans = nullptr;
    // For palette images, tRNS gives one alpha per entry, and alphaCount may be below the palette
    // size. For gray and RGB images, it gives one colour that marks transparent pixels.
    if (png_get_tRNS(png_, info_, &alpha, &alphaCount, &trans) != 0) {
      if (image.colorType == PNG_COLOR_TYPE_PALETTE && alpha)
        image.paletteAlpha.assign(alpha, alpha + alphaCount);
      else if (trans) {
        image.hasTransColor = true;
        image.transColor = *trans;
      }
    }
    // Makes png_read_image run all interlace passes and yield full rows. It is set before
    // png_read_update_info, so the row size reflects it.
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    image.rowBytes = png_get_rowbytes(png_, info_);
    // One row of an 8-bit RGB image 100 pixels wide is 300 bytes, so the buffer is 300 × height
    // bytes.
    image.pixels.resize(image.rowBytes * image.height);
    image.rows.resize(image.height);
    for (png_uint_32 y = 0; y < image.height; ++y) image.rows[y] = image.pixels.data() + y * image.rowBytes;
    png_read_image(png_, image.rows.data());
    return true;
  }

  const char* Message() const { return errors_.message; }

private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  PngErrorState errors_;
  PngInput input_;
};

// Sample `channel` of pixel x as stored (0 .. 2^depth - 1).
unsigned RawSample(const uint8_t* row, size_t x, int channels, int channel, int depth) {
  size_t index = x * size_t(channels) + size_t(channel);
  switch (depth) {
    case 16: return unsigned(row[2 * index] << 8) | row[2 * index + 1];
    case 8: return row[index];
    default: {
      size_t bit = index * size_t(depth);
      unsigned shift = unsigned(8 - depth) - unsigned(bit & 7);
      return (row[bit >> 3] >> shift) & ((1u << depth) - 1);
    }
  }
}

// 16-bit samples keep their high byte (0xABCD becomes 0xAB). Other depths pass through unscaled,
// so 1-, 2- and 4-bit values stay small indexes.
uint8_t To8(unsigned sample, int depth) { return depth == 16 ? uint8_t(sample >> 8) : uint8_t(sample); }

// The mask holds 1 for each pixel that becomes transparent.
TBitmap ToBitmap(const PngImage& image) {
  const int w = int(image.width), h = int(image.height), depth = image.bitDepth;
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  TBitmap bitmap;
  switch (image.colorType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY: {
      bool gray = image.colorType == PNG_COLOR_TYPE_GRAY;
      // Bitmap depth: 2-bit becomes 4, 16-bit becomes 8 (gray only, using the high byte), and 1, 4
      // and 8 stay as they are.
      int bits = depth == 2 ? 4 : depth == 16 ? 8 : depth;
      bitmap = TBitmap(w, h, bits);
      if (gray) {
        // The ramp spans black to white across the stored depth. For 4 bits, that is 16 levels
        // with entry i = i × 17. 16-bit gray uses 256 levels, indexed by the high byte.
        int levels = depth >= 8 ? 256 : 1 << depth;
        TPalette ramp(static_cast<size_t>(levels));
        for (int i = 0; i < levels; ++i) {
          uint8_t v = uint8_t(i * 255 / (levels - 1));
          ramp[size_t(i)] = TRGB{v, v, v};
        }
        bitmap.SetPalette(std::move(ramp));
      } else {
        // Partly transparent entries show blended over the canvas.
        TPalette palette = image.palette;
        // Only entries covered by tRNS are blended; later entries stay as they are.
        for (size_t i = 0; i < palette.size() && i < image.paletteAlpha.size(); ++i)
          palette[i] = BlendOverCanvas(palette[i], image.paletteAlpha[i]);
        bitmap.SetPalette(std::move(palette));
      }
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = image.rows[size_t(y)];
        for (int x = 0; x < w; ++x) {
          unsigned raw = RawSample(row, size_t(x), 1, 0, depth);
          bitmap.SetIndexAt(x, y, To8(raw, depth));
          // The test uses the raw sample, so a 16-bit gray key is matched against the full value
          // before the high byte is taken. For palettes, an index past the tRNS entries is opaque.
          bool clear = gray ? image.hasTransColor && raw == image.transColor.gray
                            : raw < image.paletteAlpha.size() && IsTransparentAlpha(image.paletteAlpha[raw]);
          mask[size_t(y) * w + x] = clear;
        }
      }
      break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
      bitmap = TBitmap(w, h, 8);
      TPalette ramp(256);
      for (int i = 0; i < 256; ++i) ramp[size_t(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
      bitmap.SetPalette(std::move(ramp));
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = image.rows[size_t(y)];
        for (int x = 0; x < w; ++x) {
          const uint8_t v = To8(RawSample(row, size_t(x), 2, 0, depth), depth);
          const uint8_t a = To8(RawSample(row, size_t(x), 2, 1, depth), depth);
          // A gray blended over the white canvas is a gray again.
          bitmap.SetIndexAt(x, y, BlendOverCanvas(TRGB{v, v, v}, a).g);
          // Only fully transparent pixels are masked; partly transparent ones keep their blended
          // gray.
          mask[size_t(y) * w + x] = IsTransparentAlpha(a);
        }
      }
      break;
    }
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA: {
      bool alpha = image.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
      int channels = alpha ? 4 : 3;
      bitmap = TBitmap(w, h, 24);
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = image.rows[size_t(y)];
        uint8_t* out = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
          unsigned r = RawSample(row, size_t(x), channels, 0, depth);
          unsigned g = RawSample(row, size_t(x), channels, 1, depth);
          unsigned b = RawSample(row, size_t(x), channels, 2, depth);
          const uint8_t a = alpha ? To8(RawSample(row, size_t(x), 4, 3, depth), depth) : uint8_t(255);
          const TRGB shown = BlendOverCanvas(TRGB{To8(r, depth), To8(g, depth), To8(b, depth)}, a);
          out[3 * x] = shown.r;
          out[3 * x + 1] = shown.g;
          out[3 * x + 2] = shown.b;
          // The tRNS colour is matched against raw samples at the stored depth, so 16-bit keys
          // compare exactly.
          bool clear = alpha ? IsTransparentAlpha(a)
                             : image.hasTransColor && r == image.transColor.red &&
                                   g == image.transColor.green && b == image.transColor.blue;
          mask[size_t(y) * w + x] = clear;
        }
      }
      break;
    }
    default: throw EPictureError(PictureText::UnsupportedVariant, "PNG colour type");
  }
  SetMaskIfAny(bitmap, std::move(mask));
  return bitmap;
}

// The I/O pointer is the output vector given to png_set_write_fn, and each call appends to it.
void PngWriteData(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}
// Output goes straight into memory, so there is nothing to flush.
void PngFlush(png_structp) {}

class PngWriter {
public:
  PngWriter() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors_, PngError, PngWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (!png_ || !info_) throw std::bad_alloc();
  }
  ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // `palette`, `alpha` and `rows` are prepared by the caller, so nothing here needs
  // unwinding. `rgba` rows hold four bytes per pixel.
  bool Encode(const TBitmap& bitmap, bool rgba, const std::vector<png_color>& palette,
              const std::vector<png_byte>& alpha, const std::vector<png_bytep>& rows, std::vector<uint8_t>& out) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_write_fn(png_, &out, PngWriteData, PngFlush);
    // An RGBA request overrides an indexed bitmap. Indexed output keeps the bitmap's own bit
    // depth, and other output uses 8 bits per channel.
    const bool indexed = bitmap.IsIndexed() && !rgba;
    png_set_IHDR(png_, info_, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()),
                 indexed ? bitmap.BitsPerPixel() : 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The caller keeps the palette at or below 2^depth entries, as PLTE requires.
    if (indexed) png_set_PLTE(png_, info_, palette.data(), int(palette.size()));
    if (indexed && !alpha.empty()) png_set_tRNS(png_, info_, alpha.data(), int(alpha.size()), nullptr);
    png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png_, info_);
    // png_write_image takes non-const row pointers; the rows are only read.
    png_write_image(png_, const_cast<png_bytepp>(rows.data()));
    png_write_end(png_, nullptr);
    return true;
  }

  const char* Message() const { return errors_.message; }

private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  PngErrorState errors_;
};
}  // namespace

TBitmap ReadPng(std::span<const uint8_t> data, const TPictureLimits& limits) {
  PngReader reader(data);
  PngImage image;
  // Failures reported by libpng become Damaged with its message. ToBitmap may still throw for an
  // unknown colour type.
  if (!reader.Decode(image, limits)) throw EPictureError(PictureText::Damaged, reader.Message());
  return ToBitmap(image);
}

namespace {
// The one index whose pixels are exactly the masked ones, or -1.
int MaskedIndex(const TBitmap& bitmap) {
  int index = -1;
  bool shown[256] = {};
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const int i = bitmap.IndexAt(x, y);
      if (!bitmap.MaskAt(x, y)) {
        shown[i] = true;
      } else if (index < 0) {
        index = i;
      } else if (index != i) {
        return -1;
      }
    }
  // The final check covers an unmasked pixel with that index that comes after the masked ones.
  // Giving that index alpha 0 would wrongly clear such a pixel.
  return index >= 0 && !shown[index] ? index : -1;
}
}  // namespace

std::vector<uint8_t> EncodeRgbaPng(const TBitmap& bitmap) {
  if (bitmap.Empty()) throw EPictureError(PictureText::EmptyBitmap);
  // Four bytes per pixel, fully transparent (and black) where masked.
  std::vector<uint8_t> pixels(size_t(bitmap.Width()) * size_t(bitmap.Height()) * 4);
  std::vector<png_bytep> rows(size_t(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = pixels.data() + size_t(y) * size_t(bitmap.Width()) * 4;
    rows[size_t(y)] = row;
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TRGB c = bitmap.ColorAt(x, y);
      const bool clear = bitmap.MaskAt(x, y);
      row[4 * x] = clear ? 0 : c.r;
      row[4 * x + 1] = clear ? 0 : c.g;
      row[4 * x + 2] = clear ? 0 : c.b;
      row[4 * x + 3] = clear ? 0 : 255;
    }
  }
  std::vector<uint8_t> out;
  PngWriter writer;
  // RGBA output uses no palette and no tRNS, so both are passed empty.
  if (!writer.Encode(bitmap, true, {}, {}, rows, out)) throw EPictureError(PictureText::CannotWrite, writer.Message());
  return out;
}

std::vector<uint8_t> EncodePng(const TBitmap& bitmap) {
  if (bitmap.Empty()) throw EPictureError(PictureText::EmptyBitmap);
  // A masked 24-bit bitmap gets −1 and goes to RGBA. An unmasked bitmap is written without
  // transparency.
  const int maskedIndex = bitmap.Transparent() && bitmap.IsIndexed() ? MaskedIndex(bitmap) : -1;
  if (bitmap.Transparent() && maskedIndex < 0) return EncodeRgbaPng(bitmap);
  std::vector<png_color> palette;
  std::vector<png_byte> alpha;
  if (bitmap.IsIndexed()) {
    // Every index the depth can hold gets an entry, so no pixel points past PLTE.
    size_t entries = size_t(1) << bitmap.BitsPerPixel();
    for (size_t i = 0; i < entries; ++i) {
      TRGB c = i < bitmap.Palette().size() ? bitmap.Palette()[i] : TRGB{};
      palette.push_back(png_color{c.r, c.g, c.b});
    }
    // Trim unused tail entries beyond the bitmap's own palette.
    size_t keep = std::max<size_t>(bitmap.Palette().size(), 1);
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) keep = std::max(keep, size_t(bitmap.IndexAt(x, y)) + 1);
    palette.resize(std::min(keep, entries));
    if (maskedIndex >= 0) {
      // Entries up to the transparent one: the rest stay opaque.
      if (size_t(maskedIndex) >= palette.size()) palette.resize(size_t(maskedIndex) + 1, png_color{0, 0, 0});
      // Entries after the tRNS length count as opaque in PNG. With masked index 2, tRNS is {255,
      // 255, 0}.
      alpha.assign(size_t(maskedIndex) + 1, 255);
      alpha[size_t(maskedIndex)] = 0;
    }
  }
  std::vector<png_bytep> rows(size_t(bitmap.Height()));
  // Scanlines are written as stored, with no conversion.
  for (int y = 0; y < bitmap.Height(); ++y) rows[size_t(y)] = const_cast<png_bytep>(bitmap.ScanLine(y));
  std::vector<uint8_t> out;
  PngWriter writer;
  if (!writer.Encode(bitmap, false, palette, alpha, rows, out))
    throw EPictureError(PictureText::CannotWrite, writer.Message());
  return out;
}

void WritePngFile(const TBitmap& bitmap, const std::string& path) {
  WriteWholeFile(path, EncodePng(bitmap));
}
