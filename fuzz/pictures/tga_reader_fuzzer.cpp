// Feeds arbitrary bytes to the TGA reader.
#include "picture_fuzzing.h"
#include "tga_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPictureReader(ReadTga, data, size);
}
