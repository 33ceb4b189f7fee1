// The optimizer's colour-map steps: maps sorted by use, frames moved to the global
// map or every map merged into one; and the merging of every colour map into one
// global map. The global map's order for narrow codes is in gif_code_size_order.cpp.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "gif_optimizer_steps.h"

using namespace optimizer_steps;

namespace {

// The quicksort the colour maps use: its partitioning decides the order of equal keys,
// and stored files depend on it, so every sort of entries here goes the same way.
template <class T, class Key>
void QuickSortDescending(std::vector<T>& items, int left, int right, Key key) {
  if (right <= left) return;
  do {
    int i = left, j = right;
    auto pivot = key(items[size_t((left + right) / 2)]);
    do {
      while (key(items[size_t(i)]) > pivot) ++i;
      while (key(items[size_t(j)]) < pivot) --j;
      if (i <= j) {
        std::swap(items[size_t(i)], items[size_t(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) QuickSortDescending(items, left, j, key);
    left = i;
  } while (left < right);
}

// Squared distance in red, green and blue.
int ColorDistance(TRGB a, TRGB b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The bytes the document takes in a file (saved quietly: no progress is reported).
size_t DocumentSize(TGifDocument& document) {
  TMemoryStream stream;
  document.ScreenHeader().SaveToStream(stream);
  for (const auto& frame : document.FrameItems()) frame->SaveToStream(stream);
  return size_t(stream.Size()) + 1;
}

// The background colour is an index into the global map: after the map has changed it
// must name the same colour again, which viewers paint and restore-to-background
// shows. A colour no pixel used may have been dropped: it comes back in a slot the
// table holds anyway (its size is a power of two), else the nearest colour stands in.
void KeepBackgroundColor(TGifHeader& header, TGifColorMap& map, TRGB color) {
  const int count = map.ColorCount();
  if (header.BackgroundIndex() < count && map.EntryAt(header.BackgroundIndex()) == color) return;
  int index = map.FindColor(RGBToColor(color));
  if (index < 0 && count > 0 && count < (1 << map.RequiredBits())) index = map.AppendColor(RGBToColor(color));
  if (index < 0) {
    int best = INT_MAX;
    for (int i = 0; i < count; ++i) {
      const int d = ColorDistance(map.EntryAt(i), color);
      if (d < best) {
        best = d;
        index = i;
      }
    }
  }
  if (index >= 0) header.SetScreenBackgroundIndex(index);
}

// A frame whose colours the global map holds (or can take in slots its table has
// anyway) drops its own map and uses the global one, when that codes shorter: the
// local table alone may cost more than all its pixels.
bool UseGlobalColorsWhenShorter(TGifDocument& document, TGifFrame& frame, bool guarded) {
  TGifGlobalColorMap& global = document.ScreenColorMap();
  TGifLocalColorMap& local = frame.OwnColorMap();
  if (frame.IsBlank() || global.ColorCount() == 0 || local.ColorCount() == 0) return false;
  const int t = UsableTransparentIndex(frame);
  // A transparent index the sorted map no longer holds shows no pixel: on the global
  // map it would name a colour, so the flag goes.
  const bool deadTransparency = frame.HasTransparency() && t < 0;
  std::array<bool, 256> shown{};
  const uint8_t* pixels = frame.PixelData();
  for (size_t i = 0, n = frame.PixelDataSize(); i < n; ++i) shown[pixels[i]] = true;
  if (t >= 0) shown[size_t(t)] = false;
  // Local index -> global index; colours the global map lacks go into its spare slots.
  const int oldCount = global.ColorCount(), room = 1 << global.RequiredBits();
  std::array<int, 256> table;
  table.fill(-1);
  std::vector<TRGB> added;
  std::array<bool, 256> used{};
  for (int i = 0; i < local.ColorCount(); ++i) {
    if (!shown[size_t(i)]) continue;
    int g = global.FindColor(RGBToColor(local.EntryAt(i)));
    if (g < 0) {
      for (size_t k = 0; k < added.size() && g < 0; ++k)
        if (added[k] == local.EntryAt(i)) g = oldCount + int(k);
      if (g < 0) {
        if (oldCount + int(added.size()) >= room) return false;
        g = oldCount + int(added.size());
        added.push_back(local.EntryAt(i));
      }
    }
    table[size_t(i)] = g;
    used[size_t(g)] = true;
  }
  int newT = -1;
  if (t >= 0) {
    // Any global entry the frame does not show serves as its transparent index.
    for (int g = oldCount + int(added.size()) - 1; g >= 0 && newT < 0; --g)
      if (!used[size_t(g)]) newT = g;
    if (newT < 0) {
      if (oldCount + int(added.size()) >= room) return false;
      newT = oldCount + int(added.size());
      added.push_back(TRGB{});
    }
  }
  const size_t before = CodedSize(frame);
  const std::vector<TRGB> localColors(local.Entries(), local.Entries() + local.ColorCount());
  const std::vector<uint8_t> oldPixels(pixels, pixels + frame.PixelDataSize());
  const bool sorted = global.IsSortedByUse(), localSorted = local.IsSortedByUse();
  for (const TRGB& c : added) global.AppendColor(RGBToColor(c));
  global.SetSortedByUse(sorted);
  uint8_t* p = frame.PixelData();
  for (size_t i = 0, n = frame.PixelDataSize(); i < n; ++i) p[i] = uint8_t(p[i] == t ? newT : table[p[i]]);
  local.ClearColors();
  if (t >= 0) frame.ControlExtension()->SetTransparentIndex(newT);
  if (deadTransparency) frame.ControlExtension()->SetTransparencyOn(false);
  if (!guarded || CodedSize(frame) < before) {
    frame.DiscardFrameBitmap();
    frame.DiscardFrameMask();
    frame.SetFramePalette(nullptr);
    return true;
  }
  // Back as it was.
  std::memcpy(p, oldPixels.data(), oldPixels.size());
  local.ReplaceEntries(localColors);
  local.SetSortedByUse(localSorted);
  if (t >= 0) frame.ControlExtension()->SetTransparentIndex(t);
  if (deadTransparency) frame.ControlExtension()->SetTransparencyOn(true);
  while (global.ColorCount() > oldCount) global.RemoveColorAt(global.ColorCount() - 1);
  global.SetSortedByUse(sorted);
  return false;
}

// Pixels on the global map that show a colour an earlier entry holds too take that
// entry, so sorting keeps one entry per colour. Entries some frame uses as its
// transparent index stay apart: the same colour shown there must stay visible.
void JoinRepeatedGlobalColors(TGifDocument& document) {
  TGifGlobalColorMap& global = document.ScreenColorMap();
  std::array<bool, 256> transparent{};
  for (const auto& frame : document.FrameItems())
    if (frame->OwnColorMap().ColorCount() == 0 && frame->TransparentIndex() >= 0)
      transparent[size_t(frame->TransparentIndex())] = true;
  std::array<uint8_t, 256> table;
  bool any = false;
  for (int i = 0; i < 256; ++i) {
    table[size_t(i)] = uint8_t(i);
    if (i >= global.ColorCount() || transparent[size_t(i)]) continue;
    for (int j = 0; j < i; ++j)
      if (!transparent[size_t(j)] && global.EntryAt(j) == global.EntryAt(i)) {
        table[size_t(i)] = uint8_t(j);
        any = true;
        break;
      }
  }
  if (!any) return;
  for (const auto& frame : document.FrameItems()) {
    if (frame->IsBlank() || frame->OwnColorMap().ColorCount() > 0) continue;
    uint8_t* p = frame->PixelData();
    const int t = frame->TransparentIndex();
    for (size_t i = 0, n = frame->PixelDataSize(); i < n; ++i)
      if (p[i] != t) p[i] = table[p[i]];
    frame->DiscardFrameBitmap();
  }
}

// Whether every colour the frames show fits one map, with an entry for transparency
// when some frame shows it: then merging every map into the global one loses nothing.
bool ColorsFitOneMap(TGifDocument& document) {
  std::vector<uint32_t> colors;
  bool transparent = false;
  for (const auto& frame : document.FrameItems()) {
    if (frame->IsBlank()) continue;
    const TGifColorMap& map = frame->EffectiveColorMap();
    const int t = frame->TransparentIndex();
    std::array<bool, 256> shown{};
    const uint8_t* p = frame->PixelData();
    for (size_t i = 0, n = frame->PixelDataSize(); i < n; ++i) shown[p[i]] = true;
    for (int i = 0; i < 256; ++i) {
      if (!shown[size_t(i)]) continue;
      if (i == t) {
        transparent = true;
        continue;
      }
      if (i >= map.ColorCount()) return false;
      const TRGB c = map.EntryAt(i);
      colors.push_back(uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16);
    }
  }
  std::sort(colors.begin(), colors.end());
  colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
  return colors.size() + (transparent ? 1 : 0) <= 256;
}

int ColorValue(const THistogramEntry* e) { return e->EntryColor.r + e->EntryColor.g * 256 + e->EntryColor.b * 65536; }

}  // namespace

namespace optimizer_steps {

TColorMapState::TColorMapState(TGifDocument& document) {
  TGifGlobalColorMap& map = document.ScreenColorMap();
  global.assign(map.Entries(), map.Entries() + map.ColorCount());
  globalSorted = map.IsSortedByUse();
  background = document.ScreenHeader().BackgroundIndex();
  for (const auto& frame : document.FrameItems()) {
    const TGifGraphicControlExtension* gce = frame->ControlExtension();
    frames.push_back({frame->IsBlank() ? std::vector<uint8_t>()
                                       : std::vector<uint8_t>(frame->PixelData(), frame->PixelData() + frame->PixelDataSize()),
                      std::vector<TRGB>(frame->OwnColorMap().Entries(),
                                        frame->OwnColorMap().Entries() + frame->OwnColorMap().ColorCount()),
                      frame->OwnColorMap().IsSortedByUse(), gce ? gce->TransparentIndex() : 0,
                      gce && gce->TransparencyOn()});
  }
}

void TColorMapState::Restore(TGifDocument& document) const {
  TGifGlobalColorMap& map = document.ScreenColorMap();
  map.ReplaceEntries(global);
  map.SetSortedByUse(globalSorted);
  map.NotifyChanged();
  if (document.ScreenHeader().BackgroundIndex() != background)
    document.ScreenHeader().SetScreenBackgroundIndex(background);
  size_t i = 0;
  for (const auto& frame : document.FrameItems()) {
    const Frame& f = frames[i++];
    if (!f.pixels.empty()) std::memcpy(frame->PixelData(), f.pixels.data(), f.pixels.size());
    frame->OwnColorMap().ReplaceEntries(f.local);
    frame->OwnColorMap().SetSortedByUse(f.localSorted);
    frame->OwnColorMap().NotifyChanged();
    if (TGifGraphicControlExtension* gce = frame->ControlExtension()) {
      gce->SetTransparencyOn(f.transparencyOn);
      gce->RestoreTransparentIndex(uint8_t(f.transparentIndex));
    }
    frame->DiscardFrameBitmap();
    frame->DiscardFrameMask();
  }
}

void DropLocalEntriesNoPixelShows(TGifDocument& document, TOptimizeProgress& progress) {
  for (const auto& frame : document.FrameItems()) {
    TGifLocalColorMap& local = frame->OwnColorMap();
    if (frame->IsBlank() || local.ColorCount() <= 2) continue;
    // Pixels the merge made transparent may have been the last to show an entry.
    const int t = UsableTransparentIndex(*frame);
    std::array<bool, 256> kept{};
    const uint8_t* p = frame->PixelData();
    for (size_t i = 0, n = frame->PixelDataSize(); i < n; ++i) kept[p[i]] = true;
    if (t >= 0) kept[size_t(t)] = true;
    std::array<uint8_t, 256> table{};
    std::vector<TRGB> colors;
    bool outside = false;
    for (int i = 0; i < 256; ++i) {
      if (!kept[size_t(i)]) continue;
      if (i >= local.ColorCount()) {
        outside = true;  // an index past the map stays as it is: leave this frame
        break;
      }
      table[size_t(i)] = uint8_t(colors.size());
      colors.push_back(local.EntryAt(i));
    }
    // Only a smaller table saves bytes.
    if (outside || colors.empty() || BitsForColors(int(colors.size())) >= local.RequiredBits()) continue;
    const size_t before = CodedSize(*frame);
    const std::vector<TRGB> oldColors(local.Entries(), local.Entries() + local.ColorCount());
    const std::vector<uint8_t> oldPixels(p, p + frame->PixelDataSize());
    const bool sorted = local.IsSortedByUse();
    uint8_t* pixels = frame->PixelData();
    for (size_t i = 0, n = frame->PixelDataSize(); i < n; ++i) pixels[i] = table[pixels[i]];
    local.ReplaceEntries(colors);
    local.SetSortedByUse(sorted);
    TGifGraphicControlExtension* gce = frame->ControlExtension();
    const int oldT = gce ? gce->TransparentIndex() : 0;
    if (gce && t >= 0) gce->RestoreTransparentIndex(table[size_t(t)]);
    if (CodedSize(*frame) < before) {
      frame->DiscardFrameBitmap();
      frame->DiscardFrameMask();
      frame->SetFramePalette(nullptr);
      progress.FrameChanged();
      continue;
    }
    std::memcpy(pixels, oldPixels.data(), oldPixels.size());
    local.ReplaceEntries(oldColors);
    local.SetSortedByUse(sorted);
    if (gce) gce->RestoreTransparentIndex(uint8_t(oldT));
  }
}

void OptimizeColorMaps(TGifDocument& document, TOptimizeProgress& progress, bool shareMaps) {
  TGifGlobalColorMap& global = document.ScreenColorMap();
  auto sortGlobal = [&] {
    if (global.ColorCount() == 0) return;
    TGifHeader& header = document.ScreenHeader();
    int background = header.BackgroundIndex();
    bool hadBackground = background < global.ColorCount();
    TRGB backgroundColor = hadBackground ? global.EntryAt(background) : TRGB{};
    global.OptimizeOrder();
    if (hadBackground) KeepBackgroundColor(header, global, backgroundColor);
  };
  for (const auto& frame : document.FrameItems()) {
    progress.Done();
    if (frame->OwnColorMap().ColorCount() == 0) continue;
    frame->OwnColorMap().OptimizeOrder();
    progress.FrameChanged();
  }
  bool anyLocal = false;
  for (const auto& frame : document.FrameItems()) anyLocal |= frame->OwnColorMap().ColorCount() > 0;
  // Frames with their own map may move to the global map (before it is sorted, while
  // it still holds their colours); the whole document decides whether that pays.
  [&] {
    if (!anyLocal || global.ColorCount() == 0) {
      sortGlobal();
      return;
    }
    const TColorMapState before(document);
    JoinRepeatedGlobalColors(document);
    bool moved = false;
    for (const auto& frame : document.FrameItems()) moved |= UseGlobalColorsWhenShorter(document, *frame, false);
    if (!moved) {
      sortGlobal();
      return;
    }
    sortGlobal();
    const size_t withMoves = DocumentSize(document);
    before.Restore(document);
    sortGlobal();
    if (DocumentSize(document) <= withMoves) return;
    before.Restore(document);
    JoinRepeatedGlobalColors(document);
    for (const auto& frame : document.FrameItems()) UseGlobalColorsWhenShorter(document, *frame, false);
    sortGlobal();
  }();
  // Or every map merged into one global map of the colours in use, when they fit it:
  // several small local maps may cost more than one shared map, above all when the
  // merge step needs a transparent entry. (Alone, this step keeps each frame's map as
  // a reduction to fewer colours left it.)
  if (!shareMaps) return;
  anyLocal = false;
  for (const auto& frame : document.FrameItems()) anyLocal |= frame->OwnColorMap().ColorCount() > 0;
  if (!anyLocal || !ColorsFitOneMap(document)) return;
  const TColorMapState kept(document);
  const size_t keptSize = DocumentSize(document);
  TColorMapOptimizer merger(document);
  merger.MergeMaps();
  // At the same size the shared map wins: the merge may find a free entry there for
  // its transparent pixels, where a full local map would have to grow.
  if (DocumentSize(document) <= keptSize)
    progress.FrameChanged();
  else
    kept.Restore(document);
}

}  // namespace optimizer_steps

// --- Histograms ---------------------------------------------------------------------

THistogram::THistogram(TGifColorMap& map) : Map(map), EntryCount(map.ColorCount()) {
  Entries.resize(size_t(EntryCount));
  List.reserve(size_t(EntryCount));
  for (int i = 0; i < EntryCount; ++i) {
    Entries[size_t(i)].OldIndex = i;
    Entries[size_t(i)].EntryColor = map.EntryAt(i);
    List.push_back(&Entries[size_t(i)]);
  }
}

bool THistogram::CountFramePixels(TGifFrame& frame) {
  if (frame.IsBlank()) return false;
  Frames.push_back(&frame);
  int t = frame.TransparentIndex();
  uint64_t counts[256] = {};
  uint8_t* p = frame.PixelData();
  size_t size = frame.PixelDataSize();
  bool outside = false;
  for (size_t i = 0; i < size; ++i) {
    if (p[i] >= EntryCount && p[i] != t) {
      p[i] = 0;
      outside = true;
    }
    ++counts[p[i]];
  }
  // Once per frame: a handler may show each warning to the user.
  if (outside) Map.ReportWarning(SeverityWarning, GifText::ColorNotInTable);
  bool transparent = t >= 0 && counts[t] > 0;
  for (int i = 0; i < EntryCount; ++i) {
    if (i == t) continue;
    uint64_t total = uint64_t(Entries[size_t(i)].UseCount) + counts[i];
    Entries[size_t(i)].UseCount = int(std::min<uint64_t>(total, INT_MAX));
  }
  if (t >= 0 && !transparent) {
    TGifGraphicControlExtension* gce = frame.ControlExtension();
    gce->SetTransparentIndex(0);
    gce->SetTransparencyOn(false);
  }
  return transparent;
}

void THistogram::DropUnusedEntries() {
  QuickSortDescending(List, 0, int(List.size()) - 1, [](const THistogramEntry* e) { return e->UseCount; });
  auto unused = std::find_if(List.begin(), List.end(), [](const THistogramEntry* e) { return e->UseCount == 0; });
  for (auto it = unused; it != List.end(); ++it) (*it)->UseCount = -1;
  List.erase(unused, List.end());
  EntryCount = int(List.size());
}

void THistogram::RemapFramePixels(bool useTransparency, int newTransparentIndex) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = 0;
  for (const THistogramEntry& e : Entries) table[e.OldIndex] = uint8_t(e.MergedIndex & 0xFF);
  for (TGifFrame* frame : Frames) {
    int t = frame->TransparentIndex();
    uint8_t* p = frame->PixelData();
    size_t size = frame->PixelDataSize();
    if (t >= 0 && useTransparency) {
      frame->ControlExtension()->SetTransparentIndex(newTransparentIndex);
      for (size_t i = 0; i < size; ++i) p[i] = p[i] == t ? uint8_t(newTransparentIndex) : table[p[i]];
    } else {
      for (size_t i = 0; i < size; ++i) p[i] = table[p[i]];
    }
  }
}

void TColorMapOptimizer::Execute() {
  Document.StopAllPainters();
  MergeMaps();
  Document.DiscardScreenBitmap();
  Document.NotifyChange();
}

void TColorMapOptimizer::MergeMaps() {
  TGifGlobalColorMap& global = Document.ScreenColorMap();
  TGifFrameList& frames = Document.FrameItems();
  TGifHeader& header = Document.ScreenHeader();
  int background = header.BackgroundIndex();
  bool hadBackground = background < global.ColorCount();
  TRGB backgroundColor = hadBackground ? global.EntryAt(background) : TRGB{};

  // Histograms: entries point into them, so the list is sized once.
  Histograms.clear();
  Histograms.reserve(size_t(frames.ItemCount()) + 1);
  if (global.ColorCount() > 0) {
    Histograms.emplace_back(global);
    for (const auto& frame : frames)
      if (!frame->IsBlank() && frame->OwnColorMap().ColorCount() == 0)
        UseTransparency |= Histograms.back().CountFramePixels(*frame);
    if (Histograms.back().Frames.empty()) Histograms.pop_back();
  }
  for (const auto& frame : frames) {
    if (frame->IsBlank() || frame->OwnColorMap().ColorCount() == 0) continue;
    Histograms.emplace_back(frame->OwnColorMap());
    UseTransparency |= Histograms.back().CountFramePixels(*frame);
  }

  MasterList.clear();
  for (THistogram& h : Histograms) {
    h.DropUnusedEntries();
    MasterList.insert(MasterList.end(), h.List.begin(), h.List.end());
  }
  int last = int(MasterList.size()) - 1;

  // Equal colours: the first of each run takes the counts of the others.
  QuickSortDescending(MasterList, 0, last, ColorValue);
  for (size_t i = 0; i < MasterList.size();) {
    size_t j = i + 1;
    for (; j < MasterList.size() && ColorValue(MasterList[j]) == ColorValue(MasterList[i]); ++j) {
      int64_t total = int64_t(MasterList[i]->UseCount) + MasterList[j]->UseCount;
      MasterList[i]->UseCount = int(std::min<int64_t>(total, INT_MAX));
      MasterList[j]->UseCount = 0;
      MasterList[j]->MergedWith = MasterList[i];
    }
    i = j;
  }

  QuickSortDescending(MasterList, 0, last, [](const THistogramEntry* e) { return e->UseCount; });
  int room = UseTransparency ? 255 : 256;
  TableCount = 0;
  for (THistogramEntry* e : MasterList) {
    if (TableCount >= room || e->UseCount == 0) break;
    e->MergedIndex = TableCount;
    Table[TableCount++] = e->EntryColor;
  }
  // Colours that found no room take the nearest kept colour (squared distance in red,
  // green and blue, as every colour lookup of the engine measures; the first of equal
  // distances wins). Nearness of the channel sums alone would put a blue on a red.
  for (THistogramEntry* e : MasterList) {
    if (e->MergedIndex < 256 || e->MergedWith) continue;
    int best = INT_MAX, chosen = 0;
    for (int i = 0; i < TableCount; ++i) {
      const int distance = ColorDistance(Table[i], e->EntryColor);
      if (distance < best) {
        best = distance;
        chosen = i;
      }
    }
    e->MergedIndex = chosen;
  }
  for (THistogramEntry* e : MasterList)
    if (e->MergedWith) e->MergedIndex = e->MergedWith->MergedIndex;

  if (UseTransparency) {
    NewTransparentIndex = TableCount;
    Table[TableCount++] = ColorToRGB(Document.Settings().ReservedTransparentColor);
  }
  for (const auto& frame : frames) frame->OwnColorMap().ClearColors();
  global.ImportColorTable(Table, TableCount);
  global.SetSortedByUse(true);
  if (hadBackground) KeepBackgroundColor(header, global, backgroundColor);
  for (THistogram& h : Histograms) h.RemapFramePixels(UseTransparency, NewTransparentIndex);
  for (const auto& frame : frames) {
    frame->DiscardFrameBitmap();
    frame->DiscardFrameMask();
    frame->SetFramePalette(nullptr);
  }
}

void BuildGlobalColorMap(TGifDocument& document) {
  TColorMapOptimizer optimizer(document);
  optimizer.Execute();
}
