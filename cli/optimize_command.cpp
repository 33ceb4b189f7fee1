// optimize: reading a GIF, running the optimizer with the chosen steps, writing it.
#include <string>

#include "commands.h"
#include "gif_document.h"
#include "gif_optimizer.h"

namespace {
struct TOptionFlag {
  const char* Flag;
  unsigned Options;
};

const TOptionFlag optionFlags[] = {
    {"--crop", OptimizeCrop},         {"--merge", OptimizeMerge},
    {"--cleanup", OptimizeCleanup},   {"--colormap", OptimizeColorMap},
    {"--reduce", OptimizeReduceColors}, {"--all", OptimizeAll},
};

int RunOptimize(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  unsigned options = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) != 0) {
      files.push_back(args[i]);
      continue;
    }
    const TOptionFlag* found = nullptr;
    for (const TOptionFlag& f : optionFlags)
      if (args[i] == f.Flag) found = &f;
    if (!found) return -1;
    options |= found->Options;
  }
  if (files.size() != 2) return -1;
  TGifDocument document;
  std::vector<std::string> warnings;
  LoadGifReportingWarnings(document, files[0], warnings);
  OptimizeFrames(document, options, ReductionNone, 8, DitherNearest);
  document.SaveToFile(files[1]);
  return 0;
}

const bool registered = RegisterCommand(
    {"optimize", "IN OUT [--crop] [--merge] [--cleanup] [--colormap] [--reduce] [--all]  "
                 "optimize IN and write OUT (--all: every step)",
     RunOptimize});
}  // namespace
