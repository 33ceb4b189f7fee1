#include "sgi_reader.h"

#include <algorithm>
#include <string>
#include <utility>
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

namespace {
// How many samples the run-length rows can make at most from the bytes they cover: a
// count and one sample repeat 127 times. Rows that share their bytes count them once,
// so a table pointing every row at the same few bytes cannot claim a huge picture.
uint64_t MostSamplesFrom(std::vector<std::pair<uint64_t, uint64_t>> ranges, int size) {
  std::sort(ranges.begin(), ranges.end());
  uint64_t covered = 0, end = 0;
  for (const auto& [begin, stop] : ranges) {
    if (stop <= end) continue;
    covered += stop - std::max(begin, end);
    end = stop;
  }
  return covered / (2 * uint64_t(size)) * 127 + 127;
}
}  // namespace

TBitmap ReadSgi(std::span<const uint8_t> data, const TPictureLimits& limits) {
  const TSgiHeader h = ReadSgiHeader(data);
  CheckSgiHeader(h, limits);
  const size_t w = h.Width, height = size_t(HeightOf(h));
  const int channels = ChannelsOf(h), size = h.BytesPerChannel;
  const size_t rows = height * size_t(channels);

  TByteReader in(data);
  in.Seek(SgiHeaderSize);
  // Before allocating: verbatim planes must all be there; run-length rows need their
  // tables, and the bytes they cover must be able to make every sample.
  std::span<const uint8_t> block, starts, lengths;
  auto word = [](std::span<const uint8_t> table, size_t i) {
    return uint32_t(table[4 * i]) << 24 | uint32_t(table[4 * i + 1]) << 16 | uint32_t(table[4 * i + 2]) << 8 |
           table[4 * i + 3];
  };
  if (h.Storage == 0) {
    block = in.Take(uint64_t(rows) * w * size_t(size));
  } else {
    starts = in.Take(uint64_t(rows) * 4);
    lengths = in.Take(uint64_t(rows) * 4);
    const size_t shortest = (w + 126) / 127 * 2 * size_t(size);
    std::vector<std::pair<uint64_t, uint64_t>> ranges(rows);
    for (size_t r = 0; r < rows; ++r) {
      const uint64_t begin = word(starts, r), end = begin + word(lengths, r);
      if (end > data.size()) throw EPictureError(PictureText::Damaged, "SGI row outside the file");
      if (word(lengths, r) < shortest) throw EPictureError(PictureText::Damaged, "SGI row data too short");
      ranges[r] = {begin, end};
    }
    if (uint64_t(rows) * w > MostSamplesFrom(std::move(ranges), size))
      throw EPictureError(PictureText::Damaged, "SGI rows share more data than they can hold");
  }

  const bool gray = channels <= 2, alpha = channels == 2 || channels == 4;
  TBitmap bitmap(int(w), int(height), gray ? 8 : 24);
  if (gray) {
    TPalette ramp(256);
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    bitmap.SetPalette(std::move(ramp));
  }
  std::vector<uint8_t> alphaPlane(alpha ? w * height : 0);
  // One row of one channel at a time, straight into the picture: 16-bit samples keep
  // their high byte, as 8-bit writers scale up.
  std::vector<uint16_t> row(w);
  for (int c = 0; c < channels; ++c) {
    for (size_t stored = 0; stored < height; ++stored) {
      const size_t r = size_t(c) * height + stored;
      if (h.Storage == 0) {
        const uint8_t* p = block.data() + r * w * size_t(size);
        for (size_t x = 0; x < w; ++x) row[x] = size == 1 ? p[x] : uint16_t(p[2 * x] << 8 | p[2 * x + 1]);
      } else {
        UnpackRow(data.subspan(word(starts, r), word(lengths, r)), size, row.data(), w);
      }
      const size_t y = height - 1 - stored;  // stored bottom first
      auto value = [&](size_t x) { return uint8_t(size == 1 ? row[x] : row[x] >> 8); };
      if (alpha && c == channels - 1) {
        for (size_t x = 0; x < w; ++x) alphaPlane[y * w + x] = value(x);
      } else if (gray) {
        uint8_t* out = bitmap.ScanLine(int(y));
        for (size_t x = 0; x < w; ++x) out[x] = value(x);
      } else if (c < 3) {
        uint8_t* out = bitmap.ScanLine(int(y));
        for (size_t x = 0; x < w; ++x) out[3 * x + size_t(c)] = value(x);
      }
    }
  }
  if (alpha) ApplyAlphaPlane(bitmap, alphaPlane);
  return bitmap;
}
