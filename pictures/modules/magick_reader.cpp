#include "magick_reader.h"

#include <Magick++.h>

#include <cstdio>
#include <strings.h>
#include <memory>
#include <mutex>
#include <string>

#include "picture_errors.h"
#include "picture_alpha.h"
#include "picture_support.h"

namespace {
void InitializeMagickOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    // A second fence behind our own size checks, for decoders whose size only
    // shows while decoding.
    const TPictureLimits defaults;
    MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, defaults.MaxWidth);
    MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, defaults.MaxHeight);
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, int64_t(defaults.MaxPixels));
  });
}

using ReadRequest = TMagickRequest;

// Errors, and warnings that say the data is damaged, refuse the picture; other
// warnings (an unknown TIFF tag, say) do not.
template <typename Action>
void RunMagick(Action action) {
  try {
    action();
  } catch (const Magick::WarningCorruptImage& e) {
    throw EPictureError(PictureText::Damaged, e.what());
  } catch (const Magick::Warning&) {
  } catch (const Magick::ErrorResourceLimit& e) {
    throw EPictureError(PictureText::TooLarge, e.what());
  } catch (const Magick::ErrorMissingDelegate& e) {
    throw EPictureError(PictureText::UnsupportedVariant, e.what());
  } catch (const Magick::Exception& e) {
    throw EPictureError(PictureText::Damaged, e.what());
  }
}

void Prepare(Magick::Image& image, const ReadRequest& request) {
  image.magick(request.Magick);
  // Without this GraphicsMagick guesses the format from the content and may hand the
  // bytes to any of its decoders; the extension chose one, and only that one runs.
  image.imageInfo()->affirm = 1;
  image.subImage(unsigned(request.SubImage));
  image.subRange(1);
  if (request.Density) image.density(Magick::Geometry(request.Density));
  if (request.Background) image.backgroundColor(Magick::Color(request.Background));
}

Magick::Image ReadOne(std::span<const uint8_t> data, const ReadRequest& request, const TPictureLimits& limits) {
  InitializeMagickOnce();
  if (data.empty()) throw EPictureError(PictureText::Damaged, "empty file");
  Magick::Blob blob(data.data(), data.size());
  Magick::Image probe;
  Prepare(probe, request);
  RunMagick([&] { probe.ping(blob); });
  CheckPictureSize(probe.columns(), probe.rows(), limits);
  Magick::Image image;
  Prepare(image, request);
  RunMagick([&] { image.read(blob); });
  if (!image.isValid()) throw EPictureError(PictureText::Damaged, "no image");
  // Should a decoder other than the chosen one have run after all, refuse the result.
  if (strcasecmp(image.magick().c_str(), request.Magick) != 0)
    throw EPictureError(PictureText::Damaged, std::string("not a ") + request.Magick + " file");
  return image;
}

uint8_t ToByte(MagickLib::Quantum q) { return uint8_t((uint32_t(q) * 255u + MaxRGB / 2) / MaxRGB); }

TBitmap ToBitmap(const Magick::Image& image, const TPictureLimits& limits) {
  const MagickLib::Image* raw = image.constImage();
  CheckPictureSize(raw->columns, raw->rows, limits);
  const int w = int(raw->columns), h = int(raw->rows);
  const MagickLib::PixelPacket* pixels = nullptr;
  const MagickLib::IndexPacket* indexes = nullptr;
  RunMagick([&] {
    pixels = image.getConstPixels(0, 0, unsigned(w), unsigned(h));
    indexes = image.getConstIndexes();
  });
  if (!pixels) throw EPictureError(PictureText::Damaged, "no pixels");

  TBitmap bitmap;
  const bool indexed = raw->storage_class == MagickLib::PseudoClass && indexes && raw->colormap &&
                       raw->colors > 0 && raw->colors <= 256;
  if (indexed) {
    unsigned highest = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) highest = std::max<unsigned>(highest, indexes[i]);
    if (highest > 255) throw EPictureError(PictureText::Damaged, "colour index beyond the palette");
    bitmap = TBitmap(w, h, IndexedDepthFor(int(std::max<unsigned>(raw->colors, highest + 1))));
    TPalette palette(raw->colors);
    for (unsigned i = 0; i < raw->colors; ++i)
      palette[i] = TRGB{ToByte(raw->colormap[i].red), ToByte(raw->colormap[i].green), ToByte(raw->colormap[i].blue)};
    bitmap.SetPalette(std::move(palette));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bitmap.SetIndexAt(x, y, indexes[size_t(y) * w + x]);
  } else {
    bitmap = TBitmap(w, h, 24);
    for (int y = 0; y < h; ++y) {
      uint8_t* out = bitmap.ScanLine(y);
      const MagickLib::PixelPacket* in = pixels + size_t(y) * w;
      for (int x = 0; x < w; ++x) {
        out[3 * x] = ToByte(in[x].red);
        out[3 * x + 1] = ToByte(in[x].green);
        out[3 * x + 2] = ToByte(in[x].blue);
      }
    }
  }
  if (raw->matte) {
    // GraphicsMagick's opacity: 0 is opaque, MaxRGB fully transparent.
    std::vector<uint8_t> alpha(size_t(w) * size_t(h));
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(255 - ToByte(pixels[i].opacity));
    ApplyAlphaPlane(bitmap, alpha);
  }
  return bitmap;
}

TBitmap ReadSimple(std::span<const uint8_t> data, const ReadRequest& request, const TPictureLimits& limits) {
  return ToBitmap(ReadOne(data, request, limits), limits);
}
}  // namespace

TBitmap ReadWithMagick(std::span<const uint8_t> data, const TMagickRequest& request,
                       const TPictureLimits& limits) {
  return ReadSimple(data, request, limits);
}

TBitmap ReadBmp(std::span<const uint8_t> data, const TPictureLimits& limits) {
  return ReadSimple(data, {"BMP"}, limits);
}

TBitmap ReadPcx(std::span<const uint8_t> data, const TPictureLimits& limits) {
  return ReadSimple(data, {"PCX"}, limits);
}

namespace {
// GraphicsMagick returns a TIFF whose strips or tiles run past the end of the file
// without complaint, with the missing rows blank; so the first directory's data
// blocks are checked to lie inside the file first.
void CheckTiffBlocks(std::span<const uint8_t> data) {
  TByteReader in(data);
  const uint16_t order = in.U16LE();
  if (order != 0x4949 && order != 0x4D4D) throw EPictureError(PictureText::Damaged, "not a TIFF file");
  const bool big = order == 0x4D4D;
  auto u16 = [&](TByteReader& r) { return big ? r.U16BE() : r.U16LE(); };
  auto u32 = [&](TByteReader& r) { return big ? r.U32BE() : r.U32LE(); };
  if (u16(in) != 42) throw EPictureError(PictureText::UnsupportedVariant, "TIFF version");
  in.Seek(u32(in));
  const uint16_t count = u16(in);
  struct Field {
    uint16_t type = 0;
    uint32_t count = 0, value = 0;
  } offsets, lengths;
  for (int i = 0; i < count; ++i) {
    const uint16_t tag = u16(in);
    Field field;
    field.type = u16(in);
    field.count = u32(in);
    const size_t valueAt = in.Position();
    field.value = field.type == 3 && field.count == 1 ? u16(in) : u32(in);
    in.Seek(valueAt + 4);
    // Values longer than 4 bytes (the colour map, say) live elsewhere in the file.
    static constexpr uint8_t typeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const uint64_t bytes = uint64_t(field.count) * (field.type < 13 ? typeBytes[field.type] : 8);
    if (bytes > 4 && uint64_t(field.value) + bytes > data.size())
      throw EPictureError(PictureText::Damaged, "TIFF field runs past the end of the file");
    if (tag == 273 || tag == 324) offsets = field;  // StripOffsets, TileOffsets
    if (tag == 279 || tag == 325) lengths = field;  // StripByteCounts, TileByteCounts
  }
  if (offsets.count == 0 || offsets.count != lengths.count) return;  // left to the decoder
  auto element = [&](const Field& f, uint32_t i) -> uint64_t {
    if (f.count == 1) return f.value;
    TByteReader values(data);
    values.Seek(f.value);
    values.Skip(uint64_t(i) * (f.type == 3 ? 2 : 4));
    return f.type == 3 ? u16(values) : u32(values);
  };
  for (uint32_t i = 0; i < offsets.count; ++i)
    if (element(offsets, i) + element(lengths, i) > data.size())
      throw EPictureError(PictureText::Damaged, "TIFF image data runs past the end of the file");
}
}  // namespace

TBitmap ReadTiff(std::span<const uint8_t> data, const TPictureLimits& limits) {
  CheckTiffBlocks(data);
  return ReadSimple(data, {"TIFF"}, limits);
}

TBitmap ReadPcd(std::span<const uint8_t> data, const TPictureLimits& limits) {
  // A Photo CD image holds several resolutions; the third is the 768 x 512 base.
  return ReadSimple(data, {"PCD", 3}, limits);
}

TBitmap ReadIco(std::span<const uint8_t> data, const TPictureLimits& limits) {
  // The directory: reserved 0, type 1 (icon), the image count, then 16 bytes per
  // image whose first two say its width and height (0 for 256).
  TByteReader directory(data);
  const uint16_t reserved = directory.U16LE(), type = directory.U16LE(), count = directory.U16LE();
  if (reserved != 0 || type != 1 || count == 0) throw EPictureError(PictureText::Damaged, "not an icon file");
  directory.Take(uint64_t(count) * 16);
  InitializeMagickOnce();
  // Magick++ keeps only an icon's first image, so the list comes from the C layer.
  std::unique_ptr<MagickLib::ImageInfo, void (*)(MagickLib::ImageInfo*)> info(MagickLib::CloneImageInfo(nullptr),
                                                                            MagickLib::DestroyImageInfo);
  std::snprintf(info->magick, sizeof info->magick, "ICO");
  info->affirm = 1;
  MagickLib::ExceptionInfo exception;
  MagickLib::GetExceptionInfo(&exception);
  MagickLib::Image* list = MagickLib::BlobToImage(info.get(), data.data(), data.size(), &exception);
  std::unique_ptr<MagickLib::Image, void (*)(MagickLib::Image*)> images(list, MagickLib::DestroyImageList);
  const MagickLib::ExceptionType severity = exception.severity;
  const std::string reason = std::string(exception.reason ? exception.reason : "") +
                             (exception.description ? std::string(" (") + exception.description + ")" : "");
  MagickLib::DestroyExceptionInfo(&exception);
  if (severity >= MagickLib::ErrorException || severity == MagickLib::CorruptImageWarning || !list)
    throw EPictureError(PictureText::Damaged, reason.empty() ? "no image" : reason);
  const MagickLib::Image* best = list;
  for (const MagickLib::Image* p = list; p; p = p->next)
    if (uint64_t(p->columns) * p->rows > uint64_t(best->columns) * best->rows) best = p;
  CheckPictureSize(best->columns, best->rows, limits);
  MagickLib::GetExceptionInfo(&exception);
  MagickLib::Image* copy = MagickLib::CloneImage(best, 0, 0, 1, &exception);
  MagickLib::DestroyExceptionInfo(&exception);
  if (!copy) throw std::bad_alloc();
  return ToBitmap(Magick::Image(copy), limits);
}
