// The GraphicsMagick family's entry.
#include "magick_reader.h"
#include "picture_modules.h"
#include "wmf_reader.h"

namespace {
// Each adapter forwards the same data and limits to its reader.
TBitmap Bmp(std::span<const uint8_t> d, const TPictureLimits& l) { return ReadBmp(d, l); }
TBitmap Ico(std::span<const uint8_t> d, const TPictureLimits& l) { return ReadIco(d, l); }
TBitmap Pcx(std::span<const uint8_t> d, const TPictureLimits& l) { return ReadPcx(d, l); }
TBitmap Pcd(std::span<const uint8_t> d, const TPictureLimits& l) { return ReadPcd(d, l); }
TBitmap Tiff(std::span<const uint8_t> d, const TPictureLimits& l) { return ReadTiff(d, l); }
TBitmap Wmf(std::span<const uint8_t> d, const TPictureLimits& l) { return ReadWmf(d, l); }

// Names are mapped to readers only, with no writers; the null entry ends the list.
constexpr TModuleFormat Formats[] = {{"bmp", Bmp}, {"ico", Ico}, {"pcx", Pcx}, {"pcd", Pcd},
                                     {"tiff", Tiff}, {"wmf", Wmf}, {nullptr, nullptr}};
}  // namespace

// Returns the table only for a matching module version, null otherwise.
extern "C" __attribute__((visibility("default"))) const TModuleFormat* ReelcraftPictureModule(int version) {
  return version == PictureModuleVersion ? Formats : nullptr;
}
