// Octree colour quantizer: builds a palette of at most ColorLimit colours from a
// picture. Pixels go in top row first, left to right; as soon as the tree has more
// leaves than the limit, the most recently made node of the deepest level that still
// has children is merged into a leaf. The result depends on the pixel order only.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"

// Nodes live in the quantizer's pool and refer to each other by index (-1 = none),
// so the tree stays compact and nodes are reused instead of allocated.
struct TOctreeNode {
  int32_t Children[8];
  int32_t NextReducible;  // next node of the same level still waiting to be merged
  bool Leaf;
  uint64_t PixelCount;
  uint64_t RedSum, GreenSum, BlueSum;
};

class TColorQuantizer {
public:
  static constexpr int kMaxDepth = 8;

  // treeDepth is 1 to 8 (8 gives full colour precision).
  TColorQuantizer(int colorLimit, int treeDepth);

  int ColorLimit() const { return colorLimit_; }
  int TreeDepth() const { return treeDepth_; }
  int LeafCount() const { return leafCount_; }

  // Every pixel of the picture (any bit depth, read as 24 bits), merging after each.
  void QuantizeBitmap(const TBitmap& picture);
  // One colour into the tree, without merging.
  void AddPixelColor(int red, int green, int blue);
  // Merges the first waiting node of the deepest level that has one into a leaf;
  // false when there is none left (the root is a leaf).
  bool MergeDeepestNode();
  // The leaves' average colours (sums divided by the pixel count, truncated),
  // depth first with children 0 to 7 in order.
  TPalette CollectColors() const;

private:
  int32_t NewNode(int level);
  void FreeNode(int32_t index);
  void AddRow(const uint8_t* rgb, int width);

  int colorLimit_, treeDepth_;
  int leafCount_ = 0;
  int32_t root_ = -1;
  int32_t reducible_[kMaxDepth];  // list heads per level
  std::vector<TOctreeNode> nodes_;
  std::vector<int32_t> freeNodes_;
  // The leaf the previous pixel reached; valid while the tree keeps its shape.
  uint32_t lastColor_ = 0;
  int32_t lastLeaf_ = -1;
};

// A palette from the picture's own colours (the picture is read as 24 bits):
// `colors` entries from a quantizer of that many colours and the given depth, or,
// with system colours, 256 entries of which 0-9 and 246-255 are the static system
// colours and 10-245 come from a quantizer of 236 colours.
// When the quantizer finds fewer colours than it has entries to fill, the rest
// repeat the last colour it found (black when it found none): a repeated entry
// never wins a lookup, so the spare entries add no colour of their own.
TPalette MakeOptimizedPalette(const TBitmap& picture, int colors, int depth, bool withSystemColors);
