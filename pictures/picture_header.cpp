#include "picture_header.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "cel_reader.h"
#include "pcx_reader.h"
#include "picture_errors.h"
#include "picture_support.h"
#include "psd_reader.h"
#include "sgi_reader.h"
#include "tga_reader.h"

namespace {
void NotThisFormat(const std::string& format) { throw EPictureError(PictureText::Damaged, "not a " + format + " file"); }

uint64_t CheckBmp(TByteReader& in, const TPictureLimits& limits) {
  if (in.U8() != 'B' || in.U8() != 'M') NotThisFormat("BMP");
  in.Seek(14);
  const uint32_t headerSize = in.U32LE();
  if (headerSize == 12) {  // the OS/2 core header
    const int64_t w = in.U16LE(), h = in.U16LE();
    CheckPictureSize(w, h, limits);
    return uint64_t(w) * uint64_t(h);
  }
  const int64_t w = int32_t(in.U32LE()), h = int32_t(in.U32LE());
  CheckPictureSize(w, h < 0 ? -h : h, limits);
  return uint64_t(w) * uint64_t(h < 0 ? -h : h);
}

uint64_t CheckJpeg(TByteReader& in, const TPictureLimits& limits) {
  if (in.U8() != 0xFF || in.U8() != 0xD8) NotThisFormat("JPEG");
  for (;;) {
    uint8_t marker = in.U8();
    if (marker != 0xFF) NotThisFormat("JPEG");
    while (marker == 0xFF) marker = in.U8();
    if (marker == 0xD9 || marker == 0xDA) return 0;  // no frame header before the data: left to the reader
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // markers without a length
    const uint16_t length = in.U16BE();
    if (length < 2) NotThisFormat("JPEG");
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      in.Skip(1);  // precision
      const int64_t h = in.U16BE(), w = in.U16BE();
      // A height of 0 is allowed there (it follows later); only the width is known.
      CheckPictureSize(w, std::max<int64_t>(h, 1), limits);
      return h > 0 ? uint64_t(w) * uint64_t(h) : 0;
    }
    in.Skip(length - 2u);
  }
}

uint64_t CheckIco(TByteReader& in, const TPictureLimits& limits) {
  const uint16_t reserved = in.U16LE(), type = in.U16LE(), count = in.U16LE();
  if (reserved != 0 || type != 1 || count == 0) NotThisFormat("icon");
  // Entries say 0 for 256; the largest is what is read, and the file holds them all.
  uint64_t pixels = 0;
  for (int i = 0; i < count; ++i) {
    int w = in.U8(), h = in.U8();
    w = w ? w : 256;
    h = h ? h : 256;
    CheckPictureSize(w, h, limits);
    pixels += uint64_t(w) * uint64_t(h);
    in.Skip(14);
  }
  return pixels;
}

uint64_t Check(std::span<const uint8_t> start, const std::string& extension, const TPictureLimits& limits) {
  TByteReader in(start);
  if (extension == "gif") {
    auto signature = in.Take(6);
    if (std::memcmp(signature.data(), "GIF", 3) != 0) NotThisFormat("GIF");
    const int64_t w = in.U16LE(), h = in.U16LE();
    // A screen of 0 is mended from the frames by the reader; their sizes come later.
    if (w > 0 && h > 0) CheckPictureSize(w, h, limits);
    return 0;  // an animation holds as many frames as it likes
  }
  if (extension == "bmp") return CheckBmp(in, limits);
  if (extension == "png") {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(in.Take(8).data(), signature, 8) != 0) NotThisFormat("PNG");
    in.Skip(4);
    if (std::memcmp(in.Take(4).data(), "IHDR", 4) != 0) NotThisFormat("PNG");
    const int64_t w = in.U32BE(), h = in.U32BE();
    CheckPictureSize(w, h, limits);
    return uint64_t(w) * uint64_t(h);
  }
  if (extension == "jpg" || extension == "jpeg") return CheckJpeg(in, limits);
  if (extension == "pcx") {
    const TPcxHeader h = ReadPcxHeader(start);
    CheckPcxHeader(h, limits);
    return uint64_t(h.Width()) * uint64_t(h.Height());
  }
  if (extension == "tga") {
    const TTgaHeader h = ReadTgaHeader(start);
    CheckTgaHeader(h, limits);
    return uint64_t(h.Width) * h.Height;
  }
  if (extension == "rgb" || extension == "bw") {
    const TSgiHeader h = ReadSgiHeader(start);
    CheckSgiHeader(h, limits);
    return uint64_t(h.Width) * std::max<uint16_t>(h.Height, 1);
  }
  if (extension == "cel" || extension == "pic") {
    const TCelHeader h = ReadCelHeader(start);
    CheckCelHeader(h, limits);
    return uint64_t(h.Width) * h.Height;
  }
  if (extension == "psd" || extension == "pdd") {
    CheckPsdHeader(ReadPsdHeader(start), limits);
    return 0;  // layers come on top of the picture
  }
  if (extension == "ico") return CheckIco(in, limits);
  return 0;
}
}  // namespace

uint64_t CheckPictureHeader(std::span<const uint8_t> start, bool whole, std::string_view extension,
                            const TPictureLimits& limits) {
  std::string lower(extension);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  try {
    return Check(start, lower, limits);
  } catch (const EPictureError& e) {
    // Running out of the first bytes of a longer file tells nothing.
    if (!whole && e.what() == std::string(PictureText::Damaged) + ": unexpected end of data") return 0;
    throw;
  }
}
