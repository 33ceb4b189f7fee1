// The logical screen descriptor and the global colour map.
#pragma once

#include <cstdint>

#include "gif_color_map.h"
#include "gif_item.h"

// Keeps the descriptor's fields as stored bytes, with the global map beside them. PackedFields
// returns what PrepareScreenFlags or loading last set and is never recomputed on read.
class TGifHeader : public TGifItem {
public:
  explicit TGifHeader(TGifDocument* owner);

  GIFVersion RequiredVersion() const override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;

  void ClearHeader();
  // Recomputes the packed field from the document before writing.
  void PrepareScreenFlags();

  int ScreenWidth() const { return width_; }
  int ScreenHeight() const { return height_; }
  void SetScreenSize(int width, int height) {
    // Both sizes are kept in 16 bits, so larger values wrap.
    width_ = uint16_t(width);
    height_ = uint16_t(height);
  }
  uint8_t PackedFields() const { return packed_; }
  int BackgroundIndex() const { return background_; }
  void SetScreenBackgroundIndex(int index);
  int AspectRatio() const { return aspect_; }
  void SetAspectRatio(int ratio) { aspect_ = uint8_t(ratio); }
  // Reads the map at the stored background index, without checking it.
  TColor ScreenBackgroundColor() { return colorMap_.ColorAt(background_); }
  void SetScreenBackgroundColor(TColor color) {
    // The colour is found in the global map or appended to it, and its index then goes through the
    // range check of SetScreenBackgroundIndex.
    SetScreenBackgroundIndex(colorMap_.FindOrAppendColor(color));
  }

  int GlobalBitsPerPixel() const { return colorMap_.RequiredBits(); }
  // Worked from the map alone: a map needing 8 bits gives 7.
  int GlobalColorResolution() const { return colorMap_.RequiredBits() - 1; }
  TGifGlobalColorMap& GlobalColorMap() { return colorMap_; }
  const TGifGlobalColorMap& GlobalColorMap() const { return colorMap_; }

  void Assign(const TGifHeader& source);
  void AssignColorMap(const TGifColorMap& source);

private:
  uint16_t width_ = 0, height_ = 0;
  uint8_t packed_ = 0, background_ = 0, aspect_ = 0;
  TGifGlobalColorMap colorMap_;
};

// The ";" that ends a GIF stream. Nothing is kept of it.
class TGifTrailer : public TGifItem {
public:
  explicit TGifTrailer(TGifDocument* owner) : TGifItem(owner) {}
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
};
