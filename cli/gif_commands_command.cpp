// info, dump and copy: reading a GIF and reporting or rewriting it.
#include <cstdio>

#include "commands.h"
#include "gif_document.h"
#include "gif_report.h"
#include "gif_stream.h"

namespace {
int RunReport(const std::vector<std::string>& args, bool dump) {
  if (args.size() != 2) return -1;
  TGifDocument document;
  std::vector<std::string> warnings;
  LoadGifReportingWarnings(document, args[1], warnings);
  std::string json = dump ? GifDumpJson(document, warnings) : GifInfoJson(document, warnings);
  std::fputs(json.c_str(), stdout);
  return 0;
}

int RunInfo(const std::vector<std::string>& args) {
  // --sizes before or after the file: the batch form puts options after the inputs.
  if (args.size() == 3 && (args[1] == "--sizes" || args[2] == "--sizes")) {
    const std::string& name = args[1] == "--sizes" ? args[2] : args[1];
    TGifDocument document;
    std::vector<std::string> warnings;
    // The blocks are walked in the bytes read here, not in the document read from them.
    const std::vector<uint8_t> file = ReadWholeFile(name);
    LoadGifReportingWarnings(document, name, warnings);
    std::fputs(GifInfoSizesJson(document, file, warnings).c_str(), stdout);
    return 0;
  }
  return RunReport(args, false);
}
int RunDump(const std::vector<std::string>& args) { return RunReport(args, true); }

int RunCopy(const std::vector<std::string>& args) {
  bool rle = args.size() == 4 && args[3] == "--rle";
  if (args.size() != 3 && !rle) return -1;
  TGifDocument document;
  std::vector<std::string> warnings;
  LoadGifReportingWarnings(document, args[1], warnings);
  document.ImageCompression = rle ? CompressRLE : CompressLZW;
  document.SaveToFile(args[2]);
  return 0;
}

const bool registered =
    RegisterCommand({"info", "FILE [--sizes]  summary of a GIF file as JSON (--sizes: the bytes of every "
                             "block and frame, adding up to the file's size)", RunInfo}) &&
    RegisterCommand({"dump", "FILE  every block and a fingerprint of every frame's pixels as JSON", RunDump}) &&
    RegisterCommand({"copy", "IN OUT [--rle]  read IN and write it again (LZW, or run-length)", RunCopy});
}  // namespace
