/*
 * Keeps a colour map's entries for the global and local maps alike: lookups, appends, removals and
 * bulk imports hold a capacity rounded by ColorMapCapacityFor, and several edits call
 * NotifyChanged, which drops the cached palette of the document or frame. SortByUse counts pixel
 * use through the subclass's CountColorUse, orders entries by decreasing count, rewrites pixels
 * through RemapPixels and keeps only used entries. The global map acts on every frame whose
 * effective map it is; a local map acts on its own frame.
 */
#include "gif_color_map.h"

#include <cstring>

#include "gif_document.h"
#include "gif_errors.h"
#include "gif_frame.h"
#include "gif_stream.h"

// Example: 10 gives 16, 20 gives 32, 33 gives 64, and 250 gives 256 through the cap.
int ColorMapCapacityFor(int n) {
  if (n <= 16) return 16;
  int capacity = (n + 31) / 32 * 32;
  return capacity > 256 ? 256 : capacity;
}

void TGifColorMap::SplitColor(TColor c, uint8_t& r, uint8_t& g, uint8_t& b) {
  TRGB rgb = ColorToRGB(c);
  r = rgb.r;
  g = rgb.g;
  b = rgb.b;
}

TColor TGifColorMap::ColorAt(int index) {
  // An index outside the map only warns and reads entry 0; only an empty map raises.
  if (index < 0 || index >= ColorCount()) {
    ReportWarning(SeverityWarning, GifText::InvalidColorIndex);
    if (colors_.empty()) RaiseEngineError(GifText::ColorTableEmpty);
    index = 0;
  }
  return RGBToColor(colors_[size_t(index)]);
}

void TGifColorMap::SetColorAt(int index, TColor color) {
  if (index < 0 || index >= ColorCount()) RaiseEngineError(GifText::InvalidColorIndex);
  colors_[size_t(index)] = ColorToRGB(color);
  NotifyChanged();
}

int TGifColorMap::FindColor(TColor color) const {
  TRGB c = ColorToRGB(color);
  if (sortedByUse_) {
    // The most used entry comes first.
    for (int i = 0; i < ColorCount(); ++i)
      if (colors_[size_t(i)] == c) return i;
  } else {
    // Unsorted maps search from the end, so among equal entries the highest index is returned.
    for (int i = ColorCount() - 1; i >= 0; --i)
      if (colors_[size_t(i)] == c) return i;
  }
  return -1;
}

int TGifColorMap::AppendColor(TColor color) {
  // A 257th entry is refused; the new entry has no use count, so the map no longer counts as
  // sorted by use.
  if (ColorCount() >= MaxColors) RaiseEngineError(GifText::ColorTableOverflow);
  ReserveColors(ColorCount() + 1);
  colors_.push_back(ColorToRGB(color));
  sortedByUse_ = false;
  NotifyChanged();
  return ColorCount() - 1;
}

int TGifColorMap::FindOrAppendColor(TColor color) {
  int index = FindColor(color);
  return index >= 0 ? index : AppendColor(color);
}

void TGifColorMap::RemoveColorAt(int index) {
  if (index < 0 || index >= ColorCount()) RaiseEngineError(GifText::InvalidColorIndex);
  colors_.erase(colors_.begin() + index);
  sortedByUse_ = false;
  NotifyChanged();
}

void TGifColorMap::ClearColors() {
  colors_.clear();
  colors_.shrink_to_fit();
  capacity_ = 0;
  sortedByUse_ = false;
}

void TGifColorMap::ReserveColors(int count) {
  // Capacity only grows: a count below it changes nothing, and a count at or above it is rounded
  // up again.
  if (count < capacity_) return;
  capacity_ = ColorMapCapacityFor(count);
  colors_.reserve(size_t(capacity_));
}

void TGifColorMap::ImportPaletteHandle(const TPaletteHandle& palette) {
  ClearColors();
  // A null or empty palette leaves the map empty with no change notice; more than 256 colours are
  // cut to 256.
  if (!palette || palette->empty()) return;
  size_t n = std::min<size_t>(palette->size(), MaxColors);
  ReserveColors(int(n));
  colors_.assign(palette->begin(), palette->begin() + long(n));
  NotifyChanged();
}

void TGifColorMap::ImportColorTable(const TRGB* table, int count) {
  ClearColors();
  if (count <= 0) return;
  count = std::min(count, MaxColors);
  ReserveColors(count);
  colors_.assign(table, table + count);
  NotifyChanged();
}

TPaletteHandle TGifColorMap::MakePaletteHandle() const {
  if (colors_.empty()) return nullptr;
  return std::make_shared<const TPalette>(colors_.begin(), colors_.end());
}

void TGifColorMap::ReplaceEntries(std::vector<TRGB> colors) {
  // The sort flag is kept as it was and no notice is sent; callers set both themselves.
  if (colors.size() > size_t(MaxColors)) colors.resize(MaxColors);
  ReserveColors(int(colors.size()));
  colors_ = std::move(colors);
}

void TGifColorMap::ReadEntries(TStream& stream, int count) {
  ClearColors();
  ReserveColors(count);
  std::vector<TRGB> colors(static_cast<size_t>(count));
  static_assert(sizeof(TRGB) == 3);
  // TRGB is three bytes, so the entries are read straight from the stream as red, green, blue
  // triples.
  ReadExact(stream, colors.data(), size_t(count) * 3);
  colors_ = std::move(colors);
}

void TGifColorMap::WriteEntries(TStream& stream) const {
  if (colors_.empty()) return;
  // The table on disk always holds a power of two entries; the rest are black.
  size_t total = size_t(1) << RequiredBits();
  std::vector<uint8_t> bytes(total * 3, 0);
  std::memcpy(bytes.data(), colors_.data(), colors_.size() * 3);
  stream.Write(bytes.data(), bytes.size());
}

void TGifColorMap::Assign(const TGifColorMap& source) {
  // Copying onto itself would notify for nothing, so it returns early.
  if (&source == this) return;
  colors_ = source.colors_;
  capacity_ = source.capacity_;
  sortedByUse_ = source.sortedByUse_;
  NotifyChanged();
}

void TGifColorMap::FillUseCounts(TColorUseCounts& counts) const {
  counts.resize(colors_.size());
  // Each pair starts at count 0 with its own index, so after sorting the second value tells where
  // an entry came from.
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = {0, int(i)};
}

namespace {
void CountFramePixels(const TGifFrame& frame, TColorUseCounts& counts) {
  if (frame.IsBlank()) return;
  uint64_t histogram[256] = {};
  const uint8_t* p = frame.PixelData();
  // Every byte value is tallied, so indexes past the map count but never reach counts; each tally
  // is capped at 0x3FFFFFFF before it is added to an int.
  for (size_t i = 0, n = frame.PixelDataSize(); i < n; ++i) ++histogram[p[i]];
  for (size_t v = 0; v < counts.size(); ++v) counts[v].first += int(std::min<uint64_t>(histogram[v], 0x3FFFFFFF));
}

void RemapFramePixels(TGifFrame& frame, const uint8_t* table) {
  if (uint8_t* p = frame.PixelData())
    for (size_t i = 0, n = frame.PixelDataSize(); i < n; ++i) p[i] = table[p[i]];
  if (frame.HasTransparency() && frame.ControlExtension()) {
    // An index past the map (a common trick for a map that is full) stays as it is:
    // setting it again would be refused as outside the map.
    auto* gce = frame.ControlExtension();
    const int t = gce->TransparentIndex();
    // Only a transparent index the table moves is set again.
    if (table[t] != t) gce->SetTransparentIndex(table[t]);
  }
  // The cached bitmap was painted from the old indexes and no longer matches.
  frame.DiscardFrameBitmap();
}

// Sorts (count, index) pairs by decreasing count. This exact partitioning decides the
// order of equal counts, which stored files may depend on, so it is kept as is.
void QuickSortByCount(TColorUseCounts& pairs, int left, int right) {
  do {
    int i = left, j = right;
    int pivot = pairs[size_t((left + right) / 2)].first;
    do {
      while (pairs[size_t(i)].first > pivot) ++i;
      while (pairs[size_t(j)].first < pivot) --j;
      if (i <= j) {
        std::swap(pairs[size_t(i)], pairs[size_t(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurses on the left part and loops on the right one.
    if (left < j) QuickSortByCount(pairs, left, j);
    left = i;
  } while (left < right);
}
}  // namespace

bool SortByUse(TGifColorMap& map) {
  int n = map.ColorCount();
  if (n < 2) return false;
  // The flag is set even when the order turns out unchanged.
  map.SetSortedByUse(true);
  TColorUseCounts pairs;
  map.CountColorUse(pairs);
  QuickSortByCount(pairs, 0, n - 1);
  bool unchanged = true;
  for (int i = 0; i < n; ++i)
    if (pairs[size_t(i)].second != i) unchanged = false;
  if (unchanged) return true;

  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
  // Indexes past the map keep their value; each used entry i goes to its rank. Example: counts
  // {0,5,2} sort to (5,1),(2,2),(0,0), so 1 becomes 0, 2 becomes 1 and 0 becomes 2.
  for (int i = 0; i < n; ++i) table[pairs[size_t(i)].second] = uint8_t(i);
  map.RemapPixels(table);
  std::vector<TRGB> sorted;
  sorted.reserve(size_t(n));
  // Descending order puts zero counts last, so the loop stops at the first and unused entries are
  // dropped; in the example two entries stay.
  for (int i = 0; i < n && pairs[size_t(i)].first > 0; ++i)
    sorted.push_back(map.EntryAt(pairs[size_t(i)].second));
  map.ReplaceEntries(std::move(sorted));
  // ReplaceEntries sends no notice, so the cached palette is dropped here.
  map.NotifyChanged();
  return true;
}

// Global map

void TGifGlobalColorMap::ReportWarning(WarningSeverity severity, const std::string& message) {
  ReportDocumentWarning(document_, this, severity, message);
}

void TGifGlobalColorMap::CountColorUse(TColorUseCounts& counts) {
  FillUseCounts(counts);
  // A frame with its own map does not count towards the global map.
  for (const auto& frame : document_->FrameItems())
    if (&frame->EffectiveColorMap() == this) CountFramePixels(*frame, counts);
}

void TGifGlobalColorMap::RemapPixels(const uint8_t* table) {
  for (const auto& frame : document_->FrameItems())
    if (&frame->EffectiveColorMap() == this) RemapFramePixels(*frame, table);
}

void TGifGlobalColorMap::OptimizeOrder() {
  // An empty document has no pixels to count, so the order is left as it is.
  if (!document_->Empty()) SortByUse(*this);
}

// The document's palette was made from these entries and is dropped.
void TGifGlobalColorMap::NotifyChanged() { document_->SetPalette(nullptr); }

// Local map

void TGifLocalColorMap::ReportWarning(WarningSeverity severity, const std::string& message) {
  ReportDocumentWarning(frame_->OwnerDocument(), this, severity, message);
}

void TGifLocalColorMap::CountColorUse(TColorUseCounts& counts) {
  FillUseCounts(counts);
  CountFramePixels(*frame_, counts);
}

void TGifLocalColorMap::RemapPixels(const uint8_t* table) { RemapFramePixels(*frame_, table); }

void TGifLocalColorMap::OptimizeOrder() { SortByUse(*this); }

// The frame's palette was made from these entries and is dropped.
void TGifLocalColorMap::NotifyChanged() { frame_->SetFramePalette(nullptr); }
