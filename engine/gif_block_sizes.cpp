/*
 * Splits a GIF file's bytes into a flat list of its blocks, each with its kind, offset, length and
 * the frame it belongs to, without decoding any pixels. Walk takes the header, the screen
 * descriptor and the global map, then follows introducer bytes through extensions and images until
 * the trailer. Every block is recorded through Take, which advances the shared offset `at_` and
 * tags the block with `images_`, the count of images finished so far. Finish turns any bytes left
 * over into one damaged block and clears the frame of blocks that no image follows.
 */
#include "gif_block_sizes.h"

#include <cstring>

namespace {

class TBlockWalker {
public:
  TBlockWalker(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  std::vector<TGifBlockSize> Walk() {
    // A file too short for the header, screen descriptor or global map stops here, and Finish
    // marks all of its remaining bytes as damaged.
    if (!Take(TGifBlockKind::Header, 6, -1) || !ScreenAndGlobalMap()) return Finish();
    while (at_ < size_) {
      const uint8_t introducer = data_[at_];
      if (introducer == 0x3B) {
        Take(TGifBlockKind::Trailer, 1);
        if (at_ < size_) Take(TGifBlockKind::AfterTrailer, size_ - at_, -1);
        break;
      }
      if (introducer == 0x21) {
        if (!Extension()) break;
      } else if (introducer == 0x2C) {
        if (!Image()) break;
      } else {
        // Any other introducer byte ends the walk, and Finish gives everything from here on to a
        // single damaged block.
        break;
      }
    }
    return Finish();
  }

private:
  // Sub-blocks from `from`: the offset after their terminator, or 0 when the file ends first.
  size_t SubBlocksEnd(size_t from) const {
    while (from < size_) {
      const size_t length = data_[from];
      if (length == 0) return from + 1;
      from += 1 + length;
    }
    return 0;
  }

  // A frame of -2 means the image this block precedes or belongs to, which is `images_`. A block
  // that would run past the end is refused and nothing is recorded; since `at_` never passes
  // `size_`, the subtraction cannot wrap.
  bool Take(TGifBlockKind kind, size_t bytes, int frame = -2) {
    if (bytes > size_ - at_) return false;
    blocks_.push_back({kind, frame == -2 ? images_ : frame, at_, bytes});
    at_ += bytes;
    return true;
  }

  // With the map bit set, the low three bits give the table size: flags 0x87 gives 3 << 8 = 768
  // bytes, that is 256 colours.
  static size_t ColorMapBytes(uint8_t flags) { return (flags & 0x80) ? size_t(3) << ((flags & 7) + 1) : 0; }

  bool ScreenAndGlobalMap() {
    if (size_ - at_ < 7) return false;
    // The packed byte is read before Take moves `at_` past the descriptor.
    const size_t mapBytes = ColorMapBytes(data_[at_ + 4]);
    Take(TGifBlockKind::ScreenDescriptor, 7, -1);
    return mapBytes == 0 || Take(TGifBlockKind::GlobalColorMap, mapBytes, -1);
  }

  bool Extension() {
    if (size_ - at_ < 2) return false;
    const uint8_t label = data_[at_ + 1];
    const size_t end = SubBlocksEnd(at_ + 2);
    if (end == 0) return false;
    TGifBlockKind kind = TGifBlockKind::UnknownExtension;
    switch (label) {
      case 0xF9: kind = TGifBlockKind::GraphicControl; break;
      case 0x01: kind = TGifBlockKind::PlainText; break;
      case 0xFE: kind = TGifBlockKind::Comment; break;
      case 0xFF: kind = IsLoop(at_ + 2) ? TGifBlockKind::Loop : TGifBlockKind::Application; break;
      default: break;
    }
    return Take(kind, end - at_);
  }

  bool IsLoop(size_t identifier) const {
    // Twelve bytes are needed: the length byte, which must be 11, then the 11 identifier bytes.
    if (size_ - identifier < 12 || data_[identifier] != 11) return false;
    const char* id = reinterpret_cast<const char*>(data_ + identifier + 1);
    return std::memcmp(id, "NETSCAPE2.0", 11) == 0 || std::memcmp(id, "ANIMEXTS1.0", 11) == 0;
  }

  bool Image() {
    if (size_ - at_ < 10) return false;
    // Byte 9 of the image descriptor is its packed field.
    const size_t mapBytes = ColorMapBytes(data_[at_ + 9]);
    Take(TGifBlockKind::ImageDescriptor, 10);
    if (mapBytes && !Take(TGifBlockKind::LocalColorMap, mapBytes)) return false;
    // The LZW code size byte, then the data's sub-blocks.
    if (at_ >= size_) return false;
    // The +1 skips the LZW code size byte.
    const size_t end = SubBlocksEnd(at_ + 1);
    if (end == 0) return false;
    Take(TGifBlockKind::ImageData, end - at_);
    // Only an image whose data ends inside the file is counted.
    ++images_;
    return true;
  }

  std::vector<TGifBlockSize> Finish() {
    if (at_ < size_) Take(TGifBlockKind::Damaged, size_ - at_, -1);
    // Extensions after the last image belong to no image; an image cut short keeps its blocks.
    int images = images_;
    for (const TGifBlockSize& block : blocks_)
      if (block.Kind == TGifBlockKind::ImageDescriptor && block.Frame == images_) images = images_ + 1;
    for (TGifBlockSize& block : blocks_)
      if (block.Frame >= images) block.Frame = -1;
    return std::move(blocks_);
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  int images_ = 0;
  std::vector<TGifBlockSize> blocks_;
};

}  // namespace

std::vector<TGifBlockSize> GifBlockSizes(const uint8_t* data, size_t size) {
  return TBlockWalker(data, size).Walk();
}

const char* GifBlockKindName(TGifBlockKind kind) {
  switch (kind) {
    case TGifBlockKind::Header: return "header";
    case TGifBlockKind::ScreenDescriptor: return "screen_descriptor";
    case TGifBlockKind::GlobalColorMap: return "global_color_map";
    case TGifBlockKind::GraphicControl: return "graphic_control";
    case TGifBlockKind::PlainText: return "plain_text";
    case TGifBlockKind::Comment: return "comment";
    case TGifBlockKind::Loop: return "loop";
    case TGifBlockKind::Application: return "application";
    case TGifBlockKind::UnknownExtension: return "unknown_extension";
    case TGifBlockKind::ImageDescriptor: return "image_descriptor";
    case TGifBlockKind::LocalColorMap: return "local_color_map";
    case TGifBlockKind::ImageData: return "image_data";
    case TGifBlockKind::Trailer: return "trailer";
    case TGifBlockKind::AfterTrailer: return "after_trailer";
    case TGifBlockKind::Damaged: return "damaged";
  }
  return "damaged";
}
