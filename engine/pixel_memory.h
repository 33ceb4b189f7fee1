// Memory for frame pixels.
//
// Small buffers come zeroed from calloc. The program may install a source of large
// memory that maps pages straight from the system, in 2 MiB pages where the system
// has them: a big frame, or all the frames of a file being read, then fault in a
// handful of pages instead of thousands. On a virtual machine each page fault costs
// some microseconds, which was half the time a large file took to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TPixelMemorySource {
public:
  virtual ~TPixelMemorySource() = default;
  // `bytes` of zeroed memory, or nullptr when there is none to be had.
  virtual uint8_t* Map(size_t bytes) = 0;
  virtual void Unmap(uint8_t* memory, size_t bytes) = 0;
  // The whole pages inside [memory, memory + bytes) are no longer needed: their memory
  // goes back to the system, and they read as zero should they be touched again.
  virtual void Discard(uint8_t* memory, size_t bytes) = 0;
};

// Installs the source of large memory (null: calloc for everything). Set once at
// start-up, before the first frame is made; the source must outlive every frame.
void SetPixelMemorySource(TPixelMemorySource* source);
bool HasPixelMemorySource();

// Buffers of at least this many bytes come from the source.
inline constexpr size_t LargePixelBytes = size_t(2) << 20;

using TPixelMemory = std::shared_ptr<uint8_t[]>;

// `bytes` zeroed bytes; throws std::bad_alloc.
TPixelMemory AllocatePixelMemory(size_t bytes);

// The frames of a file being read, carved in order out of one piece of large memory.
// Each frame's share goes back to the system when the frame lets go of it; the piece
// itself when the last share goes.
class TPixelPlan {
public:
  TPixelPlan() = default;
  // A plan for buffers of these sizes, in the order they will be asked for. Without a
  // source, or when they come to less than LargePixelBytes in all, the plan is empty
  // and every buffer is allocated on its own.
  explicit TPixelPlan(const std::vector<size_t>& sizes);
  // The next planned buffer, zeroed, when it is `bytes` long; otherwise null, and the
  // caller allocates on its own.
  TPixelMemory Take(size_t bytes);

private:
  struct TMapping;
  std::shared_ptr<TMapping> mapping_;
  std::vector<size_t> sizes_, offsets_;
  size_t next_ = 0;
};
