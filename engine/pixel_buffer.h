// Storage for a frame's pixel indexes. Memory comes zeroed from calloc, which hands
// out large blocks as fresh pages without writing them, and growing the vector does
// not write the new elements again: a big frame costs memory only where its pixels
// are actually written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

template <class T>
struct TZeroedAllocator {
  using value_type = T;
  TZeroedAllocator() = default;
  template <class U>
  TZeroedAllocator(const TZeroedAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }

  // Value-initialising construction is left out: the memory is zero already.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const TZeroedAllocator<U>&) const noexcept { return true; }
};

// Only ever sized once from empty (see TGifFrame::AllocatePixels), so every element
// starts at zero.
using TPixelBuffer = std::vector<uint8_t, TZeroedAllocator<uint8_t>>;
