/*
 * Turns an enhanced metafile into a masked 24-bit bitmap. ReadEmf reads and checks the header,
 * then walks the records so that only well-formed bytes up to the declared length reach
 * libemf2svg. It converts them to SVG text, loads that into librsvg and paints it twice with cairo
 * at the size the bounds give. Comparing the white-backed and black-backed paintings yields the
 * mask. The small deleter types let unique_ptr release the C libraries' objects on every path,
 * throws included.
 */
#include "emf_reader.h"

#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "picture_errors.h"
#include "picture_support.h"

namespace {
// Record type of the end-of-file record.
constexpr uint32_t EmrEof = 14;

struct PixelSize {
  int width = 0, height = 0;
};

// Bounds 0 to 99 give 100 pixels.
PixelSize SizeOf(const TEmfHeader& h) {
  // The bounds are the painted pixels on the reference device, both edges included.
  return PixelSize{h.BoundsRight - h.BoundsLeft + 1, h.BoundsBottom - h.BoundsTop + 1};
}

// Every record must lie inside the file and the last must be EMR_EOF, before the
// bytes go to a converter that trusts them.
void CheckRecords(std::span<const uint8_t> data) {
  TByteReader in(data);
  for (;;) {
    const size_t start = in.Position();
    const uint32_t type = in.U32LE();
    const uint32_t size = in.U32LE();
    // A size under 8 would not even cover the type and size just read, and the walk would never
    // advance.
    if (size < 8 || size % 4 != 0) throw EPictureError(PictureText::Damaged, "EMF record size");
    // Rewinding to the record's start and skipping its whole size lands on the next record.
    in.Seek(start);
    in.Skip(size);
    if (type == EmrEof) return;
  }
}

struct SvgFree {
  void operator()(char* p) const { std::free(p); }
};
struct GObjectUnref {
  void operator()(RsvgHandle* p) const { g_object_unref(p); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
};
struct CairoDestroy {
  void operator()(cairo_t* p) const { cairo_destroy(p); }
};

std::string ToSvg(std::span<const uint8_t> data) {
  generatorOptions options{};
  options.nameSpace = nullptr;
  options.svgDelimiter = true;
  char* out = nullptr;
  size_t outLength = 0;
  std::vector<char> copy(data.begin(), data.end());  // the converter wants a mutable buffer
  int ok = emf2svg(copy.data(), copy.size(), &out, &outLength, &options);
  // Owned at once, so the buffer is freed even when the check below throws.
  std::unique_ptr<char, SvgFree> owned(out);
  if (!ok || !out) throw EPictureError(PictureText::Damaged, "EMF records could not be converted");
  // Copied out before owned frees the buffer.
  return std::string(out, outLength);
}

// The SVG painted 1:1 on a backdrop, as 24-bit pixels.
TBitmap Paint(RsvgHandle* svg, PixelSize size, double backdrop) {
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
  // A surface in an error state is reported as out of memory.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
  {
    // Scoped so the context is destroyed before the surface is flushed and read.
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    // Gray level of the backdrop: 1.0 is white, 0.0 is black.
    cairo_set_source_rgb(cr.get(), backdrop, backdrop, backdrop);
    cairo_paint(cr.get());
    // emf2svg works in the reference device's pixels; paint them 1:1.
    double svgWidth = size.width, svgHeight = size.height;
    // Without an intrinsic size, the bitmap's own size is used.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(svg, &svgWidth, &svgHeight))
      svgWidth = size.width, svgHeight = size.height;
    RsvgRectangle viewport{0, 0, svgWidth, svgHeight};
    GError* error = nullptr;
    if (!rsvg_handle_render_document(svg, cr.get(), &viewport, &error)) {
      std::string message = error ? error->message : "rendering failed";
      if (error) g_error_free(error);
      throw EPictureError(PictureText::Damaged, message);
    }
  }
  cairo_surface_flush(surface.get());
  const uint8_t* pixels = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  TBitmap bitmap(size.width, size.height, 24);
  for (int y = 0; y < size.height; ++y) {
    // RGB24 pixels are native 32-bit words with red in bits 16 to 23, green in 8 to 15 and blue in
    // 0 to 7; the top byte is unused.
    auto* in = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * stride);
    uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < size.width; ++x) {
      out[3 * x] = uint8_t(in[x] >> 16);
      out[3 * x + 1] = uint8_t(in[x] >> 8);
      out[3 * x + 2] = uint8_t(in[x]);
    }
  }
  return bitmap;
}
}  // namespace

TEmfHeader ReadEmfHeader(std::span<const uint8_t> data) {
  TByteReader in(data);
  TEmfHeader h;
  h.Type = in.U32LE();
  h.Size = in.U32LE();
  h.BoundsLeft = int32_t(in.U32LE());
  h.BoundsTop = int32_t(in.U32LE());
  h.BoundsRight = int32_t(in.U32LE());
  h.BoundsBottom = int32_t(in.U32LE());
  h.FrameLeft = int32_t(in.U32LE());
  h.FrameTop = int32_t(in.U32LE());
  h.FrameRight = int32_t(in.U32LE());
  h.FrameBottom = int32_t(in.U32LE());
  h.Signature = in.U32LE();
  in.Skip(4);  // version
  h.Bytes = in.U32LE();
  return h;
}

void CheckEmfHeader(const TEmfHeader& h, size_t fileSize, const TPictureLimits& limits) {
  if (h.Type != 1 || h.Signature != EmfSignature) throw EPictureError(PictureText::Damaged, "not an EMF file");
  // 88 bytes is the smallest header record accepted, and the record cannot claim more than the
  // file holds.
  if (h.Size < 88 || h.Size > fileSize) throw EPictureError(PictureText::Damaged, "EMF header size");
  if (h.Bytes > fileSize) throw EPictureError(PictureText::Damaged, "EMF shorter than its header says");
  // 64-bit arithmetic, so bounds at the int32 extremes cannot overflow before the limit check.
  const int64_t w = int64_t(h.BoundsRight) - h.BoundsLeft + 1, ht = int64_t(h.BoundsBottom) - h.BoundsTop + 1;
  CheckPictureSize(w, ht, limits);
}

TBitmap ReadEmf(std::span<const uint8_t> data, const TPictureLimits& limits) {
  const TEmfHeader header = ReadEmfHeader(data);
  CheckEmfHeader(header, data.size(), limits);
  // Only the bytes the header counts are checked and converted; anything after them is ignored.
  CheckRecords(data.first(header.Bytes));
  const std::string svgText = ToSvg(data.first(header.Bytes));
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectUnref> svg(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svgText.data()), svgText.size(), &error));
  if (!svg) {
    std::string message = error ? error->message : "SVG not accepted";
    if (error) g_error_free(error);
    throw EPictureError(PictureText::Damaged, message);
  }
  const PixelSize size = SizeOf(header);
  TBitmap onWhite = Paint(svg.get(), size, 1.0);
  TBitmap onBlack = Paint(svg.get(), size, 0.0);
  std::vector<uint8_t> mask(size_t(size.width) * size_t(size.height));
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      mask[size_t(y) * size.width + x] = !(onWhite.ColorAt(x, y) == onBlack.ColorAt(x, y));
  SetMaskIfAny(onWhite, std::move(mask));
  // The white-backed painting is returned, so pixels under the mask read as white.
  return onWhite;
}
