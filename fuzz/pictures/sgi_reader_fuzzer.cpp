// Feeds arbitrary bytes to the SGI reader.
#include "picture_fuzzing.h"
#include "sgi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPictureReader(ReadSgi, data, size);
}
