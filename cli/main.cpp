// reelcraft-cli: the GIF engine from the command line.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "gif_document.h"
#include "gif_report.h"

namespace {
const char* Usage =
    "usage: reelcraft-cli COMMAND ARGS\n"
    "\n"
    "commands:\n"
    "  info FILE               summary of a GIF file as JSON\n"
    "  dump FILE               every block and a fingerprint of every frame's pixels as JSON\n"
    "  copy IN OUT [--rle]     read IN and write it again (LZW, or run-length with --rle)\n";

// Reads a GIF, collecting warnings (also printed to stderr).
void Load(TGifDocument& document, const std::string& file, std::vector<std::string>& warnings) {
  document.OnWarningMessage = [&warnings](TPersistent*, WarningSeverity, const std::string& message) {
    warnings.push_back(message);
    std::fprintf(stderr, "warning: %s\n", message.c_str());
  };
  document.LoadFromFile(file);
}

int Run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(Usage, args.empty() ? stderr : stdout);
    return args.empty() ? 1 : 0;
  }
  const std::string& command = args[0];
  std::vector<std::string> warnings;
  if ((command == "info" || command == "dump") && args.size() == 2) {
    TGifDocument document;
    Load(document, args[1], warnings);
    std::string json = command == "info" ? GifInfoJson(document, warnings) : GifDumpJson(document, warnings);
    std::fputs(json.c_str(), stdout);
    return 0;
  }
  if (command == "copy" && (args.size() == 3 || (args.size() == 4 && args[3] == "--rle"))) {
    TGifDocument document;
    Load(document, args[1], warnings);
    document.ImageCompression = args.size() == 4 ? CompressRLE : CompressLZW;
    document.SaveToFile(args[2]);
    return 0;
  }
  std::fputs(Usage, stderr);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return Run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
