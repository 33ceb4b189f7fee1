// The options the whole-file benchmarks share: "--runs N" (how many times each case
// runs) and "--keep DIR" (the files made, kept in DIR; otherwise a fresh temporary
// folder named after the benchmark).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

struct TBenchOptions {
  int Runs;
  std::filesystem::path Folder;  // made already
  bool Kept = false;              // given with --keep: left in place at the end
};

// Exits with a usage line on anything else.
inline TBenchOptions ReadBenchOptions(int argc, char** argv, const std::string& name, int defaultRuns) {
  TBenchOptions options{defaultRuns, {}, false};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      options.Runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keep" && i + 1 < argc) {
      options.Folder = argv[++i];
      options.Kept = true;
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--keep DIR]\n", name.c_str());
      std::exit(2);
    }
  }
  if (options.Folder.empty())
    options.Folder = std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid()));
  std::filesystem::create_directories(options.Folder);
  return options;
}
