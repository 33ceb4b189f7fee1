// Storage for a frame's pixel indexes.
//
// Memory comes zeroed from calloc, which hands out large blocks as fresh pages
// without writing them: a big frame costs memory only where its pixels are written.
//
// Copies of a document share their frames' pixels until one of them writes: the
// studio keeps a display copy of the whole animation beside the document, and a long
// animation would otherwise be held, and copied, twice. Reading goes through the
// const accessors; the non-const ones make the pixels this buffer's own first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

class TPixelBuffer {
public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  const uint8_t* data() const { return store_.get(); }
  uint8_t* data() {
    Unshare();
    return store_.get();
  }
  uint8_t operator[](size_t i) const { return store_[i]; }

  // New pixels, all zero.
  void Allocate(size_t size) { Adopt(static_cast<uint8_t*>(std::calloc(size, 1)), size); }
  void Release() {
    store_.reset();
    size_ = 0;
  }
  // The same pixels as other, until either writes.
  void ShareFrom(const TPixelBuffer& other) {
    store_ = other.store_;
    size_ = other.size_;
  }

private:
  struct TFree {
    void operator()(uint8_t* p) const noexcept { std::free(p); }
  };

  void Adopt(uint8_t* p, size_t size) {
    if (!p && size > 0) throw std::bad_alloc();
    std::shared_ptr<uint8_t[]> store(p, TFree());  // frees p should this throw
    store_ = std::move(store);
    size_ = size;
  }
  void Unshare() {
    if (!store_) return;
    if (store_.use_count() == 1) {
      // The last other owner may have let go on another thread just now: what it read
      // happens before what is written here.
      std::atomic_thread_fence(std::memory_order_acquire);
      return;
    }
    const std::shared_ptr<uint8_t[]> shared = store_;
    Adopt(static_cast<uint8_t*>(std::malloc(size_)), size_);
    std::memcpy(store_.get(), shared.get(), size_);
  }

  std::shared_ptr<uint8_t[]> store_;
  size_t size_ = 0;
};
