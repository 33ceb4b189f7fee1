// Block sizes walked from a file's bytes: each block where the file has it, and every
// byte counted once, on whole, cut and padded files.
#include <gtest/gtest.h>

#include <numeric>

#include "gif_block_sizes.h"
#include "gif_test_util.h"

namespace {

using Kinds = std::vector<std::pair<TGifBlockKind, int>>;  // kind, frame

// A two-frame file: a global map of 4, a loop block, frame 1 with a local map of 2
// and a comment before it, a comment after the last image.
Bytes TwoFrames() {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x81, 0, 0};
  for (int i = 0; i < 12; ++i) b.push_back(uint8_t(i));
  const Bytes loop = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  b.insert(b.end(), loop.begin(), loop.end());
  const Bytes control = {0x21, 0xF9, 4, 0, 10, 0, 0, 0};
  b.insert(b.end(), control.begin(), control.end());
  const Bytes image0 = {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 2, 0x44, 0x01, 0};
  b.insert(b.end(), image0.begin(), image0.end());
  const Bytes comment = {0x21, 0xFE, 2, 'h', 'i', 0};
  b.insert(b.end(), comment.begin(), comment.end());
  const Bytes image1 = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 1, 2, 3, 4, 5, 6, 2, 2, 0x44, 0x01, 0};
  b.insert(b.end(), image1.begin(), image1.end());
  b.insert(b.end(), comment.begin(), comment.end());
  b.push_back(0x3B);
  return b;
}

Kinds KindsOf(const std::vector<TGifBlockSize>& blocks) {
  Kinds kinds;
  for (const auto& block : blocks) kinds.emplace_back(block.Kind, block.Frame);
  return kinds;
}

void ExpectWholeFile(const std::vector<TGifBlockSize>& blocks, size_t size) {
  size_t at = 0;
  for (const auto& block : blocks) {
    EXPECT_EQ(block.Offset, at);
    at += block.Bytes;
  }
  EXPECT_EQ(at, size);
}

using K = TGifBlockKind;

TEST(GifBlockSizes, NamesEveryBlockOfAWholeFile) {
  const Bytes file = TwoFrames();
  const auto blocks = GifBlockSizes(file.data(), file.size());
  EXPECT_EQ(KindsOf(blocks), (Kinds{{K::Header, -1}, {K::ScreenDescriptor, -1}, {K::GlobalColorMap, -1},
                                    {K::Loop, 0}, {K::GraphicControl, 0}, {K::ImageDescriptor, 0},
                                    {K::ImageData, 0}, {K::Comment, 1}, {K::ImageDescriptor, 1},
                                    {K::LocalColorMap, 1}, {K::ImageData, 1}, {K::Comment, -1},
                                    {K::Trailer, -1}}));
  const std::vector<size_t> bytes = {6, 7, 12, 19, 8, 10, 5, 6, 10, 6, 5, 6, 1};
  for (size_t i = 0; i < blocks.size() && i < bytes.size(); ++i) EXPECT_EQ(blocks[i].Bytes, bytes[i]) << i;
  ExpectWholeFile(blocks, file.size());
}

TEST(GifBlockSizes, CountsEveryByteOfCutAndPaddedFiles) {
  const Bytes whole = TwoFrames();
  // Cut at every length, and padded after the trailer: nothing lost, nothing counted twice.
  // A cut between blocks leaves whole blocks; a cut inside one leaves damage.
  std::vector<bool> boundary(whole.size() + 1, false);
  for (const auto& block : GifBlockSizes(whole.data(), whole.size())) boundary[block.Offset] = true;
  for (size_t length = 1; length < whole.size(); ++length) {
    const auto blocks = GifBlockSizes(whole.data(), length);
    ExpectWholeFile(blocks, length);
    EXPECT_EQ(blocks.back().Kind == K::Damaged, !boundary[length]) << length;
  }
  Bytes padded = whole;
  padded.insert(padded.end(), {0, 0, 0x3B, 7});
  const auto blocks = GifBlockSizes(padded.data(), padded.size());
  ExpectWholeFile(blocks, padded.size());
  EXPECT_EQ(blocks.back().Kind, K::AfterTrailer);
  EXPECT_EQ(blocks.back().Bytes, 4u);
}

TEST(GifBlockSizes, MatchesTheSavedDocument) {
  TGifDocument document;
  SetGlobalColors(document, 5);
  AddFrame(document, 0, 0, 3, 2, {0, 1, 2, 3, 4, 0});
  AddFrame(document, 1, 0, 2, 2, {1, 1, 2, 2}, 3);
  const Bytes file = SaveBytes(document);
  const auto blocks = GifBlockSizes(file.data(), file.size());
  ExpectWholeFile(blocks, file.size());
  size_t global = 0, local = 0, images = 0;
  for (const auto& block : blocks) {
    global += block.Kind == K::GlobalColorMap ? block.Bytes : 0;
    local += block.Kind == K::LocalColorMap ? block.Bytes : 0;
    images += block.Kind == K::ImageData;
  }
  EXPECT_EQ(global, 3u * 8);  // 5 colours take a table of 8
  EXPECT_EQ(local, 3u * 4);
  EXPECT_EQ(images, 2u);
}

}  // namespace
