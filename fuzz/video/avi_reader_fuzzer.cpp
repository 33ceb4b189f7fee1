// Feeds arbitrary bytes, as a file, to the whole AVI reader. Every failure must be
// one of its own errors; anything else (or a crash) is a finding.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "avi_file.h"
#include "gif_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    std::atexit([] { std::remove(("/tmp/avi_reader_fuzzer." + std::to_string(::getpid()) + ".avi").c_str()); });
    return "/tmp/avi_reader_fuzzer." + std::to_string(::getpid()) + ".avi";
  }();
  // Small budgets keep each input quick: frames beyond them are refused.
  TEngineSettings settings;
  settings.MaxDocumentPixels = uint64_t(1) << 22;
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  try {
    ReadAVIFile(path, {}, settings);
  } catch (const EAviError&) {
  } catch (const EGifError&) {
  }
  return 0;
}
