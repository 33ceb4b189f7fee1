// Storage for a frame's pixel indexes. Memory comes zeroed from calloc, which hands
// out large blocks as fresh pages without writing them, and growing the vector does
// not write the new elements again: a big frame costs memory only where its pixels
// are actually written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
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

// A frame's pixels, shared by copies of a frame until one of them writes. The studio
// keeps a second copy of the whole document for display and saving; sharing makes
// that copy cost neither the time nor the memory of every frame again.
class TSharedPixels {
public:
  bool empty() const { return !buffer_ || buffer_->empty(); }
  size_t size() const { return buffer_ ? buffer_->size() : 0; }
  // Reading never copies.
  const uint8_t* data() const { return buffer_ ? buffer_->data() : nullptr; }
  uint8_t operator[](size_t i) const { return (*buffer_)[i]; }
  // Writing goes to a buffer of this frame's own: one still shared is copied first.
  uint8_t* MutableData() {
    if (!buffer_) return nullptr;
    if (buffer_.use_count() > 1) buffer_ = std::make_shared<TPixelBuffer>(*buffer_);
    return buffer_->data();
  }
  // A fresh buffer of zeros.
  void Allocate(size_t size) {
    auto fresh = std::make_shared<TPixelBuffer>();
    fresh->resize(size);
    buffer_ = std::move(fresh);
  }
  void Release() { buffer_.reset(); }
  void ShareWith(const TSharedPixels& other) { buffer_ = other.buffer_; }
  bool SharesWith(const TSharedPixels& other) const { return buffer_ && buffer_ == other.buffer_; }

private:
  std::shared_ptr<TPixelBuffer> buffer_;
};
