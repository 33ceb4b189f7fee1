/*
 * Decodes PC Paintbrush pictures in-process, without a library. The header is read and checked,
 * then the data's length is compared with what the header promises before any bitmap is allocated,
 * and the rows are decoded one at a time into a palette or 24-bit bitmap. TPcxRows keeps the run
 * state between rows and reuses a single row buffer, so Next must be called once per row, top to
 * bottom, and the reference it returns is overwritten by the following call. A fourth 8-bit plane
 * is gathered into a separate alpha plane and applied after the last row.
 */
#include "pcx_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "picture_alpha.h"
#include "picture_errors.h"
#include "picture_support.h"

namespace {
// CheckPcxHeader admits 8 bits only in 1, 3 or 4 planes, so this is true for three or four planes
// and false for single-plane 256-colour pictures.
bool TrueColor(const TPcxHeader& h) { return h.BitsPerPixel == 8 && h.Planes >= 3; }

// The decoded bytes of each row, all planes one after the other. A run may go on
// from one row into the next, as some writers let it.
class TPcxRows {
public:
  // One row holds BytesPerLine bytes for each plane: three planes of 640 bytes make a row of 1920
  // bytes. Any encoding other than 1 is read as stored bytes.
  TPcxRows(std::span<const uint8_t> data, const TPcxHeader& h)
      : in_(data), coded_(h.Encoding == 1), row_(size_t(h.BytesPerLine) * h.Planes) {}
  const std::vector<uint8_t>& Next() {
    for (size_t i = 0; i < row_.size(); ++i) {
      if (!coded_) {
        row_[i] = in_.U8();
        continue;
      }
      // A byte with both high bits set carries a count in its low six bits and is followed by the
      // value to repeat; any other byte is one data byte. For example, 0xC5 0x20 gives five bytes
      // of 0x20. A run not used up here carries over into the next call.
      if (count_ == 0) {
        const uint8_t b = in_.U8();
        if ((b & 0xC0) == 0xC0) {
          count_ = b & 0x3F;
          value_ = in_.U8();
        } else {
          count_ = 1;
          value_ = b;
        }
        // Decrementing i makes the loop fill the same position again from the next coded byte.
        if (count_ == 0) {  // a run of none: nothing to write
          --i;
          continue;
        }
      }
      row_[i] = value_;
      --count_;
    }
    return row_;
  }

private:
  TByteReader in_;
  bool coded_;
  std::vector<uint8_t> row_;
  size_t count_ = 0;
  uint8_t value_ = 0;
};
}  // namespace

TPcxHeader ReadPcxHeader(std::span<const uint8_t> data) {
  TByteReader in(data);
  in.Take(PcxHeaderSize);  // the whole header must be there
  // Back to the start, so the fields are read in order from offset 0.
  in.Seek(0);
  TPcxHeader h;
  h.Manufacturer = in.U8();
  h.Version = in.U8();
  h.Encoding = in.U8();
  h.BitsPerPixel = in.U8();
  h.Left = in.U16LE();
  h.Top = in.U16LE();
  h.Right = in.U16LE();
  h.Bottom = in.U16LE();
  in.Skip(4);  // resolution
  // Sixteen RGB triples, used for pictures of up to 16 colours.
  std::memcpy(h.Palette16, in.Take(48).data(), 48);
  // Offsets add up as 4 + 8 + 4 + 48 = 64, so skipping this byte puts the plane count at offset
  // 65.
  in.Skip(1);
  h.Planes = in.U8();
  h.BytesPerLine = in.U16LE();
  return h;
}

void CheckPcxHeader(const TPcxHeader& h, const TPictureLimits& limits) {
  if (h.Manufacturer != 10) throw EPictureError(PictureText::Damaged, "not a PCX file");
  if (h.Encoding > 1) throw EPictureError(PictureText::UnsupportedVariant, "PCX encoding " + std::to_string(h.Encoding));
  const int bits = h.BitsPerPixel, planes = h.Planes;
  // Below 8 bits, bits times planes may not exceed 4: 1 bit in 4 planes or 2 bits in 2 planes give
  // 16 colours, while 4 bits in 2 planes are refused.
  const bool supported = (bits == 8 && (planes == 1 || planes == 3 || planes == 4)) ||
                         ((bits == 1 || bits == 2 || bits == 4) && planes >= 1 && bits * planes <= 4);
  if (!supported)
    throw EPictureError(PictureText::UnsupportedVariant,
                        "PCX " + std::to_string(bits) + " bits in " + std::to_string(planes) + " planes");
  // Right below Left gives a width of zero or less, which CheckPictureSize rejects.
  CheckPictureSize(h.Width(), h.Height(), limits);
  // Each plane's row must hold Width times bits bits; 100 pixels of 1 bit need BytesPerLine of at
  // least 13. The 64-bit arithmetic cannot overflow.
  if (uint64_t(h.BytesPerLine) * 8 < uint64_t(h.Width()) * uint64_t(bits))
    throw EPictureError(PictureText::Damaged, "PCX rows shorter than the picture");
}

TBitmap ReadPcxPicture(std::span<const uint8_t> data, const TPictureLimits& limits) {
  const TPcxHeader h = ReadPcxHeader(data);
  CheckPcxHeader(h, limits);
  const int w = h.Width(), height = h.Height(), bits = h.BitsPerPixel, planes = h.Planes;
  // Before allocating: the data must be able to fill the picture. A run of a count
  // byte and a value gives 63 bytes at most.
  const std::span<const uint8_t> body = data.subspan(PcxHeaderSize);
  const uint64_t decoded = uint64_t(h.BytesPerLine) * uint64_t(planes) * uint64_t(height);
  // Rounded up to whole runs: 6300 decoded bytes need at least (6300 + 62) / 63 = 100 runs, which
  // is 200 bytes.
  const uint64_t needed = h.Encoding == 1 ? (decoded + 62) / 63 * 2 : decoded;
  if (needed > body.size()) throw EPictureError(PictureText::Damaged, "PCX picture data too short");

  TBitmap bitmap;
  std::vector<uint8_t> alpha;
  if (TrueColor(h)) {
    bitmap = TBitmap(w, height, 24);
    if (planes == 4) alpha.assign(size_t(w) * size_t(height), 255);
  } else {
    // Two to the power of bits times planes: 4 bits in 1 plane give 16 colours, 8 bits in 1 plane
    // give 256.
    const int colors = 1 << (bits * planes);
    TPalette palette(static_cast<size_t>(colors));
    // 256 colours follow the picture data, after a byte of 12.
    if (colors == 256 && (data.size() < PcxHeaderSize + 769 || data[data.size() - 769] != 12))
      throw EPictureError(PictureText::Damaged, "PCX palette missing");
    const uint8_t* entries = colors == 256 ? &data[data.size() - 768] : h.Palette16;
    for (int i = 0; i < colors; ++i)
      palette[size_t(i)] = TRGB{entries[3 * i], entries[3 * i + 1], entries[3 * i + 2]};
    if (colors == 2) palette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};  // 1 bit is black and white
    bitmap = TBitmap(w, height, IndexedDepthFor(colors));
    bitmap.SetPalette(std::move(palette));
  }

  TPcxRows rows(body, h);
  const size_t line = h.BytesPerLine;
  for (int y = 0; y < height; ++y) {
    const std::vector<uint8_t>& row = rows.Next();
    if (TrueColor(h)) {
      uint8_t* out = bitmap.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        // Plane c of pixel x sits at c * line + x in the row and goes to byte c of the output
        // pixel.
        for (size_t c = 0; c < 3; ++c) out[3 * size_t(x) + c] = row[c * line + size_t(x)];
        if (planes == 4) alpha[size_t(y) * size_t(w) + size_t(x)] = row[3 * line + size_t(x)];
      }
    } else {
      for (int x = 0; x < w; ++x) {
        int index = 0;
        for (int p = 0; p < planes; ++p) {
          // Pixels pack from the high bits of each byte down.
          const size_t bit = size_t(x) * size_t(bits);
          // For 2 bits and x = 5: bit is 10, so the byte is 1 and the shift is 8 - 2 - 2 = 4.
          // Plane p then supplies index bits p * bits and up.
          const int shift = 8 - bits - int(bit % 8);
          index |= ((row[size_t(p) * line + bit / 8] >> shift) & ((1 << bits) - 1)) << (p * bits);
        }
        bitmap.SetIndexAt(x, y, index);
      }
    }
  }
  // Only four-plane pictures fill alpha, so every other picture gets no mask from here.
  if (!alpha.empty()) ApplyAlphaPlane(bitmap, alpha);
  return bitmap;
}
