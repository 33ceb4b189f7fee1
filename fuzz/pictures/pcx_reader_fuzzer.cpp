// Feeds arbitrary bytes to the PCX reader.
#include "pcx_reader.h"
#include "picture_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPictureReader(ReadPcxPicture, data, size);
}
