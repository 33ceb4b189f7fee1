/*
 * Maps file extensions to the readers and writers of one static format table. Formats handled by
 * outside libraries go through template wrappers that bind the family and format names at compile
 * time, so every table entry is a plain function pointer. PCX and run-length BMP are decoded
 * in-process. A lookup takes the extension from a path, lowercases it and walks the table in
 * order, and the first entry listing it wins. ReadPicture checks the data's length against
 * MaxFileBytes itself, while ReadPictureFile passes the limits on to ReadWholeFile.
 */
#include "picture_reader.h"

#include <algorithm>
#include <cctype>

#include "bmp_rle_reader.h"
#include "bmp_writer.h"
#include "cel_reader.h"
#include "pcx_reader.h"
#include "picture_modules.h"
#include "picture_support.h"
#include "psd_reader.h"
#include "sgi_reader.h"
#include "tga_reader.h"

namespace {
// Formats read and written through a module, loaded on the first of its family.
template <const char* Family, const char* Format>
TBitmap ReadThrough(std::span<const uint8_t> d, const TPictureLimits& l) {
  return ReadThroughModule(Family, Format, d, l);
}
template <const char* Family, const char* Format>
std::vector<uint8_t> WriteThrough(const TBitmap& b, const TPictureWriteOptions& o) {
  return WriteThroughModule(Family, Format, b, o);
}
// Named arrays with static storage can serve as the template arguments above, which a string
// literal cannot.
constexpr char Magick[] = "magick", Emf[] = "emf", Png[] = "png", Jpeg[] = "jpeg";
constexpr char Bmp[] = "bmp", Ico[] = "ico", Pcd[] = "pcd", Tiff[] = "tiff", Wmf[] = "wmf";
// Run-length bitmaps are read here: through the library they cost ten bytes a pixel.
TBitmap ReadBmp(std::span<const uint8_t> d, const TPictureLimits& l) {
  // Bitmaps that are not run-length coded go to the magick module.
  return IsRleBmp(d) ? ReadRleBmp(d, l) : ReadThrough<Magick, Bmp>(d, l);
}
constexpr auto ReadIco = ReadThrough<Magick, Ico>;
constexpr auto ReadPcx = ReadPcxPicture;
constexpr auto ReadPcd = ReadThrough<Magick, Pcd>;
constexpr auto ReadTiff = ReadThrough<Magick, Tiff>;
constexpr auto ReadWmf = ReadThrough<Magick, Wmf>;
constexpr auto ReadEmf = ReadThrough<Emf, Emf>;
constexpr auto ReadPngFormat = ReadThrough<Png, Png>;
constexpr auto WritePngFormat = WriteThrough<Png, Png>;
constexpr auto ReadJpegFormat = ReadThrough<Jpeg, Jpeg>;
constexpr auto WriteJpegFormat = WriteThrough<Jpeg, Jpeg>;
// The options are not used; EncodeBmp takes only the bitmap.
std::vector<uint8_t> WriteBmpFormat(const TBitmap& b, const TPictureWriteOptions&) { return EncodeBmp(b); }

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// With no dot, the whole string is taken as an extension, so "psd" stays "psd". A dot before the
// last slash or backslash belongs to a folder, so "pics.d/file" has no extension, while "a/b.Gif"
// gives "Gif".
std::string_view ExtensionOf(std::string_view extensionOrPath) {
  size_t dot = extensionOrPath.rfind('.');
  size_t slash = extensionOrPath.find_last_of("/\\");
  if (dot == std::string_view::npos) return extensionOrPath;
  if (slash != std::string_view::npos && slash > dot) return {};
  return extensionOrPath.substr(dot + 1);
}
}  // namespace

const std::vector<TPictureFormat>& PictureFormats() {
  // Built once, on the first call. The metafile entry takes the defaults: no writer, listed under
  // all formats, and not offered by the import dialog.
  static const std::vector<TPictureFormat> formats = {
      {"Bmp files (*.bmp)", "*.bmp", {"bmp"}, ReadBmp, WriteBmpFormat, TOpenListing::AllFormats, "Bmp files (*.bmp)"},
      {"Jpeg files (*.jpg;*.jpeg)", "*.jpg;*.jpeg", {"jpg", "jpeg"}, ReadJpegFormat, WriteJpegFormat, TOpenListing::AllFormats, "Jpeg files (*.jpg;*.jpeg)"},
      {"PCX (*.pcx)", "*.pcx", {"pcx"}, ReadPcx, nullptr, TOpenListing::AllFormats, "PCX (*.pcx)"},
      {"TRGA (*.tga)", "*.tga", {"tga"}, ReadTga, nullptr, TOpenListing::AllFormats, "TRGA (*.tga)"},
      {"Autodesk images (*.cel;*.pic)", "*.cel;*.pic", {"cel", "pic"}, ReadCel, nullptr, TOpenListing::OwnEntryOnly, "Autodesk images (*.cel;*.pic)"},
      {"SGI images (*.bw; *.rgb)", "*.bw; *.rgb", {"bw", "rgb"}, ReadSgi, nullptr, TOpenListing::OwnEntryOnly, "SGI images (*.bw)"},
      {"Kodak Photo-CD images (*.pcd)", "*.pcd", {"pcd"}, ReadPcd, nullptr, TOpenListing::AllFormats, "Kodak Photo-CD images"},
      {"Photoshop images (*.psd;*.pdd)", "*.psd;*.pdd", {"psd", "pdd"}, ReadPsd, nullptr, TOpenListing::AllFormats, "Photoshop images"},
      {"TIFF (*.tif;*.tiff)", "*.tif;*.tiff", {"tif", "tiff"}, ReadTiff, nullptr, TOpenListing::AllFormats, "TIFF"},
      {"Metafiles(*.wmf)", "*.wmf", {"wmf"}, ReadWmf},
      {"PNG Files", "*.png", {"png"}, ReadPngFormat, WritePngFormat, TOpenListing::AllFormats, "PNG Files"},
      {"Icons (*.ico)", "*.ico", {"ico"}, ReadIco, nullptr, TOpenListing::NotListed},
      {"Enhanced metafiles (*.emf)", "*.emf", {"emf"}, ReadEmf, nullptr, TOpenListing::NotListed},
  };
  return formats;
}

const TPictureFormat* FindPictureFormat(std::string_view extensionOrPath) {
  const std::string extension = Lower(ExtensionOf(extensionOrPath));
  // A path whose only dot is in a folder name finds no format.
  if (extension.empty()) return nullptr;
  // The table's extensions are lower case, matching the lowered lookup key.
  for (const auto& format : PictureFormats())
    if (std::find(format.Extensions.begin(), format.Extensions.end(), extension) != format.Extensions.end())
      return &format;
  return nullptr;
}

TPictureWriter FindPictureWriter(std::string_view extensionOrPath) {
  const TPictureFormat* format = FindPictureFormat(extensionOrPath);
  // Null both for an unknown extension and for a format that is only read.
  return format ? format->Write : nullptr;
}

TBitmap ReadPicture(std::span<const uint8_t> data, std::string_view extension, const TPictureLimits& limits) {
  const TPictureFormat* format = FindPictureFormat(extension);
  if (!format) throw EPictureError(PictureText::UnknownFileType, std::string(extension));
  // The length check comes after the lookup, so an unknown extension is reported as
  // UnknownFileType even when the data is over-long.
  if (data.size() > limits.MaxFileBytes) throw EPictureError(PictureText::TooLarge, "file too long");
  return format->Read(data, limits);
}

TBitmap ReadPictureFile(const std::string& path, const TPictureLimits& limits) {
  const TPictureFormat* format = FindPictureFormat(path);
  // The format is found before the file is read, so an unknown extension never causes the file to
  // be read.
  if (!format) throw EPictureError(PictureText::UnknownFileType, path);
  const std::vector<uint8_t> data = ReadWholeFile(path, limits);
  return format->Read(data, limits);
}
