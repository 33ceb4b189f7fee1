// Feeds arbitrary bytes to the CEL reader.
#include "cel_reader.h"
#include "picture_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPictureReader(ReadCel, data, size);
}
