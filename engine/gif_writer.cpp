// Writing a document as a GIF stream: each item writes its own bytes.
#include "gif_document.h"
#include "gif_encoder.h"
#include "gif_errors.h"

void TGifDocument::SaveToStream(TStream& stream) {
  Progress(this, ProgressStarted, 0, false, GifText::Saving);
  try {
    header_.SaveToStream(stream);
    frames_.SaveToStream(stream);
    TGifTrailer(this).SaveToStream(stream);
  } catch (...) {
    Progress(this, ProgressEnded, 0, true, GifText::Saving);
    throw;
  }
  Progress(this, ProgressEnded, 100, true, GifText::Saving);
}

void TGifHeader::SaveToStream(TStream& stream) {
  GIFVersion version = owner_->RequiredVersion();
  // A file without frames is still a GIF: its screen and colours, nothing more.
  if (version == VersionUnknown) version = RequiredVersion();
  stream.Write(version == Version87a ? "GIF87a" : "GIF89a", 6);
  PrepareScreenFlags();
  uint8_t lsd[7] = {uint8_t(width_), uint8_t(width_ >> 8), uint8_t(height_), uint8_t(height_ >> 8),
                    packed_, background_, aspect_};
  stream.Write(lsd, 7);
  if (packed_ & 0x80) colorMap_.WriteEntries(stream);
}

void TGifTrailer::SaveToStream(TStream& stream) { stream.WriteByte(0x3B); }

void TGifFrameList::SaveToStream(TStream& stream) {
  int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    FrameAt(i)->SaveToStream(stream);
    owner_->ReportProgress(owner_, ProgressRunning, (i + 1) * 100 / count, false, GifText::Saving);
  }
}

void TGifFrame::SaveToStream(TStream& stream) {
  // Sizes are measured by writing frames quietly, with no progress to report.
  if (owner_) owner_->CheckStop();
  extensions_.SaveToStream(stream);
  if (IsBlank()) return;  // a frame of extensions only, such as a closing comment
  WriteImage(stream);
}

void TGifFrame::WriteImage(TStream& stream) {
  // The table flag, sort flag and table size follow the local map; the interlace
  // flag and the reserved bits stay as they are.
  packed_ &= uint8_t(0x40 | 0x18);
  if (colorMap_.ColorCount() > 0)
    packed_ |= uint8_t(0x80 | (colorMap_.IsSortedByUse() ? 0x20 : 0) | ((colorMap_.RequiredBits() - 1) & 7));
  // The separator is always written as ",": a stray byte that stood in its place
  // when the frame was read would make the file unreadable.
  uint8_t d[10] = {0x2C,
                   uint8_t(left_), uint8_t(left_ >> 8), uint8_t(top_), uint8_t(top_ >> 8),
                   uint8_t(width_), uint8_t(width_ >> 8), uint8_t(height_), uint8_t(height_ >> 8),
                   packed_};
  stream.Write(d, 10);
  colorMap_.WriteEntries(stream);

  int bits, limit;
  if (colorMap_.ColorCount() > 0) {
    bits = colorMap_.RequiredBits();
    limit = colorMap_.ColorCount();
  } else {
    bits = owner_->MaxBitsPerPixel();
    // A file without any colour table leaves the colours to the viewer; its
    // indexes may still use the whole byte.
    if (bits == 0) bits = 8;
    limit = 1 << bits;
  }
  if (limit < 256) {
    // Indexes beyond the colours, as a damaged file may hold them, are written as
    // they are: the code size grows to hold them, and the file reads back the same.
    const uint8_t highest = HighestIn(pixels_.data(), pixels_.size());
    if (highest >= limit) {
      bits = std::max(bits, BitsForColors(highest + 1));
      limit = 256;
    }
  }
  std::unique_ptr<TGifEncoder> encoder;
  if (owner_->ImageCompression == CompressRLE)
    encoder = std::make_unique<TRLEEncoder>();
  else
    encoder = std::make_unique<TLZWEncoder>();
  encoder->CompressFrame(stream, bits, limit, pixels_.data(), IsInterlaced(), height_, width_);
}
