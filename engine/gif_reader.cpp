// Reading a GIF stream: one function per block of the format. The reader is
// tolerant: damage that leaves a usable picture is a warning and reading goes on;
// damage that leaves nothing sensible is an EGifError.
#include <cctype>
#include <algorithm>
#include <cstring>
#include <vector>

#include "gif_document.h"
#include "gif_errors.h"
#include "gif_lzw_decoder.h"

namespace {
// Next byte that is not a zero, or -1 at the end of the data.
int SkipZeroBytes(TStream& stream) {
  int b;
  while ((b = stream.ReadByte()) == 0) {
  }
  return b;
}

// Skips data sub-blocks up to and including their terminator; false at the end of
// the data.
bool SkipSubBlocks(TStream& stream, int64_t size) {
  int length;
  while ((length = stream.ReadByte()) > 0)
    if (stream.Seek(length, SeekOrigin::Current) >= size) return false;
  return length == 0;
}

// The pixel bytes of every frame in the stream, in order, found by walking its blocks
// without decoding any: the memory for all of them can then be set aside at once. The
// walk follows the reader's path through an intact file; where damage leads the two
// apart, the frames after that point are simply allocated one by one. The position
// is left where it was.
std::vector<size_t> ScanFramePixelSizes(TStream& stream) {
  std::vector<size_t> sizes;
  const int64_t start = stream.Position(), size = stream.Size();
  try {
    uint8_t head[13];
    if (stream.Read(head, 13) != 13) return {};
    if (std::toupper(head[0]) != 'G' || std::toupper(head[1]) != 'I' || std::toupper(head[2]) != 'F') {
      stream.SetPosition(start + 4);
      if (stream.Read(head, 13) != 13) return {};
    }
    const size_t screenWidth = size_t(head[6] | (head[7] << 8)), screenHeight = size_t(head[8] | (head[9] << 8));
    if (head[10] & 0x80) stream.Seek(3 * (2 << (head[10] & 7)), SeekOrigin::Current);
    for (int b = SkipZeroBytes(stream); b > 0 && b != 0x3B; b = SkipZeroBytes(stream)) {
      if (b == 0x21) {
        if (stream.ReadByte() < 0 || !SkipSubBlocks(stream, size)) break;
      } else if (b == 0x2C) {
        uint8_t d[9];
        if (stream.Read(d, 9) != 9) break;
        size_t width = size_t(d[4] | (d[5] << 8)), height = size_t(d[6] | (d[7] << 8));
        if (width == 0 || height == 0) width = screenWidth, height = screenHeight;
        if (width * height > 0) sizes.push_back(width * height);
        if (d[8] & 0x80) stream.Seek(3 * (2 << (d[8] & 7)), SeekOrigin::Current);
        if (stream.ReadByte() < 0 || !SkipSubBlocks(stream, size)) break;
      } else {
        break;
      }
    }
  } catch (const std::exception&) {
    // A plan of the frames found so far does as well.
  }
  stream.SetPosition(start);
  return sizes;
}
}  // namespace

void TGifDocument::LoadFromStream(TStream& stream) {
  Progress(this, ProgressStarted, 0, false, GifText::Loading);
  int64_t start = 0;
  // Dropped when reading ends: the frames keep what they took of it.
  struct TPlanForLoad {
    TPixelPlan& plan;
    ~TPlanForLoad() { plan = TPixelPlan(); }
  } planForLoad{loadPlan_};
  try {
    ClearDocument();
    start = stream.Position();
    if (HasPixelMemorySource()) {
      std::vector<size_t> sizes = ScanFramePixelSizes(stream);
      uint64_t total = 0;
      for (size_t bytes : sizes) total += bytes;
      // A file that claims more than the budget fails on the frame that breaks it.
      if (total <= settings_.MaxDocumentPixels) loadPlan_ = TPixelPlan(sizes);
    }
    header_.LoadFromStream(stream);
    frames_.LoadFromStream(stream, this);
    TGifTrailer(this).LoadFromStream(stream);
  } catch (...) {
    stream.SetPosition(start);
    Progress(this, ProgressEnded, 0, true, GifText::Loading);
    throw;
  }
  Progress(this, ProgressEnded, 100, true, GifText::Loading);
}

void TGifHeader::LoadFromStream(TStream& stream) {
  int64_t start = stream.Position();
  uint8_t signature[6];
  ReadExact(stream, signature, 6);
  auto isGif = [](const uint8_t* s) {
    return std::toupper(s[0]) == 'G' && std::toupper(s[1]) == 'I' && std::toupper(s[2]) == 'F';
  };
  if (!isGif(signature)) {
    // Some files carry four bytes of their own before the signature.
    stream.SetPosition(start + 4);
    ReadExact(stream, signature, 6);
    if (!isGif(signature)) RaiseEngineError(GifText::InvalidSignature);
  }
  uint8_t lsd[7];
  ReadExact(stream, lsd, 7);
  width_ = uint16_t(lsd[0] | (lsd[1] << 8));
  height_ = uint16_t(lsd[2] | (lsd[3] << 8));
  packed_ = lsd[4];
  background_ = lsd[5];
  aspect_ = lsd[6];
  if (packed_ & 0x80)
    colorMap_.ReadEntries(stream, 2 << (packed_ & 7));
  else
    colorMap_.ClearColors();
}

void TGifTrailer::LoadFromStream(TStream& stream) {
  int b = stream.ReadByte();
  if (b >= 0 && b != 0x3B) ReportWarning(SeverityWarning, GifText::InvalidTrailer);
}

void TGifFrameList::LoadFromStream(TStream& stream, TGifDocument* parent) {
  int b = SkipZeroBytes(stream);
  if (b < 0) return;
  int64_t size = stream.Size();
  while (b != 0x3B) {
    stream.Seek(-1, SeekOrigin::Current);
    if (b != 0x21 && b != 0x2C) {
      ReportWarning(SeverityWarning, GifText::UnknownBlockType);
      return;
    }
    std::unique_ptr<TGifFrame> frame = parent->NewFrame();
    try {
      frame->LoadFromStream(stream);
    } catch (const EGifCutShort&) {
      // The file ends inside this frame's blocks, before any of its pixels: the
      // frames before it are whole and stay, and so do this frame's complete blocks.
      ReportWarning(SeverityWarning, GifText::PrematureEnd);
      if (frame->FrameExtensions().ItemCount() > 0) AppendItem(std::move(frame));
      stream.Seek(0, SeekOrigin::End);
      return;
    }
    AppendItem(std::move(frame));
    int percent = size > 0 ? int(stream.Position() * 100 / size) : 100;
    parent->ReportProgress(parent, ProgressRunning, percent, parent->Settings().RenderOnLoad,
                           GifText::Loading);
    b = SkipZeroBytes(stream);
    if (b < 0) return;
  }
  stream.Seek(-1, SeekOrigin::Current);
}

void TGifFrame::LoadFromStream(TStream& stream) {
  ResetFrame();
  try {
    extensions_.LoadFromStream(stream, this);
    int next = stream.ReadByte();
    if (next < 0) return;
    stream.Seek(-1, SeekOrigin::Current);
    if (next == 0x3B || next == 0) return;  // extensions only, e.g. a closing comment
    ReadImage(stream);
  } catch (const EGifCutShort&) {
    // Cut before its pixels: no image, only the extensions read whole.
    left_ = top_ = width_ = height_ = 0;
    packed_ = 0;
    colorMap_.ClearColors();
    FreePixels();
    throw;
  }
}

void TGifFrame::ReadImage(TStream& stream) {
  uint8_t d[10];
  ReadExact(stream, d, 10);
  separator_ = d[0];
  left_ = uint16_t(d[1] | (d[2] << 8));
  top_ = uint16_t(d[3] | (d[4] << 8));
  width_ = uint16_t(d[5] | (d[6] << 8));
  height_ = uint16_t(d[7] | (d[8] << 8));
  packed_ = d[9];
  if (width_ == 0 || height_ == 0) {
    width_ = uint16_t(owner_->Width());
    height_ = uint16_t(owner_->Height());
    ReportWarning(SeverityWarning, GifText::ExceedsScreen);
  }
  if (packed_ & 0x80) colorMap_.ReadEntries(stream, 2 << (packed_ & 7));
  DecodePixels(stream);
  if (owner_->Settings().RenderOnLoad) FrameBitmap();
}

namespace {
// Puts the rows of an interlaced image, decoded in stream order, in their places
// without a second frame-sized buffer: every cycle of the row permutation moves
// through one spare row. Only the first `decodedRows` rows in stream order hold data;
// the rest hold the fill already, and a move of fill onto fill is left out, so a frame
// whose data end early touches little more memory than its data filled.
void PlaceInterlacedRows(uint8_t* pixels, int width, int height, int decodedRows, uint8_t fill) {
  static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  // source[y]: the stream-order row that belongs at row y.
  std::vector<uint32_t> source(static_cast<size_t>(height));
  uint32_t next = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass]) source[size_t(y)] = next++;
  std::vector<bool> placed(static_cast<size_t>(height));
  std::vector<uint8_t> spare(static_cast<size_t>(width));
  const uint32_t decoded = uint32_t(decodedRows);
  auto row = [&](uint32_t y) { return pixels + size_t(y) * size_t(width); };
  // Row `to` takes the content row `from` had before any move.
  auto move = [&](uint32_t to, const uint8_t* from, bool fromData) {
    if (fromData)
      std::memcpy(row(to), from, size_t(width));
    else if (to < decoded)
      std::memset(row(to), fill, size_t(width));
  };
  for (uint32_t y = 0; y < uint32_t(height); ++y) {
    if (placed[y] || source[y] == y) continue;
    const bool spareData = y < decoded;
    if (spareData) std::memcpy(spare.data(), row(y), size_t(width));
    uint32_t at = y;
    while (source[at] != y) {
      move(at, row(source[at]), source[at] < decoded);
      placed[at] = true;
      at = source[at];
    }
    move(at, spare.data(), spareData);
    placed[at] = true;
  }
}
}  // namespace

void TGifFrame::DecodePixels(TStream& stream) {
  AllocatePixels();  // zeroed
  uint8_t* const pixels = pixels_.MutableData();
  uint8_t fill = 0;
  if (hasTransparency_ && control_) fill = uint8_t(control_->TransparentIndex());
  // Pixels the data does not reach keep the fill. The buffer is zero already, so the
  // fill costs nothing for a frame without transparency however large it claims to be.
  auto fillFrom = [this, pixels, fill](size_t decoded) {
    if (fill != 0 && decoded < pixels_.size())
      std::memset(pixels + decoded, fill, pixels_.size() - decoded);
  };

  int codeSize = stream.ReadByte();
  if (codeSize < 0) {
    fillFrom(0);
    return;
  }
  if (codeSize > TLZWDecoder::MaxInitialCodeSize) {
    // No decoder table holds codes this wide. The frame keeps its fill and the data
    // sub-blocks are passed over, so the blocks after it still read.
    fillFrom(0);
    ReportWarning(SeverityWarning, GifText::InvalidCodeSize);
    int size;
    uint8_t skip[256];
    while ((size = stream.ReadByte()) > 0)
      if (stream.Read(skip, size_t(size)) != size_t(size)) break;
    return;
  }

  auto warn = [this](const char* message) { ReportWarning(SeverityWarning, message); };
  TLZWDecoder decoder(stream, codeSize, warn);
  if (!pixels_.empty()) {
    // Interlaced rows are decoded in stream order first and then moved into place.
    size_t decoded = decoder.Decode(pixels, pixels_.size());
    // A string copied eight bytes at a time may have run a few bytes past the last
    // decoded pixel.
    if (decoded < pixels_.size())
      std::memset(pixels + decoded, fill, std::min<size_t>(8, pixels_.size() - decoded));
    fillFrom(decoded);
    if (IsInterlaced() && decoded > 0)
      PlaceInterlacedRows(pixels, width_, height_, int((decoded + width_ - 1) / width_), fill);
  }
  decoder.Finish();
}
