// Feeds arbitrary bytes to the PSD reader.
#include "psd_reader.h"
#include "picture_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPictureReader(ReadPsd, data, size);
}
