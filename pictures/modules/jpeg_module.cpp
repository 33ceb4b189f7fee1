// The JPEG family's entry.
#include "jpeg_codec.h"
#include "picture_modules.h"

namespace {
// Adapters that fit the codec to the module table's reader and writer signatures.
TBitmap Read(std::span<const uint8_t> d, const TPictureLimits& l) { return ReadJpeg(d, l); }
// Only the JPEG part of the write options reaches the encoder.
std::vector<uint8_t> Write(const TBitmap& b, const TPictureWriteOptions& o) { return EncodeJpeg(b, o.Jpeg); }

// A null entry ends the table.
constexpr TModuleFormat Formats[] = {{"jpeg", Read, Write}, {nullptr, nullptr}};
}  // namespace

extern "C" __attribute__((visibility("default"))) const TModuleFormat* ReelcraftPictureModule(int version) {
  // Null for any other module version.
  return version == PictureModuleVersion ? Formats : nullptr;
}
