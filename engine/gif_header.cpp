/*
 * Holds the logical screen descriptor and the global colour map. PrepareScreenFlags builds the
 * packed byte from the map and the owning document before writing. RequiredVersion asks for 89a
 * when the map is marked sorted or an aspect ratio is set. ClearHeader zeroes every field and
 * empties the map. Assign copies all of them.
 */
#include "gif_header.h"

#include "gif_document.h"
#include "gif_errors.h"

TGifHeader::TGifHeader(TGifDocument* owner) : TGifItem(owner), colorMap_(owner) {}

GIFVersion TGifHeader::RequiredVersion() const {
  return colorMap_.IsSortedByUse() || aspect_ != 0 ? Version89a : Version87a;
}

void TGifHeader::ClearHeader() {
  colorMap_.ClearColors();
  width_ = height_ = 0;
  packed_ = background_ = aspect_ = 0;
}

void TGifHeader::SetScreenBackgroundIndex(int index) {
  // An index past a non-empty map is reported and replaced by 0; with an empty map the index is
  // stored as given.
  if (colorMap_.ColorCount() > 0 && index >= colorMap_.ColorCount()) {
    ReportWarning(SeverityWarning, GifText::InvalidColorIndex);
    index = 0;
  }
  background_ = uint8_t(index);
}

void TGifHeader::PrepareScreenFlags() {
  uint8_t packed = 0;
  bool hasTable = colorMap_.ColorCount() > 0;
  if (hasTable) packed |= 0x80;
  if (colorMap_.IsSortedByUse()) packed |= 0x08;
  // Without a document, the resolution is the map's required bits less one.
  int resolution = owner_ ? owner_->ColorResolutionBits() : GlobalColorResolution();
  packed |= uint8_t((resolution & 7) << 4);
  // The low three bits hold bits per pixel less one, so 8 bits give 7. With no table, the
  // document's MaxBitsPerPixel fills them.
  if (hasTable)
    packed |= uint8_t((GlobalBitsPerPixel() - 1) & 7);
  else if (owner_)
    packed |= uint8_t((owner_->MaxBitsPerPixel() - 1) & 7);
  packed_ = packed;
}

void TGifHeader::Assign(const TGifHeader& source) {
  if (&source == this) return;
  colorMap_.Assign(source.colorMap_);
  width_ = source.width_;
  height_ = source.height_;
  packed_ = source.packed_;
  background_ = source.background_;
  aspect_ = source.aspect_;
}

void TGifHeader::AssignColorMap(const TGifColorMap& source) {
  // The map is copied after the clear, so the size, background and aspect of the old header do not
  // survive.
  ClearHeader();
  colorMap_.Assign(source);
}
