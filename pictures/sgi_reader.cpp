#include "sgi_reader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "picture_errors.h"
#include "picture_alpha.h"
#include "picture_support.h"

namespace {
int ChannelsOf(const TSgiHeader& h) { return h.Dimension < 3 ? 1 : h.Channels; }
int HeightOf(const TSgiHeader& h) { return h.Dimension == 1 ? 1 : h.Height; }

// One run-length row of `width` samples of `size` bytes: a count (of the sample
// size) whose low 7 bits say how many, with the high bit a literal stretch follows,
// without it one sample repeats; a count of 0 ends the row early.
void UnpackRow(std::span<const uint8_t> in, int size, uint16_t* out, size_t width) {
  TByteReader r(in);
  auto next = [&] { return size == 1 ? uint16_t(r.U8()) : r.U16BE(); };
  size_t o = 0;
  // Some writers end a full row without the count of 0.
  while (o < width) {
    const uint16_t count = next();
    const size_t n = count & 0x7F;
    if (n == 0) break;
    if (n > width - o) throw EPictureError(PictureText::Damaged, "SGI row runs past the picture");
    if (count & 0x80) {
      for (size_t i = 0; i < n; ++i) out[o++] = next();
    } else {
      const uint16_t v = next();
      std::fill_n(out + o, n, v);
      o += n;
    }
  }
  if (o != width) throw EPictureError(PictureText::Damaged, "SGI row too short");
}
}  // namespace

TSgiHeader ReadSgiHeader(std::span<const uint8_t> data) {
  TByteReader in(data);
  in.Take(SgiHeaderSize);  // the whole header must be there
  in.Seek(0);
  TSgiHeader h;
  h.Magic = in.U16BE();
  h.Storage = in.U8();
  h.BytesPerChannel = in.U8();
  h.Dimension = in.U16BE();
  h.Width = in.U16BE();
  h.Height = in.U16BE();
  h.Channels = in.U16BE();
  in.Skip(12 + 80);  // minimum, maximum, a dummy word, the name
  h.ColorMap = in.U32BE();
  return h;
}

void CheckSgiHeader(const TSgiHeader& h, const TPictureLimits& limits) {
  if (h.Magic != SgiMagic) throw EPictureError(PictureText::Damaged, "not an SGI file");
  if (h.Storage > 1) throw EPictureError(PictureText::UnsupportedVariant, "SGI storage " + std::to_string(h.Storage));
  if (h.BytesPerChannel != 1 && h.BytesPerChannel != 2)
    throw EPictureError(PictureText::UnsupportedVariant, "SGI bytes per channel " + std::to_string(h.BytesPerChannel));
  if (h.Dimension < 1 || h.Dimension > 3)
    throw EPictureError(PictureText::Damaged, "SGI dimension " + std::to_string(h.Dimension));
  if (ChannelsOf(h) < 1 || ChannelsOf(h) > 4)
    throw EPictureError(PictureText::UnsupportedVariant, "SGI channel count " + std::to_string(h.Channels));
  if (h.ColorMap != 0) throw EPictureError(PictureText::UnsupportedVariant, "SGI colour map " + std::to_string(h.ColorMap));
  CheckPictureSize(h.Width, HeightOf(h), limits);
}

TBitmap ReadSgi(std::span<const uint8_t> data, const TPictureLimits& limits) {
  const TSgiHeader h = ReadSgiHeader(data);
  CheckSgiHeader(h, limits);
  const size_t w = h.Width, height = size_t(HeightOf(h));
  const int channels = ChannelsOf(h), size = h.BytesPerChannel;
  const size_t rows = height * size_t(channels);

  TByteReader in(data);
  in.Seek(SgiHeaderSize);
  // Before allocating: verbatim planes must all be there; run-length rows need their
  // tables, and a row's data gives 127 samples per count and sample at most.
  std::vector<uint16_t> samples;
  if (h.Storage == 0) {
    auto block = in.Take(uint64_t(rows) * w * size_t(size));
    samples.resize(rows * w);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = size == 1 ? block[i] : uint16_t(block[2 * i] << 8 | block[2 * i + 1]);
  } else {
    auto starts = in.Take(uint64_t(rows) * 4), lengths = in.Take(uint64_t(rows) * 4);
    auto word = [](std::span<const uint8_t> table, size_t i) {
      return uint32_t(table[4 * i]) << 24 | uint32_t(table[4 * i + 1]) << 16 | uint32_t(table[4 * i + 2]) << 8 |
             table[4 * i + 3];
    };
    const size_t shortest = (w + 126) / 127 * 2 * size_t(size);
    for (size_t r = 0; r < rows; ++r) {
      if (uint64_t(word(starts, r)) + word(lengths, r) > data.size())
        throw EPictureError(PictureText::Damaged, "SGI row outside the file");
      if (word(lengths, r) < shortest) throw EPictureError(PictureText::Damaged, "SGI row data too short");
    }
    samples.resize(rows * w);
    for (size_t r = 0; r < rows; ++r)
      UnpackRow(data.subspan(word(starts, r), word(lengths, r)), size, samples.data() + r * w, w);
  }
  // Channel c's row y counted from the top (stored bottom first).
  auto sample = [&](int c, size_t x, size_t y) {
    const uint16_t v = samples[(size_t(c) * height + (height - 1 - y)) * w + x];
    return uint8_t(size == 1 ? v : v >> 8);  // the high byte, as 8-bit writers scale up
  };

  const bool gray = channels <= 2;
  TBitmap bitmap(int(w), int(height), gray ? 8 : 24);
  if (gray) {
    TPalette ramp(256);
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    bitmap.SetPalette(std::move(ramp));
  }
  for (size_t y = 0; y < height; ++y) {
    uint8_t* out = bitmap.ScanLine(int(y));
    for (size_t x = 0; x < w; ++x) {
      if (gray) {
        out[x] = sample(0, x, y);
      } else {
        for (int c = 0; c < 3; ++c) out[3 * x + size_t(c)] = sample(c, x, y);
      }
    }
  }
  if (channels == 2 || channels == 4) {
    std::vector<uint8_t> alpha(w * height);
    for (size_t y = 0; y < height; ++y)
      for (size_t x = 0; x < w; ++x) alpha[y * w + x] = sample(channels - 1, x, y);
    ApplyAlphaPlane(bitmap, alpha);
  }
  return bitmap;
}
