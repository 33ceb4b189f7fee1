// Many files through one command: `reelcraft-cli optimize *.gif --out-dir small/`.
// Each file runs as its own reelcraft-cli process in the single-file form, several at
// a time, so a file that fails (or brings its process down) costs only itself; the
// batch names each failure and sums up the bytes before and after.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The options the batch form adds to every command that has a batch form.
struct TBatchOption {
  const char* Flag;
  const char* Value;  // nullptr: takes no value
  const char* Help;
};
const std::vector<TBatchOption>& BatchOptions();

// The batch form's part of --help: each command's batch usage and the options.
void PrintBatchHelp(std::FILE* out);

// The command's one-line batch usage; empty when it has no batch form.
std::string BatchUsage(const std::string& command);

// True when args (args[0] the command) ask for the batch form: --jobs or --out-dir
// given, or several inputs to a command that writes no file. status is the exit
// status then: 0 when every file succeeded, 1 when any failed, 2 for a batch that
// could not start (bad options, clashing output names).
bool RunAsBatch(const std::vector<std::string>& args, int& status);
