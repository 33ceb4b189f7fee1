// Storage for a frame's pixel indexes. Memory comes zeroed (pixel_memory.h), as fresh
// pages that are not written until a pixel is: a big frame costs memory only where its
// pixels are actually written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "pixel_memory.h"

// A frame's pixels, shared by copies of a frame until one of them writes. The studio
// keeps a second copy of the whole document for display and saving; sharing makes
// that copy cost neither the time nor the memory of every frame again.
class TSharedPixels {
public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // Reading never copies.
  const uint8_t* data() const { return memory_.get(); }
  uint8_t operator[](size_t i) const { return memory_[i]; }
  // Writing goes to a buffer of this frame's own: one still shared is copied first.
  uint8_t* MutableData() {
    if (!memory_) return nullptr;
    if (memory_.use_count() > 1) {
      TPixelMemory own = AllocatePixelMemory(size_);
      std::memcpy(own.get(), memory_.get(), size_);
      memory_ = std::move(own);
    }
    return memory_.get();
  }
  // A fresh buffer of zeros: `planned` when it is given, else one of its own.
  void Allocate(size_t size, TPixelMemory planned = nullptr) {
    memory_ = planned ? std::move(planned) : AllocatePixelMemory(size);
    size_ = size;
  }
  void Release() {
    memory_.reset();
    size_ = 0;
  }
  void ShareWith(const TSharedPixels& other) {
    memory_ = other.memory_;
    size_ = other.size_;
  }
  bool SharesWith(const TSharedPixels& other) const { return memory_ && memory_ == other.memory_; }

private:
  TPixelMemory memory_;
  size_t size_ = 0;
};
