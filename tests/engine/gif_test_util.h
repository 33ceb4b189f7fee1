// Small helpers for engine tests: building documents and byte streams by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gif_document.h"

using Bytes = std::vector<uint8_t>;

// Collects a document's warnings.
struct WarningLog {
  std::vector<std::string> messages;
  void Attach(TGifDocument& document) {
    document.OnWarningMessage = [this](TPersistent*, WarningSeverity, const std::string& m) {
      messages.push_back(m);
    };
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& m : messages) n += m == text;
    return n;
  }
};

inline Bytes SaveBytes(TGifDocument& document) {
  TMemoryStream stream;
  document.SaveToStream(stream);
  return stream.Bytes();
}

inline void LoadBytes(TGifDocument& document, const Bytes& bytes) {
  TMemoryStream stream(bytes);
  document.LoadFromStream(stream);
}

// Adds a frame of the given size and pixels (row-major) with an optional local map.
inline TGifFrame* AddFrame(TGifDocument& document, int left, int top, int width, int height,
                           const std::vector<uint8_t>& pixels, int localColors = 0) {
  auto frame = document.NewFrame();
  TGifFrame* f = frame.get();
  for (int i = 0; i < localColors; ++i)
    f->OwnColorMap().AppendColor(RGBToColor(uint8_t(i * 37), uint8_t(i * 91), uint8_t(i * 13)));
  f->SetFrameBounds(left, top, width, height);
  if (!pixels.empty()) std::copy(pixels.begin(), pixels.end(), f->PixelData());
  document.AppendFrame(std::move(frame));
  return f;
}

inline void SetGlobalColors(TGifDocument& document, int count) {
  for (int i = 0; i < count; ++i)
    document.ScreenColorMap().AppendColor(RGBToColor(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)));
}

// Packs LZW codes of given widths, least significant bit first, and cuts them into
// data sub-blocks of at most blockSize bytes, ending with the zero block.
inline Bytes PackCodes(std::initializer_list<std::pair<int, int>> codesAndWidths, size_t blockSize = 255) {
  Bytes packed;
  uint32_t bucket = 0;
  int bits = 0;
  for (auto [code, width] : codesAndWidths) {
    bucket |= uint32_t(code) << bits;
    bits += width;
    while (bits >= 8) {
      packed.push_back(uint8_t(bucket));
      bucket >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) packed.push_back(uint8_t(bucket));
  Bytes blocks;
  for (size_t at = 0; at < packed.size(); at += blockSize) {
    size_t n = std::min(blockSize, packed.size() - at);
    blocks.push_back(uint8_t(n));
    blocks.insert(blocks.end(), packed.begin() + long(at), packed.begin() + long(at + n));
  }
  blocks.push_back(0);
  return blocks;
}

// A GIF89a header with a logical screen and a global table of 2^bits entries.
inline Bytes ScreenBytes(int width, int height, int tableBits = 1) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
             uint8_t(height >> 8), uint8_t(0x80 | (tableBits - 1)), 0, 0};
  for (int i = 0; i < (1 << tableBits); ++i) {
    b.push_back(uint8_t(i * 50));
    b.push_back(uint8_t(i * 20));
    b.push_back(uint8_t(255 - i));
  }
  return b;
}

inline Bytes DescriptorBytes(int left, int top, int width, int height, uint8_t packed = 0) {
  return {0x2C, uint8_t(left), uint8_t(left >> 8), uint8_t(top), uint8_t(top >> 8),
          uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), packed};
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
