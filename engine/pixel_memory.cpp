#include "pixel_memory.h"

#include <cstdlib>
#include <new>

namespace {
TPixelMemorySource* memorySource = nullptr;

// Shares start on a cache line of their own.
constexpr size_t ShareAlignment = 64;

size_t AlignUp(size_t bytes) { return (bytes + ShareAlignment - 1) & ~(ShareAlignment - 1); }

TPixelMemory Calloc(size_t bytes) {
  void* memory = std::calloc(bytes, 1);
  if (!memory) throw std::bad_alloc();
  return TPixelMemory(static_cast<uint8_t*>(memory), [](uint8_t* p) { std::free(p); });
}
}  // namespace

void SetPixelMemorySource(TPixelMemorySource* source) { memorySource = source; }
bool HasPixelMemorySource() { return memorySource != nullptr; }

TPixelMemory AllocatePixelMemory(size_t bytes) {
  if (bytes < LargePixelBytes || !memorySource) return Calloc(bytes);
  TPixelMemorySource* source = memorySource;
  uint8_t* memory = source->Map(bytes);
  if (!memory) throw std::bad_alloc();
  return TPixelMemory(memory, [source, bytes](uint8_t* p) { source->Unmap(p, bytes); });
}

struct TPixelPlan::TMapping {
  // A constructor of its own: make_shared cannot build an aggregate with every compiler.
  TMapping(TPixelMemorySource* s, uint8_t* m, size_t b) : source(s), memory(m), bytes(b) {}
  TMapping(const TMapping&) = delete;
  TMapping& operator=(const TMapping&) = delete;
  ~TMapping() { source->Unmap(memory, bytes); }
  TPixelMemorySource* source;
  uint8_t* memory;
  size_t bytes;
};

TPixelPlan::TPixelPlan(const std::vector<size_t>& sizes) {
  if (!memorySource) return;
  size_t total = 0;
  for (size_t size : sizes) {
    if (size > SIZE_MAX / 2 - total) return;
    offsets_.push_back(total);
    total += AlignUp(size);
  }
  if (total < LargePixelBytes) {
    offsets_.clear();
    return;
  }
  uint8_t* memory = memorySource->Map(total);
  if (!memory) {
    offsets_.clear();
    return;
  }
  mapping_ = std::make_shared<TMapping>(memorySource, memory, total);
  sizes_ = sizes;
}

TPixelMemory TPixelPlan::Take(size_t bytes) {
  if (!mapping_ || next_ >= sizes_.size() || sizes_[next_] != bytes) return nullptr;
  uint8_t* share = mapping_->memory + offsets_[next_++];
  std::shared_ptr<TMapping> mapping = mapping_;
  // With nothing more to hand out, the shares alone keep the mapping.
  if (next_ == sizes_.size()) mapping_.reset();
  return TPixelMemory(share, [mapping, bytes](uint8_t* p) {
    // The last share leaves the whole mapping to go at once.
    if (mapping.use_count() > 1) mapping->source->Discard(p, bytes);
  });
}
