// Prints the folder the studio reads its files from, as the studio finds it from
// wherever this program is placed.
#include <QCoreApplication>
#include <cstdio>

#include "program_folder.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::printf("%s\n", qPrintable(ProgramFolder()));
  return 0;
}
