/*
 * Frame storage and editing: warnings go to the owning document, image bounds drive the pixel
 * buffer and widen the logical screen, and pixel memory is counted with the document through
 * reserve and release calls. Cached bitmaps, masks and palettes are dropped whenever what they
 * were made from changes. Copies share pixel storage and rebuild extensions by writing and
 * re-reading their bytes.
 */
#include "gif_frame.h"

#include <cstring>

#include "gif_document.h"
#include "gif_errors.h"
#include "gif_stream.h"

// With no document the warning is silently dropped.
void ReportDocumentWarning(TGifDocument* document, TPersistent* sender, WarningSeverity severity,
                           const std::string& message) {
  if (document) document->ReportWarning(sender, severity, message);
}

void TGifItem::ReportWarning(WarningSeverity severity, const std::string& message) {
  ReportDocumentWarning(owner_, this, severity, message);
}

// The item is written to memory first, so a save that throws leaves the file untouched.
void TGifItem::WriteToFile(const std::string& fileName) {
  TMemoryStream bytes;
  SaveToStream(bytes);
  WriteFileReplacing(fileName, bytes.Bytes());
}

void TGifItem::ReadFromFile(const std::string& fileName) {
  TFileReader file(fileName);
  LoadFromStream(file);
}

TGifFrame::TGifFrame(TGifDocument* owner)
    : TGifItem(owner), colorMap_(this), extensions_(owner) {}

TGifFrame::~TGifFrame() {
  // Extensions look at their frame while they go (a control extension clears the
  // frame's transparency), so they go first, while the frame is whole.
  extensions_.ClearItems();
  FreePixels();
}

// Any extension or a local map sorted by use needs 89a; otherwise 87a is enough.
GIFVersion TGifFrame::RequiredVersion() const {
  if (colorMap_.IsSortedByUse() || extensions_.ItemCount() > 0) return Version89a;
  return Version87a;
}

// Values are cut to 16 bits. A size change throws away the old pixels, source colours and cached
// images and allocates a fresh buffer.
void TGifFrame::SetFrameBounds(int left, int top, int width, int height) {
  left_ = uint16_t(left);
  top_ = uint16_t(top);
  bool resized = width_ != uint16_t(width) || height_ != uint16_t(height);
  width_ = uint16_t(width);
  height_ = uint16_t(height);
  if (resized) {
    source_.reset();
    DiscardFrameBitmap();
    DiscardFrameMask();
    FreePixels();
    AllocatePixels();
  }
  if (!owner_) return;
  TGifHeader& header = owner_->ScreenHeader();
  bool warned = false;
  int screenWidth = header.ScreenWidth(), screenHeight = header.ScreenHeight();
  if (screenWidth < left_ + width_) {
    // A screen dimension of 0 is grown silently; e.g. a 100-wide screen with left 50 and width 80
    // warns and becomes 130.
    if (screenWidth >= 1) {
      ReportWarning(SeverityWarning, GifText::WidthTooSmall);
      warned = true;
    }
    screenWidth = std::min(left_ + width_, 0xFFFF);
  }
  if (screenHeight < top_ + height_) {
    if (screenHeight >= 1) {
      ReportWarning(SeverityWarning, GifText::HeightTooSmall);
      warned = true;
    }
    screenHeight = std::min(top_ + height_, 0xFFFF);
  }
  header.SetScreenSize(screenWidth, screenHeight);
  // The general warning comes once, after one or both dimension warnings.
  if (warned) ReportWarning(SeverityWarning, GifText::ExceedsScreen);
}

void TGifFrame::AllocatePixels() {
  size_t size = size_t(width_) * size_t(height_);
  // A zero-area frame keeps no buffer and reserves nothing.
  if (size == 0) return;
  if (!pixels_.empty()) FreePixels();
  if (owner_) owner_->ReservePixels(size);
  try {
    pixels_.Allocate(size, owner_ ? owner_->TakePlannedPixels(size) : nullptr);
  } catch (...) {
    // Undoes the reservation so the document's pixel count stays balanced when allocation fails.
    if (owner_) owner_->ReleasePixels(size);
    throw;
  }
}

void TGifFrame::FreePixels() {
  if (pixels_.empty()) return;
  if (owner_) owner_->ReleasePixels(pixels_.size());
  pixels_.Release();
}

void TGifFrame::EnsurePixels() {
  if (pixels_.empty()) AllocatePixels();
  // Allocation leaves the buffer empty only for zero area, so this reports a blank frame.
  if (pixels_.empty()) RaiseEngineError(GifText::ImageIsEmpty);
}

int TGifFrame::PixelAt(int x, int y) const {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) RaiseEngineError(GifText::InvalidPixelCoordinates);
  if (pixels_.empty()) RaiseEngineError(GifText::ImageIsEmpty);
  // Rows are width bytes long, top row first: (3, 2) in a 10-wide frame is byte 23.
  return pixels_[size_t(y) * width_ + size_t(x)];
}

uint8_t* TGifFrame::RowPixels(int y) {
  if (y < 0 || y >= height_) RaiseEngineError(GifText::InvalidPixelCoordinates);
  EnsurePixels();
  return pixels_.MutableData() + size_t(y) * width_;
}

TGifColorMap& TGifFrame::EffectiveColorMap() {
  // Falls back to the screen map, and to the empty local map when neither has colours.
  if (colorMap_.ColorCount() > 0) return colorMap_;
  if (owner_ && owner_->ScreenColorMap().ColorCount() > 0) return owner_->ScreenColorMap();
  return colorMap_;
}

int TGifFrame::TransparentIndex() const {
  // Both the flag and a control extension are required; either alone gives -1.
  return hasTransparency_ && control_ ? control_->TransparentIndex() : -1;
}

void TGifFrame::DiscardFrameBitmap() { bitmap_.reset(); }

void TGifFrame::DiscardFrameMask() {
  mask_.reset();
  maskNeeded_ = true;
}

void TGifFrame::SetFramePalette(TPaletteHandle palette) {
  if (palette == palette_) return;
  palette_ = std::move(palette);
  if (bitmap_) {
    // The cached bitmap was made with the old palette.
    bitmap_.reset();
    if (owner_) {
      owner_->PaletteModified = true;
      owner_->NotifyChange();
    }
  }
}

TPaletteHandle TGifFrame::FramePalette() {
  // Order: the cached bitmap's palette, the kept palette, the web-safe one when dithering, the
  // document's when there are no local colours (not kept), else one made from the local map.
  if (bitmap_ && !bitmap_->Palette().empty()) return std::make_shared<const TPalette>(bitmap_->Palette());
  if (palette_) return palette_;
  TPaletteHandle palette;
  if (owner_ && owner_->DithersForDisplay())
    palette = WebSafePaletteHandle();
  else if (colorMap_.ColorCount() == 0)
    return owner_ ? owner_->Palette() : nullptr;
  else
    palette = colorMap_.MakePaletteHandle();
  palette_ = palette;
  return palette;
}

void TGifFrame::ResetFrame() {
  source_.reset();
  colorMap_.ClearColors();
  FreePixels();
  width_ = 0;
  height_ = 0;
  hasTransparency_ = false;
  control_ = nullptr;
  DiscardFrameBitmap();
  DiscardFrameMask();
}

void TGifFrame::Assign(const TGifFrame& source) {
  if (&source == this) return;
  ResetFrame();
  if (source.IsBlank()) return;
  separator_ = source.separator_;
  left_ = source.left_;
  top_ = source.top_;
  width_ = source.width_;
  height_ = source.height_;
  packed_ = source.packed_;
  hasTransparency_ = source.hasTransparency_;
  const size_t size = size_t(width_) * size_t(height_);
  // A source buffer of the right size is shared, with the reservation counted as for an
  // allocation; otherwise a new buffer gets as many bytes as both hold.
  if (source.pixels_.size() == size) {
    if (owner_) owner_->ReservePixels(size);
    pixels_.ShareWith(source.pixels_);
  } else {
    AllocatePixels();
    std::memcpy(pixels_.MutableData(), source.pixels_.data(), std::min(pixels_.size(), source.pixels_.size()));
  }
  colorMap_.Assign(source.colorMap_);
  if (source.extensions_.ItemCount() > 0) {
    // Every extension is reproduced from its bytes; an unknown block was reported
    // when the source was read.
    TMemoryStream bytes;
    const_cast<TGifExtensionList&>(source.extensions_).SaveToStream(bytes);
    bytes.SetPosition(0);
    // false stops unknown blocks being warned about a second time.
    extensions_.LoadFromStream(bytes, this, false);
  }
  if (source.bitmap_) bitmap_ = std::make_unique<TBitmap>(*source.bitmap_);
  source_ = source.source_;
}
