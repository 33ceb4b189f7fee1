#include "system_pixel_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "pixel_memory.h"

namespace {
constexpr uintptr_t HugePage = uintptr_t(2) << 20;

uintptr_t PageSize() {
  static const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
  return size;
}

uintptr_t RoundUp(uintptr_t value, uintptr_t to) { return (value + to - 1) & ~(to - 1); }

class TSystemPixelMemory final : public TPixelMemorySource {
public:
  // The mapping starts on a 2 MiB boundary, so every whole 2 MiB of it can be one
  // large page; the part after the last boundary comes in small pages, so a mapping
  // holds no more memory than it is asked for.
  uint8_t* Map(size_t bytes) override {
    const uintptr_t length = RoundUp(bytes, PageSize());
    if (length > SIZE_MAX - HugePage) return nullptr;
    void* raw = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw), aligned = RoundUp(begin, HugePage);
    if (aligned > begin) munmap(raw, aligned - begin);
    munmap(reinterpret_cast<void*>(aligned + length), begin + HugePage - aligned);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<uint8_t*>(aligned);
  }

  void Unmap(uint8_t* memory, size_t bytes) override { munmap(memory, RoundUp(bytes, PageSize())); }

  void Discard(uint8_t* memory, size_t bytes) override {
    const uintptr_t begin = RoundUp(reinterpret_cast<uintptr_t>(memory), PageSize());
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(PageSize() - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  }
};
}  // namespace

void InstallSystemPixelMemory() {
  // Never destroyed: frames freed by other static objects at exit still come back here.
  static TSystemPixelMemory* memory = new TSystemPixelMemory;
  SetPixelMemorySource(memory);
}
