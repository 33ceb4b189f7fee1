// The enhanced metafile family's entry.
#include "emf_reader.h"
#include "picture_modules.h"

namespace {
TBitmap Emf(std::span<const uint8_t> d, const TPictureLimits& l) { return ReadEmf(d, l); }

// A null entry ends the table.
constexpr TModuleFormat Formats[] = {{"emf", Emf}, {nullptr, nullptr}};
}  // namespace

// The table is handed out only when the caller asks for the same module version; any other version
// gets null.
extern "C" __attribute__((visibility("default"))) const TModuleFormat* ReelcraftPictureModule(int version) {
  return version == PictureModuleVersion ? Formats : nullptr;
}
