/*
 * Decodes the merged composite image of a PSD file into a TBitmap. ReadPsd reads and validates the
 * 26-byte header, then ReadSections walks the colour-mode data, image-resource and layer sections,
 * keeping the palette bytes, palette count, transparent index and whether the composite has alpha.
 * ReadPlanes then reads the channel planes that follow, stored raw or PackBits-compressed, and the
 * planes become a 1-bit, palette, 8-bit gray or 24-bit bitmap by colour mode, with an extra plane
 * passed to ApplyAlphaPlane. All reads go through TByteReader, so truncated data raises
 * EPictureError.
 */
#include "psd_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "picture_errors.h"
#include "picture_alpha.h"
#include "picture_support.h"

namespace {
// Upper bound on the header's channel count, which also bounds the row-count table ReadPlanes
// takes.
constexpr int MaxPsdChannels = 56;

// Lab and multichannel would also get 1 here, but CheckPsdHeader rejects them first.
int ColorChannels(uint16_t mode) {
  switch (mode) {
    case PsdRGB: return 3;
    case PsdCMYK: return 4;
    default: return 1;
  }
}

// What the sections before the pixels tell about the composite.
struct PsdSections {
  std::span<const uint8_t> colorData;
  int paletteCount = 256;      // image resource 0x0416
  int transparentIndex = -1;   // image resource 0x0417
  bool mergedAlpha = false;    // negative layer count: the first extra channel is the composite's alpha
};

// Walks the resource blocks: a 4-byte signature, a 2-byte id, a Pascal name, a 4-byte size and the
// body. The loop stops at the first other signature or when fewer than 12 bytes remain, the least
// a block occupies; a size running past the end throws.
void ReadImageResources(std::span<const uint8_t> block, PsdSections& sections) {
  TByteReader in(block);
  while (in.Remaining() >= 12) {
    auto signature = in.Take(4);
    if (std::memcmp(signature.data(), "8BIM", 4) != 0) break;
    uint16_t id = in.U16BE();
    uint8_t nameLength = in.U8();
    // For example, a name length of 0 skips 1 pad byte and a length of 3 skips 3, so each name
    // field ends on an even offset.
    in.Skip(nameLength + ((nameLength + 1) & 1));  // Pascal name padded to even
    uint32_t size = in.U32BE();
    auto body = in.Take(size);
    // An odd body has one pad byte; min lets a final odd block end without it.
    if (size & 1) in.Skip(std::min<size_t>(1, in.Remaining()));
    if (id == 0x0416 && size >= 2) sections.paletteCount = (body[0] << 8) | body[1];
    if (id == 0x0417 && size >= 2) sections.transparentIndex = (body[0] << 8) | body[1];
  }
}

PsdSections ReadSections(TByteReader& in) {
  PsdSections sections;
  // Each of the three sections is prefixed by its 32-bit length, and Take throws if that runs past
  // the data.
  sections.colorData = in.Take(in.U32BE());
  TByteReader resources(in.Take(in.U32BE()));
  ReadImageResources(resources.Take(resources.Remaining()), sections);
  auto layers = in.Take(in.U32BE());
  if (layers.size() >= 6) {
    TByteReader layerInfo(layers);
    // The layer block begins with its own length and then a signed 16-bit layer count; with a zero
    // length there is no count, and mergedAlpha stays false.
    if (layerInfo.U32BE() > 0) sections.mergedAlpha = int16_t(layerInfo.U16BE()) < 0;
  }
  return sections;
}

// PackBits: n < 128 copies n + 1 bytes, n > 128 repeats the next byte 257 - n times.
void UnpackBits(std::span<const uint8_t> in, uint8_t* out, size_t outSize) {
  size_t i = 0, o = 0;
  while (o < outSize) {
    // Running out of input before the row is full is damage; input left over after the row is
    // filled is ignored.
    if (i >= in.size()) throw EPictureError(PictureText::Damaged, "PSD row data too short");
    int n = int8_t(in[i++]);
    if (n >= 0) {
      size_t count = size_t(n) + 1;
      // Both the source and the destination are checked before copying a literal run.
      if (count > in.size() - i || count > outSize - o)
        throw EPictureError(PictureText::Damaged, "PSD row data overruns");
      std::memcpy(out + o, in.data() + i, count);
      i += count;
      o += count;
    } else if (n != -128) {
      size_t count = size_t(1 - n);
      if (i >= in.size() || count > outSize - o) throw EPictureError(PictureText::Damaged, "PSD row data overruns");
      std::memset(out + o, in[i++], count);
      o += count;
    }
  }
}

// The first `wanted` channel planes, each height rows of rowBytes.
std::vector<std::vector<uint8_t>> ReadPlanes(TByteReader& in, const TPsdHeader& h, int wanted, size_t rowBytes) {
  // One compression word covers every plane of the composite.
  const uint16_t compression = in.U16BE();
  const size_t rows = h.Height;
  std::vector<std::vector<uint8_t>> planes;
  // Raw planes lie back to back, rowBytes * rows bytes each.
  if (compression == 0) {
    for (int c = 0; c < wanted; ++c) {
      auto plane = in.Take(uint64_t(rowBytes) * rows);
      planes.emplace_back(plane.begin(), plane.end());
    }
  } else if (compression == 1) {
    // The table holds a 2-byte big-endian length for every row of every channel in the file, not
    // only the wanted ones, so it is taken whole.
    auto counts = in.Take(uint64_t(h.Channels) * rows * 2);
    auto rowLength = [&](size_t row) { return size_t((counts[2 * row] << 8) | counts[2 * row + 1]); };
    // Before allocating: the rows we decode must be present, and long enough for
    // PackBits, which at best turns 2 bytes into 128.
    const size_t shortest = (rowBytes + 127) / 128 * 2;
    uint64_t total = 0;
    // For example, with rowBytes 300 the shortest row is (300 + 127) / 128 * 2 = 6 bytes.
    for (size_t r = 0; r < size_t(wanted) * rows; ++r) {
      if (rowLength(r) < shortest) throw EPictureError(PictureText::Damaged, "PSD row data too short");
      total += rowLength(r);
    }
    // Only the wanted rows are summed; checking them before any plane is allocated stops a short
    // file from claiming a huge picture.
    if (total > in.Remaining()) throw EPictureError(PictureText::Damaged, "unexpected end of data");
    size_t row = 0;
    for (int c = 0; c < wanted; ++c) {
      std::vector<uint8_t> plane(rowBytes * rows);
      // The row counter carries on across channels, matching the channel-by-channel order of the
      // table; planes after the wanted ones stay unread.
      for (size_t y = 0; y < rows; ++y, ++row) UnpackBits(in.Take(rowLength(row)), plane.data() + y * rowBytes, rowBytes);
      planes.push_back(std::move(plane));
    }
  } else {
    // Any compression value other than 0 or 1 is refused.
    throw EPictureError(PictureText::UnsupportedVariant, "PSD compression " + std::to_string(compression));
  }
  return planes;
}
}  // namespace

// Only reads the fields; a span shorter than the header throws, and validation is left to
// CheckPsdHeader.
TPsdHeader ReadPsdHeader(std::span<const uint8_t> data) {
  TByteReader in(data);
  TPsdHeader h;
  std::memcpy(h.Signature, in.Take(4).data(), 4);
  h.Version = in.U16BE();
  in.Skip(6);
  h.Channels = in.U16BE();
  h.Height = in.U32BE();
  h.Width = in.U32BE();
  h.Depth = in.U16BE();
  h.ColorMode = in.U16BE();
  return h;
}

void CheckPsdHeader(const TPsdHeader& h, const TPictureLimits& limits) {
  if (std::memcmp(h.Signature, "8BPS", 4) != 0) throw EPictureError(PictureText::Damaged, "not a Photoshop file");
  if (h.Version != 1) throw EPictureError(PictureText::UnsupportedVariant, "PSD version " + std::to_string(h.Version));
  if (h.Channels < 1 || h.Channels > MaxPsdChannels)
    throw EPictureError(PictureText::Damaged, "PSD channel count " + std::to_string(h.Channels));
  bool depthOk = false;
  switch (h.ColorMode) {
    case PsdBitmap: depthOk = h.Depth == 1; break;
    case PsdIndexed: depthOk = h.Depth == 8; break;
    case PsdGrayscale:
    case PsdDuotone:
    case PsdRGB:
    case PsdCMYK: depthOk = h.Depth == 8 || h.Depth == 16; break;
    default:
      // Any colour mode not listed, Lab and multichannel among them, is refused here.
      throw EPictureError(PictureText::UnsupportedVariant, "PSD colour mode " + std::to_string(h.ColorMode));
  }
  if (!depthOk)
    throw EPictureError(PictureText::UnsupportedVariant, "PSD depth " + std::to_string(h.Depth) + " in colour mode " +
                                                             std::to_string(h.ColorMode));
  // For example, a CMYK file with 3 channels is refused as damaged.
  if (h.Channels < ColorChannels(h.ColorMode))
    throw EPictureError(PictureText::Damaged, "PSD has too few channels for its colour mode");
  CheckPictureSize(h.Width, h.Height, limits);
}

TBitmap ReadPsd(std::span<const uint8_t> data, const TPictureLimits& limits) {
  const TPsdHeader h = ReadPsdHeader(data);
  CheckPsdHeader(h, limits);
  // A fresh reader over the whole file resumes right after the header.
  TByteReader in(data);
  in.Seek(PsdHeaderSize);
  const PsdSections sections = ReadSections(in);

  const int w = int(h.Width), height = int(h.Height);
  const int colorChannels = ColorChannels(h.ColorMode);
  // Bitmap and indexed pictures have no merged transparency (an extra channel of a
  // 1-bit picture would have 1-bit samples, too).
  const bool alpha = sections.mergedAlpha && h.Channels > colorChannels && h.ColorMode != PsdIndexed &&
                     h.ColorMode != PsdBitmap;
  // Used as the length of one stored row in every plane.
  const size_t rowBytes = PackedRowBytes(w, h.Depth);
  auto planes = ReadPlanes(in, h, colorChannels + (alpha ? 1 : 0), rowBytes);
  // High byte of a 16-bit sample, or the byte itself.
  const int step = h.Depth == 16 ? 2 : 1;
  // With 16-bit samples, x is scaled by 2 to land on the first byte of each big-endian sample.
  auto sample = [&](int channel, int x, int y) { return planes[size_t(channel)][size_t(y) * rowBytes + size_t(x) * step]; };

  TBitmap bitmap;
  switch (h.ColorMode) {
    case PsdBitmap: {
      // Set bits are black.
      bitmap = TBitmap(w, height, 1);
      // Index 0 is white and 1 is black, so the plane's bits are copied unchanged.
      bitmap.SetPalette({TRGB{255, 255, 255}, TRGB{0, 0, 0}});
      for (int y = 0; y < height; ++y) std::copy_n(planes[0].data() + size_t(y) * rowBytes, rowBytes, bitmap.ScanLine(y));
      break;
    }
    case PsdIndexed: {
      // The colour data holds 256 reds, then 256 greens, then 256 blues, as the loop below reads
      // them.
      if (sections.colorData.size() < 768) throw EPictureError(PictureText::Damaged, "PSD palette missing");
      const int count = std::clamp(sections.paletteCount, 1, 256);
      int highest = 0;
      for (uint8_t v : planes[0]) highest = std::max<int>(highest, v);
      // The highest index actually used also sets the depth; for example, 16 colours with a pixel
      // of 20 gives IndexedDepthFor(21), which is 8.
      bitmap = TBitmap(w, height, IndexedDepthFor(std::max(count, highest + 1)));
      TPalette palette(static_cast<size_t>(count));
      const uint8_t* c = sections.colorData.data();
      for (int i = 0; i < count; ++i) palette[size_t(i)] = TRGB{c[i], c[256 + i], c[512 + i]};
      bitmap.SetPalette(std::move(palette));
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < w; ++x) bitmap.SetIndexAt(x, y, sample(0, x, y));
      if (sections.transparentIndex >= 0) {
        std::vector<uint8_t> mask(size_t(w) * size_t(height));
        // Each mask byte is 1 where the pixel's index equals the transparent index.
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = planes[0][i] == sections.transparentIndex;
        SetMaskIfAny(bitmap, std::move(mask));
      }
      // Returns here because indexed pictures never take the alpha plane.
      return bitmap;
    }
    case PsdGrayscale:
    case PsdDuotone: {
      // Duotone keeps its ink curves in the colour data; its gray channel is the
      // best we can show without them.
      bitmap = TBitmap(w, height, 8);
      TPalette ramp(256);
      for (int i = 0; i < 256; ++i) ramp[size_t(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
      bitmap.SetPalette(std::move(ramp));
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < w; ++x) bitmap.SetIndexAt(x, y, sample(0, x, y));
      break;
    }
    case PsdRGB:
    case PsdCMYK: {
      bitmap = TBitmap(w, height, 24);
      const bool cmyk = h.ColorMode == PsdCMYK;
      for (int y = 0; y < height; ++y) {
        uint8_t* out = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
          if (cmyk) {
            // Stored inverted: 255 is no ink.
            int k = sample(3, x, y);
            for (int c = 0; c < 3; ++c) out[3 * x + c] = uint8_t(sample(c, x, y) * k / 255);
          } else {
            for (int c = 0; c < 3; ++c) out[3 * x + c] = sample(c, x, y);
          }
        }
      }
      break;
    }
  }
  if (alpha) {
    std::vector<uint8_t> plane(size_t(w) * size_t(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < w; ++x) plane[size_t(y) * w + x] = sample(colorChannels, x, y);
    ApplyAlphaPlane(bitmap, plane);
  }
  return bitmap;
}
