// Formats read or written through outside libraries live in modules of their own, one
// per family, loaded on the first such picture: "magick" (GraphicsMagick: BMP, ICO,
// PCX, PCD, TIFF, WMF), "emf" (libemf2svg and librsvg), "png" (libpng) and "jpeg"
// (libjpeg). A program that only reads GIFs never loads any of them and starts in a
// fraction of the time. Each module is loaded apart from the others, so that libraries
// of two families that export the same names never meet.
//
// Modules sit beside the executable (the build's bin folder, or the installed
// program's folder). Should one be missing, reading or writing one of its formats raises
// EPictureError (UnknownFileType) with the reason; every other format still reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <vector>

#include "bitmap.h"
#include "picture_limits.h"
#include "picture_write_options.h"

using TModuleReader = TBitmap (*)(std::span<const uint8_t> data, const TPictureLimits& limits);
using TModuleWriter = std::vector<uint8_t> (*)(const TBitmap& bitmap, const TPictureWriteOptions& options);

struct TModuleFormat {
  const char* Name;  // "bmp"
  TModuleReader Read;
  TModuleWriter Write = nullptr;  // none for formats only read
};

// Bumped whenever what passes between a module and the program changes shape, so that
// a stale module is refused instead of called.
inline constexpr int PictureModuleVersion = 2;
inline constexpr const char* PictureModuleEntryName = "ReelcraftPictureModule";
// A module's one exported function: its formats, ending with a null Name; null when
// `version` is not its own.
using TPictureModuleEntry = const TModuleFormat* (*)(int version);

// "reelcraft-pictures-magick.so" for the family "magick".
std::string PictureModuleFileName(const char* family);

// Reads through the family's module, loading it on the first call.
TBitmap ReadThroughModule(const char* family, const char* format, std::span<const uint8_t> data,
                          const TPictureLimits& limits);
// Writes through the family's module, loading it on the first call.
std::vector<uint8_t> WriteThroughModule(const char* family, const char* format, const TBitmap& bitmap,
                                        const TPictureWriteOptions& options);
