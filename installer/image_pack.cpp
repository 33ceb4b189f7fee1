// image-pack: writes the installer's archive. Usage: image-pack ARCHIVE FOLDER NAME...
// Each NAME (a file or a folder, relative to FOLDER) goes in with its sub-folders, in
// the order given and sorted within folders; files keep their Unix permission bits.
// Links and other special files are left out; no folder entries are stored.
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
void Collect(const fs::path& base, const fs::path& relative, std::vector<fs::path>& files) {
  const fs::file_status status = fs::symlink_status(base / relative);
  if (fs::is_regular_file(status)) {
    files.push_back(relative);
  } else if (fs::is_directory(status)) {
    std::vector<fs::path> children;
    for (const fs::directory_entry& entry : fs::directory_iterator(base / relative))
      children.push_back(relative / entry.path().filename());
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) Collect(base, child, files);
  }
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "image-pack: %s\n", text.c_str());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Fail("usage: image-pack ARCHIVE FOLDER NAME...");
  const fs::path base = argv[2];
  std::vector<fs::path> files;
  try {
    for (int i = 3; i < argc; ++i) Collect(base, argv[i], files);
  } catch (const fs::filesystem_error& error) {
    return Fail(error.what());
  }

  int error = 0;
  zip_t* archive = zip_open(argv[1], ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return Fail(std::string("cannot create ") + argv[1]);
  for (const fs::path& file : files) {
    const std::string source = (base / file).string();
    zip_source_t* data = zip_source_file(archive, source.c_str(), 0, -1);
    const zip_int64_t index =
        data ? zip_file_add(archive, file.generic_string().c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (data) zip_source_free(data);
      const std::string text = zip_strerror(archive);
      zip_discard(archive);
      return Fail(source + ": " + text);
    }
    struct stat info;
    const mode_t mode = ::stat(source.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0644;
    zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                     zip_uint32_t(S_IFREG | mode) << 16);
  }
  if (zip_close(archive) != 0) {
    const std::string text = zip_strerror(archive);
    zip_discard(archive);
    return Fail(text);
  }
  std::printf("%s: %zu files\n", argv[1], files.size());
  return 0;
}
