/*
 * Reads a placeable WMF through GraphicsMagick, with a transparency mask. After checking the
 * placeable header and the drawn size, it inserts an invisible frame-sized rectangle right after
 * the WMF header. That makes the renderer's extent match the placeable frame. The file is then
 * rendered twice at 96 dpi, once on white and once on black. Every pixel whose colour differs
 * between the two renders is masked.
 */
#include "wmf_reader.h"

#include <string>
#include <vector>

#include "magick_reader.h"
#include "picture_errors.h"
#include "picture_support.h"

namespace {
// A WMF record is a 32-bit size in 16-bit words (3 covers the size and function fields), then the
// function, then the parameters, all little-endian. RECTANGLE, with four parameters, is 7 words
// long.
void PutRecord(std::vector<uint8_t>& out, uint16_t function, std::initializer_list<int16_t> words) {
  uint32_t size = 3 + uint32_t(words.size());
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(size >> (8 * i)));
  out.push_back(uint8_t(function));
  out.push_back(uint8_t(function >> 8));
  for (int16_t w : words) {
    out.push_back(uint8_t(w));
    out.push_back(uint8_t(uint16_t(w) >> 8));
  }
}

// libwmf sizes its drawing by the extent of what is painted, not by the placeable
// frame, so a picture with margins would come out stretched to fill the frame. An
// invisible rectangle over the whole frame (null pen, hollow brush, inside a saved
// DC state) makes the painted extent the frame itself.
std::vector<uint8_t> WithFrameExtent(std::span<const uint8_t> data, const TWmfPlaceableHeader& h) {
  std::vector<uint8_t> frame;
  PutRecord(frame, 0x001E, {});                // SAVEDC
  PutRecord(frame, 0x02FA, {5, 0, 0, 0, 0});   // CREATEPENINDIRECT PS_NULL
  PutRecord(frame, 0x02FC, {1, 0, 0, 0});      // CREATEBRUSHINDIRECT BS_NULL
  // Selecting objects 0 and 1, and later deleting them, relies on the new pen and brush taking the
  // first two object slots. For this reason the header's object count is raised to at least 2.
  PutRecord(frame, 0x012D, {0});               // SELECTOBJECT
  PutRecord(frame, 0x012D, {1});
  PutRecord(frame, 0x041B, {h.Bottom, h.Right, h.Top, h.Left});  // RECTANGLE
  PutRecord(frame, 0x0127, {-1});              // RESTOREDC
  PutRecord(frame, 0x01F0, {0});               // DELETEOBJECT
  PutRecord(frame, 0x01F0, {1});

  TByteReader in(data);
  in.Seek(WmfPlaceableSize);
  // These fields fill the first 12 bytes of the header; the rest is copied unchanged.
  const uint16_t type = in.U16LE(), headerWords = in.U16LE(), version = in.U16LE();
  const uint32_t sizeWords = in.U32LE();
  const uint16_t objects = in.U16LE();
  if ((type != 1 && type != 2) || headerWords != 9)
    throw EPictureError(PictureText::Damaged, "WMF header");
  std::vector<uint8_t> out(data.begin(), data.begin() + WmfPlaceableSize);
  auto put16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  put16(type);
  put16(headerWords);
  put16(version);
  // The nine records come to 45 words, so the stored size grows by 45.
  const uint32_t newSize = sizeWords + uint32_t(frame.size() / 2);
  put16(uint16_t(newSize));
  put16(uint16_t(newSize >> 16));
  put16(objects < 2 ? 2 : objects);
  out.insert(out.end(), data.begin() + WmfPlaceableSize + 12, data.begin() + WmfPlaceableSize + WmfHeaderSize);
  out.insert(out.end(), frame.begin(), frame.end());
  // The original records follow the frame, so the invisible rectangle is drawn first.
  out.insert(out.end(), data.begin() + WmfPlaceableSize + WmfHeaderSize, data.end());
  return out;
}
}  // namespace

TWmfPlaceableHeader ReadWmfPlaceableHeader(std::span<const uint8_t> data) {
  TByteReader in(data);
  TWmfPlaceableHeader h;
  h.Key = in.U32LE();
  in.Skip(2);
  h.Left = int16_t(in.U16LE());
  h.Top = int16_t(in.U16LE());
  h.Right = int16_t(in.U16LE());
  h.Bottom = int16_t(in.U16LE());
  h.UnitsPerInch = in.U16LE();
  return h;
}

void CheckWmfPlaceableHeader(const TWmfPlaceableHeader& h, const TPictureLimits& limits) {
  if (h.Key != WmfPlaceableKey) throw EPictureError(PictureText::UnsupportedVariant, "WMF without placeable header");
  if (h.UnitsPerInch == 0) throw EPictureError(PictureText::Damaged, "WMF units per inch is 0");
  // The result is pixels at 96 dpi: a width of 1440 units at 1440 units per inch gives 96.
  // Absolute values are checked, so inverted frames pass.
  const int64_t w = (int64_t(h.Right) - h.Left) * 96 / h.UnitsPerInch;
  const int64_t ht = (int64_t(h.Bottom) - h.Top) * 96 / h.UnitsPerInch;
  CheckPictureSize(w < 0 ? -w : w, ht < 0 ? -ht : ht, limits);
}

TBitmap ReadWmf(std::span<const uint8_t> data, const TPictureLimits& limits) {
  const TWmfPlaceableHeader header = ReadWmfPlaceableHeader(data);
  CheckWmfPlaceableHeader(header, limits);
  // This keeps every fixed-offset copy in WithFrameExtent inside the data.
  if (data.size() < WmfPlaceableSize + WmfHeaderSize) throw EPictureError(PictureText::Damaged, "WMF header");
  const std::vector<uint8_t> framed = WithFrameExtent(data, header);
  TBitmap onWhite = ReadWithMagick(framed, {"WMF", 0, "96x96", "white"}, limits);
  TBitmap onBlack = ReadWithMagick(framed, {"WMF", 0, "96x96", "black"}, limits);
  onWhite.SetPixelFormat(24);
  onBlack.SetPixelFormat(24);
  if (onWhite.Width() != onBlack.Width() || onWhite.Height() != onBlack.Height())
    throw EPictureError(PictureText::Damaged, "metafile renders inconsistently");
  std::vector<uint8_t> mask(size_t(onWhite.Width()) * size_t(onWhite.Height()));
  for (int y = 0; y < onWhite.Height(); ++y)
    for (int x = 0; x < onWhite.Width(); ++x)
      mask[size_t(y) * onWhite.Width() + x] = !(onWhite.ColorAt(x, y) == onBlack.ColorAt(x, y));
  SetMaskIfAny(onWhite, std::move(mask));
  return onWhite;
}
