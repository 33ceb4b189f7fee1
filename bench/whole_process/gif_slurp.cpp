// The peer for whole-process timing: giflib reads every frame of a file into memory
// (DGifSlurp) and prints the frame count.
#include <gif_lib.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: gif_slurp FILE\n", stderr);
    return 2;
  }
  int error = 0;
  GifFileType* gif = DGifOpenFileName(argv[1], &error);
  if (!gif) {
    std::fprintf(stderr, "error: %s\n", GifErrorString(error));
    return 1;
  }
  int status = DGifSlurp(gif) == GIF_OK ? 0 : 1;
  std::printf("%d frames\n", gif->ImageCount);
  DGifCloseFile(gif, &error);
  return status;
}
