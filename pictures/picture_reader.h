// Reading other picture formats into engine bitmaps, chosen by file extension.
//
// Pictures of up to 256 colours arrive as palette bitmaps (1, 4 or 8 bits) with the
// file's palette and indexes unchanged; others as 24 bits. Transparency (an icon's
// mask, alpha 0, a transparent colour, what a metafile leaves unpainted) arrives as
// the bitmap's mask; partial alpha is blended over the canvas (picture_alpha.h). A damaged or unsupported file raises EPictureError and
// returns nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap.h"
#include "picture_errors.h"
#include "picture_limits.h"
#include "picture_write_options.h"

using TPictureReader = TBitmap (*)(std::span<const uint8_t> data, const TPictureLimits& limits);

using TPictureWriter = std::vector<uint8_t> (*)(const TBitmap& bitmap, const TPictureWriteOptions& options);

// Where the open dialog lists a format.
enum class TOpenListing {
  AllFormats,    // its own entry, and under "All formats"
  OwnEntryOnly,  // its own entry only
  NotListed,     // read when named, never offered
};

struct TPictureFormat {
  const char* Description;  // as a file dialog lists it, "Bmp files (*.bmp)"
  const char* Patterns;     // "*.bmp"
  std::vector<std::string> Extensions;  // lower case, without the dot
  TPictureReader Read;
  TPictureWriter Write = nullptr;  // none for formats the program only reads
  TOpenListing Listing = TOpenListing::AllFormats;
  // As the frame import dialog lists it; null when that dialog does not offer it.
  const char* ImportDescription = nullptr;
};

// Every readable format, in the order the open dialog lists them; icons and
// enhanced metafiles, which that list leaves out, come last. Open and import filters
// and the writers are derived from this one table.
const std::vector<TPictureFormat>& PictureFormats();

// The writer for a path's extension (or an extension); null when the program
// cannot write that format.
TPictureWriter FindPictureWriter(std::string_view extensionOrPath);

// The format for an extension ("psd", ".PSD") or a path's extension; null when none.
const TPictureFormat* FindPictureFormat(std::string_view extensionOrPath);

TBitmap ReadPicture(std::span<const uint8_t> data, std::string_view extension,
                    const TPictureLimits& limits = {});
TBitmap ReadPictureFile(const std::string& path, const TPictureLimits& limits = {});
