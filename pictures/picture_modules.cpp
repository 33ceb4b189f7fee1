/*
 * Loads the per-family shared libraries that handle formats through outside libraries, and hands
 * each read or write to the matching entry in a module's format table. Module loads each family at
 * most once, under a mutex, and keeps the outcome for the life of the program. A failure is kept
 * as well, so a missing module is tried once and every later call raises the same reason.
 * ModuleFormat searches the module's null-terminated table by name, and the Read and Write
 * wrappers then check that the entry has the function they need.
 */
#include "picture_modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "picture_errors.h"

namespace {
// The folder of the running program, with its trailing slash; empty when unknown.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // readlink does not add a terminating null. A result that fills the whole 4096-byte buffer may
  // be cut short, so it counts as unknown.
  if (length <= 0 || size_t(length) >= path.size()) return {};
  path.resize(size_t(length));
  // Keeps the slash, so "/opt/app/bin/prog" gives "/opt/app/bin/". With no slash at all, npos + 1
  // is 0 and the result is empty.
  return path.substr(0, path.rfind('/') + 1);
}

struct TLoadedModule {
  const TModuleFormat* formats = nullptr;
  // The reason reported while formats is null; empty on success.
  std::string failure;
};

TLoadedModule Load(const char* family) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {nullptr, "the program's folder is unknown"};
  const std::string path = folder + PictureModuleFileName(family);
  // Loaded with its own libraries kept to itself, and never unloaded: bitmaps and
  // errors it made point into it.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = dlerror();
    // dlerror can return null, in which case the path stands in as the reason.
    return {nullptr, reason ? reason : path + " cannot be loaded"};
  }
  auto entry = reinterpret_cast<TPictureModuleEntry>(dlsym(module, PictureModuleEntryName));
  // A missing entry and a version mismatch both leave formats null and are reported alike.
  const TModuleFormat* formats = entry ? entry(PictureModuleVersion) : nullptr;
  if (!formats) return {nullptr, path + " is not a picture module of this program version"};
  return {formats, {}};
}

const TLoadedModule& Module(const char* family) {
  static std::mutex lock;
  static std::map<std::string, TLoadedModule> modules;
  std::lock_guard guard(lock);
  auto found = modules.find(family);
  // Load runs while the lock is held, so two threads cannot load the same family twice. The
  // returned reference stays valid because std::map does not move existing elements on insert.
  if (found == modules.end()) found = modules.emplace(family, Load(family)).first;
  return found->second;
}
}  // namespace

std::string PictureModuleFileName(const char* family) {
  return std::string("reelcraft-pictures-") + family + ".so";
}

namespace {
const TModuleFormat& ModuleFormat(const char* family, const char* format) {
  const TLoadedModule& module = Module(family);
  if (!module.formats) throw EPictureError(PictureText::UnknownFileType, module.failure);
  // The table ends at the first entry with a null Name.
  for (const TModuleFormat* f = module.formats; f->Name; ++f)
    if (std::strcmp(f->Name, format) == 0) return *f;
  throw EPictureError(PictureText::UnknownFileType, PictureModuleFileName(family) + " has no " + format);
}
}  // namespace

TBitmap ReadThroughModule(const char* family, const char* format, std::span<const uint8_t> data,
                          const TPictureLimits& limits) {
  const TModuleFormat& found = ModuleFormat(family, format);
  if (!found.Read)
    throw EPictureError(PictureText::UnknownFileType, PictureModuleFileName(family) + " does not read " + format);
  return found.Read(data, limits);
}

std::vector<uint8_t> WriteThroughModule(const char* family, const char* format, const TBitmap& bitmap,
                                        const TPictureWriteOptions& options) {
  const TModuleFormat& found = ModuleFormat(family, format);
  if (!found.Write)
    throw EPictureError(PictureText::UnknownFileType, PictureModuleFileName(family) + " does not write " + format);
  return found.Write(bitmap, options);
}
