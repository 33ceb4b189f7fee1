// Frames to bitmaps and pictures to frames.
#include <algorithm>
#include <array>
#include <cstring>

#include "color_lookup.h"
#include "color_reduction.h"
#include "ditherers.h"
#include "gif_document.h"
#include "gif_errors.h"

namespace {
constexpr int ProgressRowStep = 32;

// a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c) { return (a * b + c / 2) / c; }

// Exact colour -> index table for converting true-colour rows: a colour is looked
// up once, in constant time, so a picture of up to 256 colours converts in time
// linear in its pixels.
class TColorIndexTable {
public:
  TColorIndexTable() { slots_.fill(Empty); }
  // The index for the colour, appending it to the map on first sight.
  int IndexOf(uint32_t rgb, TGifColorMap& map) {
    uint32_t h = (rgb * 2654435761u) >> 23;  // 9 bits
    while (slots_[h] != Empty) {
      if ((slots_[h] >> 8) == rgb) return int(slots_[h] & 0xFF);
      h = (h + 1) & 511;
    }
    int index = map.AppendColor(RGBToColor(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)));
    slots_[h] = (rgb << 8) | uint32_t(index);
    return index;
  }

private:
  static constexpr uint32_t Empty = 0xFFFFFFFF;
  std::array<uint32_t, 512> slots_;
};

TPalette PaletteOf(const TPaletteHandle& handle) { return handle ? *handle : TPalette{}; }
}  // namespace

// Frame -> bitmap

TBitmap* TGifFrame::FrameBitmap() {
  if (bitmap_) return bitmap_.get();
  if (IsBlank()) return nullptr;
  TGifDocument* document = owner_;
  document->ReportProgress(this, ProgressStarted, 0, false, GifText::Rendering);
  bool makeMask = maskNeeded_ && hasTransparency_ && !mask_;
  try {
    bitmap_ = document->DithersForDisplay() ? MakeDitheredBitmap(makeMask) : MakeStraightBitmap(makeMask);
  } catch (const EAbort&) {
    bitmap_.reset();
    document->ReportProgress(this, ProgressEnded, 0, document->PaletteModified, GifText::Rendering);
    return nullptr;
  } catch (...) {
    bitmap_.reset();
    document->ReportProgress(this, ProgressEnded, 0, document->PaletteModified, GifText::Rendering);
    throw;
  }
  document->ReportProgress(this, ProgressEnded, 100, document->PaletteModified, GifText::Rendering);
  if (document->PaletteModified) document->NotifyChange();
  return bitmap_.get();
}

namespace {
// Collects mask bits for one frame; becomes the frame's mask only when some pixel
// was transparent.
struct TMaskBuilder {
  explicit TMaskBuilder(bool active, int width, int height)
      : active(active), mask(active ? TBitmap(width, height, 1) : TBitmap()) {
    if (active) mask.SetPalette({TRGB{0, 0, 0}, TRGB{255, 255, 255}});
  }
  void Set(int x, int y) {
    mask.ScanLine(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
    any = true;
  }
  bool active;
  bool any = false;
  TBitmap mask;
};
}  // namespace

std::unique_ptr<TBitmap> TGifFrame::MakeStraightBitmap(bool makeMask) {
  auto bitmap = std::make_unique<TBitmap>(width_, height_, 8);
  bitmap->SetPalette(PaletteOf(FramePalette()));
  maskNeeded_ = false;
  TMaskBuilder mask(makeMask, width_, height_);
  const int t = TransparentIndex();
  for (int y = 0; y < height_; ++y) {
    if ((y & (ProgressRowStep - 1)) == 0)
      owner_->ReportProgress(this, ProgressRunning, y * 100 / height_, false, GifText::Rendering);
    const uint8_t* src = pixels_.data() + size_t(y) * width_;
    std::memcpy(bitmap->ScanLine(y), src, width_);
    if (mask.active)
      for (int x = 0; x < width_; ++x)
        if (src[x] == t) mask.Set(x, y);
  }
  if (mask.any) mask_ = std::make_unique<TBitmap>(std::move(mask.mask));
  return bitmap;
}

std::unique_ptr<TBitmap> TGifFrame::MakeDitheredBitmap(bool makeMask) {
  auto bitmap = std::make_unique<TBitmap>(width_, height_, 8);
  bitmap->SetPalette(PaletteOf(FramePalette()));
  maskNeeded_ = false;
  TMaskBuilder mask(makeMask, width_, height_);
  const int t = TransparentIndex();

  // Colours of every index, read once; an index beyond the map shows entry 0.
  TGifColorMap& map = EffectiveColorMap();
  if (map.ColorCount() == 0) RaiseEngineError(GifText::ColorTableEmpty);
  TRGB colors[256];
  bool outOfRange = false;
  for (int i = 0; i < 256; ++i) colors[i] = map.EntryAt(i < map.ColorCount() ? i : 0);
  uint8_t transparentFill = 0;
  if (mask.active) {
    TRGB c = colors[t & 0xFF];
    transparentFill = uint8_t(MulDiv(6, c.g, 51) + c.b / 51 + MulDiv(36, c.r, 51) + 1);
  }

  TNetscapeColorLookup lookup;
  TFloydSteinbergDitherer ditherer(width_, lookup);
  for (int y = 0; y < height_; ++y) {
    if ((y & (ProgressRowStep - 1)) == 0)
      owner_->ReportProgress(this, ProgressRunning, y * 100 / height_, false, GifText::Rendering);
    const uint8_t* src = pixels_.data() + size_t(y) * width_;
    uint8_t* dst = bitmap->ScanLine(y);
    if (mask.active) std::memset(dst, transparentFill, width_);
    for (int n = 0; n < width_; ++n) {
      int x = ditherer.CurrentColumn();
      int p = src[x];
      if (mask.active && p == t) {
        mask.Set(x, y);
        ditherer.SkipPixel();
        continue;
      }
      if (p >= map.ColorCount()) outOfRange = true;
      TRGB actual;
      dst[x] = uint8_t(ditherer.DitherPixel(colors[p].r, colors[p].g, colors[p].b, actual));
    }
    ditherer.NextRow();
  }
  if (outOfRange) ReportWarning(SeverityWarning, GifText::InvalidColorIndex);
  if (mask.any) mask_ = std::make_unique<TBitmap>(std::move(mask.mask));
  return bitmap;
}

const TBitmap* TGifFrame::FrameMask() {
  if (maskNeeded_ && hasTransparency_) {
    // The mask is made together with the bitmap.
    DiscardFrameBitmap();
    FrameBitmap();
  }
  return mask_.get();
}

void TGifFrame::SetBitmapCached(bool cached) {
  if (cached)
    FrameBitmap();
  else
    DiscardFrameBitmap();
}

// Picture -> frame

void TGifFrame::ReplaceFromGraphic(const TBitmap* picture) {
  DiscardFrameBitmap();
  if (picture)
    AssignBitmap(*picture);
  else
    ResetFrame();
}

void TGifFrame::AssignBitmap(const TBitmap& picture) {
  ResetFrame();
  if (picture.Empty()) return;
  SetFrameWidth(picture.Width());
  SetFrameHeight(picture.Height());

  std::unique_ptr<TBitmap> source;
  if (picture.IsIndexed()) {
    source = std::make_unique<TBitmap>(picture);
    source->ClearMask();
  } else {
    source = std::make_unique<TBitmap>(ReduceBitmapColors(picture, owner_->ConversionReduction,
                                                          owner_->ConversionDither, TPalette{},
                                                          owner_->ConversionBits()));
  }
  if (source->Empty()) {
    // An unusable reduction (unknown method, empty palette) leaves a blank frame.
    ResetFrame();
    return;
  }
  // The source stays ours until the pixels are read: importing its palette drops
  // whatever the frame had cached.
  const TBitmap& bitmap = *source;
  AllocatePixels();
  owner_->ReportProgress(this, ProgressStarted, 0, false, GifText::Converting);
  try {
    if (bitmap.IsIndexed()) colorMap_.ImportPaletteHandle(std::make_shared<const TPalette>(bitmap.Palette()));
    TColorIndexTable table;
    for (int y = 0; y < height_; ++y) {
      if ((y & (ProgressRowStep - 1)) == 0)
        owner_->ReportProgress(this, ProgressRunning, y * 100 / height_, false, GifText::Converting);
      uint8_t* dst = pixels_.MutableData() + size_t(y) * width_;
      const uint8_t* row = bitmap.ScanLine(y);
      switch (bitmap.BitsPerPixel()) {
        case 8: std::memcpy(dst, row, width_); break;
        case 1:
        case 4:
          for (int x = 0; x < width_; ++x) dst[x] = uint8_t(bitmap.IndexAt(x, y));
          break;
        default:
          for (int x = 0; x < width_; ++x, row += 3)
            dst[x] = uint8_t(table.IndexOf((uint32_t(row[0]) << 16) | (uint32_t(row[1]) << 8) | row[2], colorMap_));
      }
    }
    bitmap_ = std::move(source);
    AdoptControlExtension();
    if (picture.Transparent()) ApplyTransparencyMask(picture.Mask());
    if (!picture.IsIndexed() && SourceColorsFit(picture)) {
      auto copy = std::make_shared<TBitmap>(picture);
      copy->ClearMask();  // the frame's transparency is its own
      KeepSourceColors(std::move(copy));
    }
  } catch (...) {
    owner_->ReportProgress(this, ProgressEnded, 0, owner_->PaletteModified, GifText::Converting);
    throw;
  }
  owner_->ReportProgress(this, ProgressEnded, 100, owner_->PaletteModified, GifText::Converting);
}

bool TGifFrame::SourceColorsFit(const TBitmap& picture) const {
  if (picture.BitsPerPixel() != 24 || picture.Width() != width_ || picture.Height() != height_) return false;
  uint64_t kept = 0;
  if (owner_)
    for (const auto& frame : owner_->FrameItems()) kept += frame.get() == this ? 0 : frame->SourceColorsBytes();
  return kept + picture.Pixels().size() <= SourceColorsBudget;
}

void TGifFrame::KeepSourceColors(std::shared_ptr<const TBitmap> picture) {
  source_.reset();
  if (!picture || IsBlank() || !SourceColorsFit(*picture)) return;
  auto source = std::make_shared<TSourceColors>();
  source->picture = std::move(picture);
  source->shown.ShareWith(pixels_);
  const TGifColorMap& map = EffectiveColorMap();
  source->colors.assign(map.Entries(), map.Entries() + map.ColorCount());
  source_ = std::move(source);
}

const TBitmap* TGifFrame::SourceColors() {
  if (!source_) return nullptr;
  // Still true when every pixel that is not transparent shows the colour it showed
  // when they were kept: reordered maps, pixels made transparent and moved frames
  // change nothing a reduction would see.
  const TSourceColors& s = *source_;
  const TGifColorMap& map = EffectiveColorMap();
  const int t = HasTransparency() ? TransparentIndex() : -1;
  bool same = !IsBlank() && s.shown.size() == pixels_.size() && s.picture->Width() == width_ &&
              s.picture->Height() == height_;
  if (same && !s.shown.SharesWith(pixels_)) {
    const uint8_t* now = pixels_.data();
    const uint8_t* then = s.shown.data();
    const int count = map.ColorCount(), thenCount = int(s.colors.size());
    for (size_t i = 0, n = pixels_.size(); i < n && same; ++i) {
      if (now[i] == t) continue;
      same = now[i] < count && then[i] < thenCount && map.EntryAt(now[i]) == s.colors[then[i]];
    }
  } else if (same) {
    const int count = std::min(map.ColorCount(), int(s.colors.size()));
    same = map.ColorCount() == int(s.colors.size());
    for (int i = 0; i < count && same; ++i) same = map.EntryAt(i) == s.colors[size_t(i)];
  }
  if (!same) source_.reset();
  return source_ ? source_->picture.get() : nullptr;
}

// A frame refilled from a picture keeps the control block it already had (its
// delay, disposal and input flag), but no longer its transparency: the index
// belonged to the old colours. The picture's own mask may set it again.
void TGifFrame::AdoptControlExtension() {
  if (control_) return;
  for (const auto& extension : extensions_)
    if (auto* gce = dynamic_cast<TGifGraphicControlExtension*>(extension.get())) {
      control_ = gce;
      if (gce->TransparencyOn()) gce->SetTransparencyOn(false);
      gce->SetTransparentIndex(0);
      return;
    }
}

void TGifFrame::ApplyTransparencyMask(const std::vector<uint8_t>& mask) {
  colorMap_.OptimizeOrder();
  if (colorMap_.ColorCount() == 0 || colorMap_.ColorCount() == TGifColorMap::MaxColors) return;
  const int t = colorMap_.AppendColor(clBlack);
  bool changed = false;
  size_t n = std::min(mask.size(), pixels_.size());
  uint8_t* pixels = pixels_.MutableData();
  for (size_t i = 0; i < n; ++i)
    if (mask[i]) {
      pixels[i] = uint8_t(t);
      changed = true;
    }
  if (!changed) {
    colorMap_.RemoveColorAt(t);
    return;
  }
  // The pixels changed under the cached picture.
  DiscardFrameBitmap();
  DiscardFrameMask();
  if (control_) {
    control_->SetTransparencyOn(true);
    control_->SetTransparentIndex(t);
    return;
  }
  auto gce = std::make_unique<TGifGraphicControlExtension>(this);
  gce->SetTransparencyOn(true);
  gce->SetTransparentIndex(t);
  extensions_.AppendItem(std::move(gce));
}

// Document

int TGifDocument::AppendFrame(const TBitmap& picture) {
  std::unique_ptr<TGifFrame> frame = NewFrame();
  frame->AssignBitmap(picture);
  return AppendFrame(std::move(frame));
}

void TGifDocument::AssignBitmap(const TBitmap& picture) {
  ClearDocument();
  AppendFrame(picture);
}

TBitmap* TGifDocument::ScreenBitmap() {
  if (Empty()) return nullptr;
  if (screenBitmap_) return screenBitmap_.get();
  TGifFrame* first = frames_.FrameAt(0);
  // The screen's size comes from the file: a few bytes can ask for a 65535 x 65535
  // screen of 24-bit pixels. It is made within the document's budget, together with
  // the first frame's bitmap that it is painted from.
  const bool sameSize = first->FrameWidth() == Width() && first->FrameHeight() == Height() && !first->IsBlank();
  const uint64_t area = uint64_t(Width()) * uint64_t(Height());
  uint64_t bytes = sameSize ? area : 3 * area;
  if (!first->IsBitmapCached() && !first->IsBlank()) bytes += uint64_t(first->FrameWidth()) * first->FrameHeight();
  CheckPixelBudget(bytes, GifText::ScreenBudgetExceeded);
  auto screen = std::make_unique<TBitmap>();
  if (sameSize && first->FrameBitmap()) {
    *screen = *first->FrameBitmap();
  } else {
    // The first frame at its place, opaque; the rest stays black.
    *screen = TBitmap(Width(), Height(), 24);
    if (const TBitmap* bitmap = first->FrameBitmap()) {
      for (int y = 0; y < bitmap->Height() && first->FrameTop() + y < Height(); ++y)
        for (int x = 0; x < bitmap->Width() && first->FrameLeft() + x < Width(); ++x)
          screen->SetColorAt(first->FrameLeft() + x, first->FrameTop() + y, bitmap->ColorAt(x, y));
    }
    screen->SetPalette(PaletteOf(Palette()));
  }
  screen->OnChange = [this](TPersistent*) { Changed(); };
  screenBitmap_ = std::move(screen);
  return screenBitmap_.get();
}
