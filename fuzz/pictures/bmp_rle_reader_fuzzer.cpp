// Feeds arbitrary bytes to the run-length bitmap reader.
#include "bmp_rle_reader.h"
#include "picture_fuzzing.h"

// Only what the program hands this reader: bitmaps whose header says run-length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!IsRleBmp({data, size})) return 0;
  return FuzzPictureReader(ReadRleBmp, data, size);
}
