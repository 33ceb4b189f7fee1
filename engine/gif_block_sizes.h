// Where the bytes of a GIF file go: every block of the file in order, read from the
// bytes themselves (not from a document), so the sizes add up to the file's size
// exactly, damaged and trailing bytes included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TGifBlockKind {
  Header,             // "GIF87a" / "GIF89a"
  ScreenDescriptor,   // logical screen: size, flags, background, aspect
  GlobalColorMap,
  GraphicControl,
  PlainText,
  Comment,
  Loop,               // the looping application block
  Application,        // any other application block
  UnknownExtension,   // an extension label GIF89a does not define
  ImageDescriptor,
  LocalColorMap,
  ImageData,          // LZW code size, data sub-blocks, terminator
  Trailer,
  AfterTrailer,       // bytes after the trailer
  Damaged             // from where the file stops making sense to its end
};

struct TGifBlockSize {
  TGifBlockKind Kind;
  int Frame;          // the image the block belongs to (its extensions come before it); -1: the file's own
  size_t Offset;
  size_t Bytes;
};

// Never throws on any input; the Bytes of the result add up to `size`.
std::vector<TGifBlockSize> GifBlockSizes(const uint8_t* data, size_t size);

// "header", "screen_descriptor", "global_color_map", ... as the command line reports them.
const char* GifBlockKindName(TGifBlockKind kind);
