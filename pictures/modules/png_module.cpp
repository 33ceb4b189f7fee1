// The PNG family's entry.
#include "picture_modules.h"
#include "png_codec.h"

namespace {
TBitmap Read(std::span<const uint8_t> d, const TPictureLimits& l) { return ReadPng(d, l); }
std::vector<uint8_t> Write(const TBitmap& b, const TPictureWriteOptions&) { return EncodePng(b); }
std::vector<uint8_t> WriteRgba(const TBitmap& b, const TPictureWriteOptions&) { return EncodeRgbaPng(b); }

// "rgba-png" is written only, by the command line's frame renderer.
constexpr TModuleFormat Formats[] = {{"png", Read, Write}, {"rgba-png", nullptr, WriteRgba}, {nullptr, nullptr}};
}  // namespace

extern "C" __attribute__((visibility("default"))) const TModuleFormat* ReelcraftPictureModule(int version) {
  return version == PictureModuleVersion ? Formats : nullptr;
}
