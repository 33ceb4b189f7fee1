// Feeds arbitrary bytes to the AVI stream header parser.
#include "avi_stream_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<TAviStreamHeader> header = ParseVideoStreamHeader({data, size});
  if (header) AviFrameDelay(header->Scale, header->Rate);
  return 0;
}
