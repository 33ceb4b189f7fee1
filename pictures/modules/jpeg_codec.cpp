/*
 * Reads and writes JPEG through libjpeg. JpegReader and JpegWriter each own one libjpeg object
 * whose error manager does not exit: it saves the message and longjmps back into Decode or Encode,
 * which then return false. ReadJpeg and EncodeJpeg turn that false into EPictureError. ReadJpeg
 * decodes into a JpegImage of gray, RGB or CMYK samples and converts it into an 8-bit gray or a
 * 24-bit bitmap. EncodeJpeg flattens any bitmap to RGB before compressing it.
 */
#include "jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "picture_errors.h"
#include "picture_support.h"

namespace {
// libjpeg's error_exit must not return; we jump back to the decoder's setjmp with
// the message saved, and raise the C++ error from there.
struct JpegErrors {
  // Must stay the first member: libjpeg holds a pointer to it, and JpegErrorExit casts that
  // pointer back to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  // Does not return; control resumes at the setjmp in Decode or Encode.
  std::longjmp(errors->jump, 1);
}
// Keeps libjpeg's messages off stderr.
void JpegOutputMessage(j_common_ptr) {}

// libjpeg only warns when the data stops early and fills the rest with gray; for us
// that is a damaged file. Other warnings (stray bytes before a marker) are harmless.
void JpegEmitMessage(j_common_ptr info, int level) {
  // Negative levels are warnings; the early-end warning is raised as a fatal error.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
}

struct JpegImage {
  int width = 0, height = 0, components = 0;
  // cmyk means the samples are four ink components; inverted means they are stored as 255 minus
  // ink.
  bool cmyk = false, inverted = false;
  std::vector<uint8_t> pixels;
};

class JpegReader {
public:
  // The error manager is installed before creation, since libjpeg reports failures during creation
  // through it.
  JpegReader() {
    info_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = JpegErrorExit;
    errors_.manager.output_message = JpegOutputMessage;
    errors_.manager.emit_message = JpegEmitMessage;
    errors_.message[0] = 0;
    jpeg_create_decompress(&info_);
  }
  ~JpegReader() { jpeg_destroy_decompress(&info_); }
  // info_ points at this object's errors_, so a copy would report into the original.
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  // No object with a destructor lives in this frame, so the jump skips nothing.
  bool Decode(std::span<const uint8_t> data, JpegImage& image, const TPictureLimits& limits) {
    // Zero on the first pass; nonzero after a longjmp, with the message already saved.
    if (setjmp(errors_.jump)) return false;
    jpeg_mem_src(&info_, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&info_, JPEG_APP0 + 14, 0xFFFF);
    jpeg_read_header(&info_, TRUE);
    // Checked from the header alone, before any pixel memory is allocated.
    CheckPictureSize(info_.image_width, info_.image_height, limits);
    switch (info_.jpeg_color_space) {
      case JCS_GRAYSCALE: info_.out_color_space = JCS_GRAYSCALE; break;
      case JCS_CMYK:
      case JCS_YCCK:
        info_.out_color_space = JCS_CMYK;
        image.cmyk = true;
        // Adobe's writers store CMYK inverted and say so with their APP14 marker.
        image.inverted = info_.saw_Adobe_marker;
        break;
      default: info_.out_color_space = JCS_RGB; break;
    }
    jpeg_start_decompress(&info_);
    image.width = int(info_.output_width);
    image.height = int(info_.output_height);
    image.components = info_.output_components;
    // Bytes per decoded row: 100 RGB pixels take 300.
    const size_t stride = size_t(image.width) * size_t(image.components);
    image.pixels.resize(stride * size_t(image.height));
    while (info_.output_scanline < info_.output_height) {
      // Each row is decoded straight into its place in the buffer.
      JSAMPROW row = image.pixels.data() + stride * info_.output_scanline;
      jpeg_read_scanlines(&info_, &row, 1);
    }
    jpeg_finish_decompress(&info_);
    return true;
  }

  const char* Message() const { return errors_.message; }

private:
  jpeg_decompress_struct info_{};
  JpegErrors errors_{};
};

class JpegWriter {
public:
  JpegWriter() {
    info_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = JpegErrorExit;
    errors_.manager.output_message = JpegOutputMessage;
    errors_.message[0] = 0;
    jpeg_create_compress(&info_);
  }
  ~JpegWriter() {
    jpeg_destroy_compress(&info_);
    // The output buffer is allocated by libjpeg's memory destination and left to its user to free.
    std::free(buffer_);
  }
  JpegWriter(const JpegWriter&) = delete;
  JpegWriter& operator=(const JpegWriter&) = delete;

  bool Encode(const std::vector<uint8_t>& rgb, int width, int height, const TJpegOptions& options) {
    if (setjmp(errors_.jump)) return false;
    jpeg_mem_dest(&info_, &buffer_, &size_);
    info_.image_width = JDIMENSION(width);
    info_.image_height = JDIMENSION(height);
    info_.input_components = 3;
    info_.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set first.
    jpeg_set_defaults(&info_);
    if (options.Grayscale) jpeg_set_colorspace(&info_, JCS_GRAYSCALE);
    // Quality is clamped: 120 becomes 100, -5 becomes 0.
    jpeg_set_quality(&info_, options.Quality < 0 ? 0 : options.Quality > 100 ? 100 : options.Quality, TRUE);
    jpeg_start_compress(&info_, TRUE);
    const size_t stride = size_t(width) * 3;
    while (info_.next_scanline < info_.image_height) {
      // libjpeg only reads input rows; the cast satisfies its non-const row type.
      JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + stride * info_.next_scanline);
      jpeg_write_scanlines(&info_, &row, 1);
    }
    jpeg_finish_compress(&info_);
    return true;
  }

  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(buffer_, buffer_ + size_); }
  const char* Message() const { return errors_.message; }

private:
  jpeg_compress_struct info_{};
  JpegErrors errors_{};
  unsigned char* buffer_ = nullptr;
  unsigned long size_ = 0;
};
}  // namespace

TBitmap ReadJpeg(std::span<const uint8_t> data, const TPictureLimits& limits) {
  JpegImage image;
  {
    // Scoped so libjpeg's memory is released before the bitmap is built; the message is read while
    // the reader still exists.
    JpegReader reader;
    if (!reader.Decode(data, image, limits)) throw EPictureError(PictureText::Damaged, reader.Message());
  }
  const int w = image.width, h = image.height;
  if (image.components == 1) {
    TBitmap bitmap(w, h, 8);
    TPalette ramp(256);
    // Identity ramp, so each gray sample is its own palette index.
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    bitmap.SetPalette(std::move(ramp));
    for (int y = 0; y < h; ++y)
      std::copy_n(image.pixels.data() + size_t(y) * w, w, bitmap.ScanLine(y));
    return bitmap;
  }
  TBitmap bitmap(w, h, 24);
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = image.pixels.data() + size_t(y) * w * image.components;
    uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      if (image.cmyk) {
        int c = in[4 * x], m = in[4 * x + 1], yy = in[4 * x + 2], k = in[4 * x + 3];
        // Plain CMYK holds ink; flipping gives the light each channel lets through.
        if (!image.inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
        // Inverted: the bytes already hold 255 - ink.
        out[3 * x] = uint8_t(c * k / 255);
        out[3 * x + 1] = uint8_t(m * k / 255);
        out[3 * x + 2] = uint8_t(yy * k / 255);
      } else {
        out[3 * x] = in[3 * x];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x + 2];
      }
    }
  }
  return bitmap;
}

std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, const TJpegOptions& options) {
  if (bitmap.Empty()) throw EPictureError(PictureText::EmptyBitmap);
  const int w = bitmap.Width(), h = bitmap.Height();
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Indexed bitmaps resolve through their palette here.
      TRGB c = bitmap.ColorAt(x, y);
      uint8_t* p = rgb.data() + (size_t(y) * w + x) * 3;
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  JpegWriter writer;
  if (!writer.Encode(rgb, w, h, options)) throw EPictureError(PictureText::CannotWrite, writer.Message());
  return writer.Bytes();
}

void WriteJpegFile(const TBitmap& bitmap, const std::string& path, const TJpegOptions& options) {
  WriteWholeFile(path, EncodeJpeg(bitmap, options));
}
