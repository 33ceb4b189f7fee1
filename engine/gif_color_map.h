// Colour maps: the global map of the logical screen and each frame's local map.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "bitmap.h"
#include "gif_types.h"

class TStream;
class TGifDocument;
class TGifFrame;

// A palette "handle": shared, immutable once made. Identity is the pointer.
using TPaletteHandle = std::shared_ptr<const TPalette>;

// One (use count, entry index) pair per colour map entry.
using TColorUseCounts = std::vector<std::pair<int, int>>;

class TGifColorMap : public TPersistent {
public:
  static constexpr int MaxColors = 256;

  TGifColorMap() = default;
  TGifColorMap(const TGifColorMap&) = delete;
  TGifColorMap& operator=(const TGifColorMap&) = delete;

  int ColorCount() const { return int(colors_.size()); }
  int Capacity() const { return capacity_; }
  bool IsSortedByUse() const { return sortedByUse_; }
  void SetSortedByUse(bool sorted) { sortedByUse_ = sorted; }
  const TRGB* Entries() const { return colors_.data(); }
  TRGB EntryAt(int i) const { return colors_[size_t(i)]; }

  TColor ColorAt(int index);
  void SetColorAt(int index, TColor color);
  int FindColor(TColor color) const;
  int AppendColor(TColor color);
  int FindOrAppendColor(TColor color);
  void RemoveColorAt(int index);
  void ClearColors();
  void ReserveColors(int count);
  void ImportPaletteHandle(const TPaletteHandle& palette);
  void ImportColorTable(const TRGB* table, int count);
  TPaletteHandle MakePaletteHandle() const;
  int RequiredBits() const { return BitsForColors(ColorCount()); }

  static void SplitColor(TColor c, uint8_t& r, uint8_t& g, uint8_t& b);
  static TColor JoinColor(uint8_t r, uint8_t g, uint8_t b) { return RGBToColor(r, g, b); }

  void ReadEntries(TStream& stream, int count);
  void WriteEntries(TStream& stream) const;

  // Same entries, count, capacity and sort flag; then NotifyChanged.
  void Assign(const TGifColorMap& source);
  // Entries replaced in bulk (at most 256), without a change notice.
  void ReplaceEntries(std::vector<TRGB> colors);

  virtual void ReportWarning(WarningSeverity severity, const std::string& message) = 0;
  virtual void CountColorUse(TColorUseCounts& counts) = 0;
  virtual void RemapPixels(const uint8_t* table) = 0;
  virtual void OptimizeOrder() = 0;
  virtual void NotifyChanged() = 0;

protected:
  // Entries as read or replaced in bulk, without a change notice.
  void FillUseCounts(TColorUseCounts& counts) const;

private:
  std::vector<TRGB> colors_;
  int capacity_ = 0;
  bool sortedByUse_ = false;
};

class TGifGlobalColorMap : public TGifColorMap {
public:
  explicit TGifGlobalColorMap(TGifDocument* document) : document_(document) {}
  void ReportWarning(WarningSeverity severity, const std::string& message) override;
  void CountColorUse(TColorUseCounts& counts) override;
  void RemapPixels(const uint8_t* table) override;
  void OptimizeOrder() override;
  void NotifyChanged() override;

private:
  TGifDocument* document_;
};

class TGifLocalColorMap : public TGifColorMap {
public:
  explicit TGifLocalColorMap(TGifFrame* frame) : frame_(frame) {}
  void ReportWarning(WarningSeverity severity, const std::string& message) override;
  void CountColorUse(TColorUseCounts& counts) override;
  void RemapPixels(const uint8_t* table) override;
  void OptimizeOrder() override;
  void NotifyChanged() override;

private:
  TGifFrame* frame_;
};

// Sorts the map by decreasing use and drops unused entries (pixels are remapped);
// false when the map has fewer than two entries.
bool SortByUse(TGifColorMap& map);

// Capacity for a request of n entries: 16 for 16 or fewer, else the next multiple
// of 32, never above 256.
int ColorMapCapacityFor(int n);
