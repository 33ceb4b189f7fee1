// Reelcraft: the studio for making and optimizing animated GIFs.
#include "studio_program.h"

int main(int argc, char** argv) { return RunReelcraft(argc, argv); }
