// Writes the program's own pictures beside the executables: "giflogo.dat" and the
// image library's "Library" folder. Usage: make_pictures FOLDER
#include <QGuiApplication>
#include <cstdio>
#include <exception>

#include "artwork.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures FOLDER\n");
    return 2;
  }
  try {
    const QStringList files = WriteProgramPictures(QString::fromLocal8Bit(argv[1]));
    std::printf("%d pictures written to %s\n", int(files.size()), argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_pictures: %s\n", error.what());
    return 1;
  }
  return 0;
}
