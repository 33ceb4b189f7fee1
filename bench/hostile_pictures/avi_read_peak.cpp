// Reads an AVI file as the studio opens one and says how many frames it made, so
// that /usr/bin/time can measure the whole reading.
#include <cstdio>
#include <exception>

#include "avi_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: avi_read_peak FILE.avi\n", stderr);
    return 2;
  }
  try {
    std::unique_ptr<TGifDocument> animation = ReadAVIFile(argv[1]);
    std::printf("%d frames\n", animation->FrameItems().ItemCount());
  } catch (const std::exception& e) {
    std::printf("refused: %s\n", e.what());
  }
  return 0;
}
