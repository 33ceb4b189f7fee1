/*
 * Builds an octree over 24-bit colours, each level splitting on one more bit of red, green and
 * blue, and keeps it to at most the colour limit in leaves. QuantizeBitmap feeds rows through
 * TRgbRowReader to AddRow, which adds each pixel with AddPixelColor and calls MergeDeepestNode
 * while leafCount_ exceeds the limit; CollectColors then averages each leaf. Nodes sit in nodes_
 * and are recycled through freeNodes_, reducible_ holds a list of unmerged inner nodes per level,
 * and lastLeaf_ caches the previous pixel's leaf until a node is made or merged.
 * MakeOptimizedPalette turns the averages into a palette of fixed size.
 */
#include "color_quantizer.h"

#include <algorithm>
#include <iterator>

#include "color_rows.h"
#include "palettes.h"

namespace {
constexpr int32_t kNone = -1;

// Bit 24 keeps every packed colour apart from the "no previous pixel" value 0.
inline uint32_t PackColor(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 1u << 24; }
}  // namespace

TColorQuantizer::TColorQuantizer(int colorLimit, int treeDepth)
    : colorLimit_(colorLimit), treeDepth_(std::clamp(treeDepth, 1, kMaxDepth)) {
  std::fill(std::begin(reducible_), std::end(reducible_), kNone);
  // Every node lies on a path from the root to a leaf and there are at most
  // limit + 1 leaves at any time, so for palette-sized limits this is all the pool
  // ever needs.
  nodes_.reserve(size_t(std::clamp(colorLimit, 1, 4096) + 1) * size_t(treeDepth_ + 1) + 1);
}

int32_t TColorQuantizer::NewNode(int level) {
  int32_t index;
  if (!freeNodes_.empty()) {
    index = freeNodes_.back();
    freeNodes_.pop_back();
  } else {
    index = int32_t(nodes_.size());
    nodes_.emplace_back();
  }
  TOctreeNode& node = nodes_[index];
  std::fill(std::begin(node.Children), std::end(node.Children), kNone);
  node.PixelCount = node.RedSum = node.GreenSum = node.BlueSum = 0;
  node.NextReducible = kNone;
  // Leaves sit at level treeDepth_: with depth 8 a leaf is reached after all eight bits of each
  // channel have chosen a child, so before any merge it holds one exact colour.
  node.Leaf = level == treeDepth_;
  if (node.Leaf) {
    ++leafCount_;
  } else {
    // Inner nodes are pushed at the head of their level's list, so the most recently made one is
    // merged first.
    node.NextReducible = reducible_[level];
    reducible_[level] = index;
  }
  lastLeaf_ = kNone;
  return index;
}

// Only queues the index; NewNode resets every field when it hands the index out again.
void TColorQuantizer::FreeNode(int32_t index) { freeNodes_.push_back(index); }

void TColorQuantizer::AddPixelColor(int red, int green, int blue) {
  int32_t parent = kNone;
  int slot = 0;
  int32_t index = root_;
  for (int level = 0;; ++level) {
    if (index == kNone) {
      index = NewNode(level);
      if (parent == kNone)
        root_ = index;
      else
        nodes_[parent].Children[slot] = index;
    }
    TOctreeNode& node = nodes_[index];
    if (node.Leaf) {
      ++node.PixelCount;
      node.RedSum += uint64_t(red);
      node.GreenSum += uint64_t(green);
      node.BlueSum += uint64_t(blue);
      lastLeaf_ = index;
      return;
    }
    const int shift = 7 - level;
    // Level 0 uses each channel's top bit: red 200, green 100 and blue 50 have top bits 1, 0 and
    // 0, which gives slot 4.
    slot = ((red >> shift) & 1) << 2 | ((green >> shift) & 1) << 1 | ((blue >> shift) & 1);
    parent = index;
    index = node.Children[slot];
  }
}

bool TColorQuantizer::MergeDeepestNode() {
  int level = treeDepth_ - 1;
  while (level > 0 && reducible_[level] == kNone) --level;
  const int32_t index = reducible_[level];
  if (index == kNone) return false;  // the root is a leaf already
  TOctreeNode& node = nodes_[index];
  reducible_[level] = node.NextReducible;
  node.NextReducible = kNone;
  int children = 0;
  for (int32_t& child : node.Children) {
    if (child == kNone) continue;
    const TOctreeNode& c = nodes_[child];
    node.PixelCount += c.PixelCount;
    node.RedSum += c.RedSum;
    node.GreenSum += c.GreenSum;
    node.BlueSum += c.BlueSum;
    FreeNode(child);
    child = kNone;
    ++children;
  }
  node.Leaf = true;
  // Every child is a leaf here, because an unmerged inner child would still wait on a deeper list;
  // merging 3 leaves into one lowers the count by 2.
  leafCount_ -= children - 1;
  lastLeaf_ = kNone;
  return true;
}

void TColorQuantizer::AddRow(const uint8_t* rgb, int width) {
  for (int x = 0; x < width; ++x, rgb += 3) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    const uint32_t color = PackColor(r, g, b);
    // A run of one colour reaches the same leaf as long as nothing was made or merged.
    if (color == lastColor_ && lastLeaf_ != kNone) {
      TOctreeNode& leaf = nodes_[lastLeaf_];
      ++leaf.PixelCount;
      leaf.RedSum += uint64_t(r);
      leaf.GreenSum += uint64_t(g);
      leaf.BlueSum += uint64_t(b);
      continue;
    }
    AddPixelColor(r, g, b);
    lastColor_ = color;
    // Merges until the limit holds or only the root is left, so a limit of 0 ends with one leaf.
    while (leafCount_ > colorLimit_ && MergeDeepestNode()) {
    }
  }
}

void TColorQuantizer::QuantizeBitmap(const TBitmap& picture) {
  TRgbRowReader reader(picture);
  for (int y = 0; y < reader.Height(); ++y) AddRow(reader.Row(y), reader.Width());
}

TPalette TColorQuantizer::CollectColors() const {
  TPalette colors;
  if (root_ == kNone) return colors;
  colors.reserve(size_t(leafCount_));
  // Depth first, children in order; the tree is at most 9 levels deep.
  struct Frame {
    int32_t node;
    int next;
  };
  Frame stack[kMaxDepth + 2];
  int top = 0;
  stack[0] = {root_, 0};
  while (top >= 0) {
    Frame& f = stack[top];
    const TOctreeNode& node = nodes_[f.node];
    if (node.Leaf) {
      // A leaf without pixels gives black instead of dividing by zero.
      if (node.PixelCount == 0)
        colors.push_back(TRGB{});
      else
        colors.push_back(TRGB{uint8_t(node.RedSum / node.PixelCount), uint8_t(node.GreenSum / node.PixelCount),
                              uint8_t(node.BlueSum / node.PixelCount)});
      --top;
      continue;
    }
    while (f.next < 8 && node.Children[f.next] == kNone) ++f.next;
    if (f.next == 8) {
      --top;
      continue;
    }
    const int32_t child = node.Children[f.next++];
    stack[++top] = {child, 0};
  }
  return colors;
}

TPalette MakeOptimizedPalette(const TBitmap& picture, int colors, int depth, bool withSystemColors) {
  const int first = withSystemColors ? 10 : 0;
  const int count = withSystemColors ? 236 : std::max(colors, 0);
  // Without system colours there are `colors` entries, and a negative count gives none; with them
  // there are 256 entries, and the quantizer's colours start at index 10.
  TPalette palette(size_t(withSystemColors ? 256 : count));
  if (withSystemColors) {
    const TPalette system = MakeSystemPalette();
    std::copy_n(system.begin(), 10, palette.begin());
    std::copy_n(system.begin() + 10, 10, palette.begin() + 246);
  }
  TColorQuantizer quantizer(count, depth);
  quantizer.QuantizeBitmap(picture);
  const TPalette found = quantizer.CollectColors();
  // The tree can hold one leaf more than a limit of 0, so the copy is capped: colors 0 yields one
  // found colour and none used.
  const size_t used = std::min(found.size(), size_t(count));
  std::copy_n(found.begin(), used, palette.begin() + first);
  const TRGB spare = used > 0 ? found[used - 1] : TRGB{};
  std::fill(palette.begin() + first + ptrdiff_t(used), palette.begin() + first + count, spare);
  return palette;
}
