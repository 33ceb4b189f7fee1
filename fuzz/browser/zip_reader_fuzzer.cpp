// Feeds arbitrary bytes, as an archive file, to the browser's ZIP reader: every level
// is listed and every entry read under a small limit. Names must come out confined,
// reads must stay within the limit, and nothing may crash.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zip_archive.h"

namespace {
void Check(bool condition) {
  if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    std::atexit([] { std::remove(("/tmp/zip_reader_fuzzer." + std::to_string(::getpid()) + ".zip").c_str()); });
    return "/tmp/zip_reader_fuzzer." + std::to_string(::getpid()) + ".zip";
  }();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  QString error;
  std::shared_ptr<TZipArchive> archive = TZipArchive::Open(QByteArray::fromStdString(path), &error);
  if (!archive) return 0;
  constexpr qint64 Limit = 1 << 16;
  for (const TZipEntryInfo& entry : archive->Entries()) {
    Check(!entry.Path.isEmpty() && !entry.Path.startsWith('/') && !entry.Path.split('/').contains(".."));
    const QString folder = entry.IsFolder ? entry.Path : entry.Path.section('/', 0, -2);
    if (archive->HasFolder(folder)) archive->ListLevel(folder, "zip:", "*.*");
    if (entry.IsFolder) continue;
    QString readError;
    const QByteArray bytes = archive->ReadEntry(entry.Path, Limit, &readError);
    Check(bytes.size() <= Limit);
    Check(bytes.isEmpty() || bytes.size() == entry.Size);
  }
  return 0;
}
