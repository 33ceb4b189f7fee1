// One frame of a GIF document: image descriptor, local colour map, pixel indexes and
// the extension blocks that precede the image in the file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bitmap.h"
#include "gif_color_map.h"
#include "gif_extension.h"
#include "gif_item.h"
#include "pixel_buffer.h"

class TGifFrame : public TGifItem {
public:
  explicit TGifFrame(TGifDocument* owner);
  ~TGifFrame() override;

  GIFVersion RequiredVersion() const override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;

  // Image descriptor
  int FrameLeft() const { return left_; }
  int FrameTop() const { return top_; }
  int FrameWidth() const { return width_; }
  int FrameHeight() const { return height_; }
  void SetFrameLeft(int v) { SetFrameBounds(v, top_, width_, height_); }
  void SetFrameTop(int v) { SetFrameBounds(left_, v, width_, height_); }
  void SetFrameWidth(int v) { SetFrameBounds(left_, top_, v, height_); }
  void SetFrameHeight(int v) { SetFrameBounds(left_, top_, width_, v); }
  void SetFrameBounds(int left, int top, int width, int height);
  TRect FrameRect() const { return TRect{left_, top_, left_ + width_, top_ + height_}; }
  uint8_t ImagePackedFields() const { return packed_; }
  bool IsInterlaced() const { return packed_ & 0x40; }
  void SetInterlaced(bool on) { packed_ = on ? (packed_ | 0x40) : (packed_ & ~0x40); }

  // Pixels: one byte per pixel, rows top first.
  bool IsBlank() const { return pixels_.empty() || width_ == 0 || height_ == 0; }
  void AllocatePixels();
  void FreePixels();
  void EnsurePixels();
  uint8_t* PixelData() { return pixels_.empty() ? nullptr : pixels_.MutableData(); }
  const uint8_t* PixelData() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  size_t PixelDataSize() const { return pixels_.size(); }
  int PixelAt(int x, int y) const;
  uint8_t* RowPixels(int y);

  TGifLocalColorMap& OwnColorMap() { return colorMap_; }
  const TGifLocalColorMap& OwnColorMap() const { return colorMap_; }
  TGifColorMap& EffectiveColorMap();

  TGifExtensionList& FrameExtensions() { return extensions_; }
  const TGifExtensionList& FrameExtensions() const { return extensions_; }
  TGifGraphicControlExtension* ControlExtension() const { return control_; }
  bool HasTransparency() const { return hasTransparency_; }
  // Convenience for callers: the control extension's transparent index, or -1.
  int TransparentIndex() const;

  // The frame as an 8-bit bitmap with its palette (or dithered to the web palette on
  // palette displays), made on first use; none for a blank frame.
  TBitmap* FrameBitmap();
  // 1-bit mask of the transparent pixels (1 = transparent), or none.
  const TBitmap* FrameMask();
  bool IsBitmapCached() const { return bitmap_ != nullptr; }
  void SetBitmapCached(bool cached);
  // Fills the frame from a picture: palette pictures keep palette and indexes,
  // others are reduced with the document's conversion settings. A picture with a
  // mask makes its masked pixels transparent. nullptr leaves the frame reset.
  void ReplaceFromGraphic(const TBitmap* picture);
  void AssignBitmap(const TBitmap& picture);
  // Masked pixels (non-zero bytes, width x height) become a new transparent entry.
  void ApplyTransparencyMask(const std::vector<uint8_t>& mask);
  void DiscardFrameBitmap();
  void DiscardFrameMask();
  TPaletteHandle CachedPalette() const { return palette_; }
  void SetFramePalette(TPaletteHandle palette);
  TPaletteHandle FramePalette();

  // The true colours the frame was made from, kept beside its indexes so a later
  // reduction starts from them rather than from colours already reduced once. Kept
  // only while the document's kept colours stay within SourceColorsBudget, shared by
  // copies of the frame (never written), and dropped with a new picture or size.
  // Null when there are none, or when the frame no longer shows what they were
  // reduced to (its pixels or colours were edited since): then it drops them.
  const TBitmap* SourceColors();
  static constexpr uint64_t SourceColorsBudget = uint64_t(256) << 20;  // bytes per document
  uint64_t SourceColorsBytes() const { return source_ ? source_->picture->Pixels().size() : 0; }
  std::shared_ptr<const TBitmap> SharedSourceColors() {
    return SourceColors() ? source_->picture : nullptr;
  }
  // Keeps a 24-bit picture of the frame's size as its source colours, when the budget
  // allows, against what the frame shows now (after a reduction from them, say).
  void KeepSourceColors(std::shared_ptr<const TBitmap> picture);

  void ResetFrame();
  // Copy of another frame (descriptor, pixels, local map, extensions by their bytes).
  // The pixels stay shared with the source until either frame writes them.
  void Assign(const TGifFrame& source);
  bool SharesPixelsWith(const TGifFrame& other) const { return pixels_.SharesWith(other.pixels_); }

private:
  friend class TGifGraphicControlExtension;
  friend class TGifExtensionList;
  friend struct TGifFrameAccess;

  void AdoptControlExtension();
  std::unique_ptr<TBitmap> MakeStraightBitmap(bool makeMask);
  std::unique_ptr<TBitmap> MakeDitheredBitmap(bool makeMask);
  void ReadImage(TStream& stream);
  void DecodePixels(TStream& stream);
  void WriteImage(TStream& stream);

  uint8_t separator_ = 0x2C;
  uint16_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  uint8_t packed_ = 0;
  TGifLocalColorMap colorMap_;
  TSharedPixels pixels_;
  TGifExtensionList extensions_;
  TGifGraphicControlExtension* control_ = nullptr;
  bool hasTransparency_ = false;
  std::unique_ptr<TBitmap> bitmap_;
  std::unique_ptr<TBitmap> mask_;
  bool maskNeeded_ = true;
  TPaletteHandle palette_;
  // The source colours and what the frame showed when they were kept: its indexes
  // (shared, so they cost memory only once the frame writes its own) and colours.
  struct TSourceColors {
    std::shared_ptr<const TBitmap> picture;
    TSharedPixels shown;
    std::vector<TRGB> colors;
  };
  std::shared_ptr<const TSourceColors> source_;
  bool SourceColorsFit(const TBitmap& picture) const;
};

class TGifFrameList : public TGifList<TGifFrame> {
public:
  explicit TGifFrameList(TGifDocument* owner) : TGifList(owner) {}
  TGifFrame* FrameAt(int index) const { return ItemAt(index); }
  void LoadFromStream(TStream& stream, TGifDocument* parent);
  void SaveToStream(TStream& stream);
};
