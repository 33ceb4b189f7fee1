// reelcraft-cli: the GIF engine from the command line.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "batch.h"
#include "commands.h"
#include "gif_document.h"
#include "system_pixel_memory.h"

namespace {
// A function-local static is built on first use, so commands registering from other files' static
// initializers find the vector ready whatever the initialization order.
std::vector<TCliCommand>& Registry() {
  static std::vector<TCliCommand> commands;
  return commands;
}

void PrintUsage(std::FILE* out) {
  std::fputs("usage: reelcraft-cli COMMAND ARGS\n\ncommands:\n", out);
  for (const TCliCommand& c : Commands()) std::fprintf(out, "  %s %s\n", c.Name, c.Usage);
  PrintBatchHelp(out);
}
}  // namespace

bool RegisterCommand(const TCliCommand& command) {
  Registry().push_back(command);
  return true;
}

const std::vector<TCliCommand>& Commands() { return Registry(); }

void LoadGifReportingWarnings(TGifDocument& document, const std::string& file,
                              std::vector<std::string>& warnings) {
  // The handler holds warnings by reference, so that vector must outlive the load; each message is
  // both kept and printed to stderr as it arrives.
  document.OnWarningMessage = [&warnings](TPersistent*, WarningSeverity, const std::string& message) {
    warnings.push_back(message);
    std::fprintf(stderr, "warning: %s\n", message.c_str());
  };
  document.LoadFromFile(file);
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // No arguments prints usage to stderr with status 1; an explicit help request prints it to
  // stdout with status 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintUsage(args.empty() ? stderr : stdout);
    return args.empty() ? 1 : 0;
  }
  InstallSystemPixelMemory();
  try {
    // The batch form is checked before any single command runs.
    if (int status = 0; RunAsBatch(args, status)) return status;
    for (const TCliCommand& command : Commands()) {
      if (args[0] != command.Name) continue;
      int status = command.Run(args);
      // A negative status means the arguments did not fit: the command's usage line is printed and
      // the exit status is 1.
      if (status >= 0) return status;
      std::fprintf(stderr, "usage: reelcraft-cli %s %s\n", command.Name, command.Usage);
      return 1;
    }
    PrintUsage(stderr);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
