// The commands of reelcraft-cli. Each returns the exit status; errors are thrown
// and reported by main as "error: <text>".
#pragma once

#include <string>
#include <vector>

class TGifDocument;

// Reads a GIF, collecting warnings and printing each as "warning: <text>".
void LoadGifReportingWarnings(TGifDocument& document, const std::string& file,
                              std::vector<std::string>& warnings);

struct TCliCommand {
  const char* Name;
  const char* Usage;  // one line: arguments and what it does
  int (*Run)(const std::vector<std::string>& args);  // args[0] is the command name
};

// Every command registers itself from its own file:
//   static const bool registered = RegisterCommand({"name", "ARGS  what it does", Run});
bool RegisterCommand(const TCliCommand& command);
const std::vector<TCliCommand>& Commands();
