// Run-length pictures: data that cannot fill the picture it declares is refused before
// any pixel memory is taken, and our own decoders of PCX and run-length bitmaps agree
// with GraphicsMagick's on files made to use every code of their formats.
#include <gtest/gtest.h>

#include <functional>

#include "bmp_rle_reader.h"
#include "pcx_reader.h"
#include "picture_modules.h"
#include "picture_reader.h"
#include "picture_test_support.h"

namespace {
void Put16BE(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void Put32BE(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16BE(b, at, v >> 16);
  Put16BE(b, at + 2, v & 0xFFFF);
}
void Append16LE(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Append32LE(std::vector<uint8_t>& b, uint32_t v) {
  Append16LE(b, v & 0xFFFF);
  Append16LE(b, v >> 16);
}

// A run-length gray SGI of 254 x 200 whose rows hold two runs each; with `shared` every
// row of the table points at the first row's bytes.
std::vector<uint8_t> GraySgi(bool shared) {
  const int w = 254, h = 200;
  std::vector<uint8_t> b(512);
  Put16BE(b, 0, 474);
  b[2] = 1;  // run-length
  b[3] = 1;  // one byte a sample
  Put16BE(b, 4, 2);
  Put16BE(b, 6, w);
  Put16BE(b, 8, h);
  Put16BE(b, 10, 1);
  const size_t tables = b.size(), data = tables + 8 * h;
  b.resize(data);
  for (int y = 0; y < h; ++y) {
    const size_t at = b.size();
    if (!shared || y == 0) b.insert(b.end(), {0x7F, uint8_t(y), 0x7F, uint8_t(255 - y), 0});
    Put32BE(b, tables + 4 * size_t(y), uint32_t(shared ? data : at));
    Put32BE(b, tables + 4 * size_t(h + y), 5);
  }
  return b;
}

TEST(RunLengthPictures, SgiRowsMustNotShareTheirData) {
  EXPECT_EQ(ErrorOf([] { return ReadPicture(GraySgi(false), "bw"); }), "");
  EXPECT_EQ(ErrorOf([] { return ReadPicture(GraySgi(true), "bw"); }), PictureText::Damaged);
}

// A PCX of the given layout whose coded data is `data` (a palette of 256 after it when
// `tail`).
std::vector<uint8_t> Pcx(int w, int h, int bits, int planes, int bytesPerLine, const std::vector<uint8_t>& data,
                         bool tail = false) {
  std::vector<uint8_t> b = {10, 5, 1, uint8_t(bits)};
  for (int v : {0, 0, w - 1, h - 1, 72, 72}) Append16LE(b, uint32_t(v));
  for (int i = 0; i < 48; ++i) b.push_back(uint8_t(i * 37 + 11));  // 16 colours
  b.push_back(0);
  b.push_back(uint8_t(planes));
  Append16LE(b, uint32_t(bytesPerLine));
  Append16LE(b, 1);
  b.resize(128);
  b.insert(b.end(), data.begin(), data.end());
  if (tail) {
    b.push_back(12);
    for (int i = 0; i < 768; ++i) b.push_back(uint8_t(i * 7 + 3));
  }
  return b;
}

// Bytes run-length coded as PCX does, a run of each value however short, with
// some runs going on into the next row.
std::vector<uint8_t> PcxCoded(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = 1;
    while (i + n < bytes.size() && bytes[i + n] == bytes[i] && n < 63) ++n;
    if (n == 1 && bytes[i] < 0xC0) {
      out.push_back(bytes[i]);
    } else {
      out.push_back(uint8_t(0xC0 | n));
      out.push_back(bytes[i]);
    }
    i += n;
  }
  return out;
}

std::vector<uint8_t> Pattern(size_t n, int modulo) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i / 3 * 29 + i % 5) % size_t(modulo));
  return v;
}

TEST(RunLengthPictures, PcxAgreesWithGraphicsMagick) {
  struct Case {
    const char* Name;
    int W, H, Bits, Planes, Line;
    bool Tail;
  } const cases[] = {
      {"1 bit", 21, 7, 1, 1, 4, false},      {"2 bits", 13, 5, 2, 1, 4, false},
      {"4 bits", 11, 6, 4, 1, 6, false},     {"4 planes of 1 bit", 19, 8, 1, 4, 4, false},
      {"3 planes of 1 bit", 9, 4, 1, 3, 2, false},
      {"8 bits", 23, 9, 8, 1, 24, true},
      {"true colour", 17, 6, 8, 3, 18, false}, {"true colour and alpha", 7, 5, 8, 4, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> file =
        Pcx(c.W, c.H, c.Bits, c.Planes, c.Line, PcxCoded(Pattern(size_t(c.Line * c.Planes * c.H), 256)), c.Tail);
    TBitmap ours, theirs;
    ASSERT_EQ(ErrorOf([&] { return ours = ReadPcxPicture(file); }), "");
    ASSERT_EQ(ErrorOf([&] { return theirs = ReadThroughModule("magick", "pcx", file, {}); }), "");
    EXPECT_EQ(CompareBitmaps(ours, theirs, TMatch::Colors), "");
  }
}

TEST(RunLengthPictures, PcxDataThatCannotFillThePictureIsRefused) {
  // 4096 x 4096 from 1,000 bytes: runs of 63 would need 532,610.
  const std::vector<uint8_t> file = Pcx(4096, 4096, 8, 1, 4096, std::vector<uint8_t>(1000, 0xFF), true);
  EXPECT_EQ(ErrorOf([&] { return ReadPicture(file, "pcx"); }), PictureText::Damaged);
  // Cut inside the data it needs.
  const std::vector<uint8_t> whole = Pcx(9, 3, 4, 1, 10, Pattern(30, 0xC0));
  ASSERT_EQ(ErrorOf([&] { return ReadPicture(whole, "pcx"); }), "");
  EXPECT_EQ(ErrorOf([&] { return ReadPicture({whole.begin(), whole.end() - 2}, "pcx"); }), PictureText::Damaged);
  // 256 colours without their palette.
  const std::vector<uint8_t> bare = Pcx(9, 3, 8, 1, 10, Pattern(30, 0xC0));
  EXPECT_EQ(ErrorOf([&] { return ReadPicture(bare, "pcx"); }), PictureText::Damaged);
}

// A bottom-up run-length bitmap with a table of `colors` entries.
std::vector<uint8_t> RleBmp(int w, int h, int bits, int colors, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> info;
  for (uint32_t v : {40u, uint32_t(w), uint32_t(h)}) Append32LE(info, v);
  Append16LE(info, 1);
  Append16LE(info, uint32_t(bits));
  for (uint32_t v : {bits == 8 ? 1u : 2u, uint32_t(data.size()), 2835u, 2835u, uint32_t(colors), 0u})
    Append32LE(info, v);
  for (int i = 0; i < colors; ++i) info.insert(info.end(), {uint8_t(i * 5), uint8_t(i * 11), uint8_t(i * 17), 0});
  std::vector<uint8_t> b = {'B', 'M'};
  const uint32_t offset = uint32_t(14 + info.size());
  for (uint32_t v : {uint32_t(offset + data.size()), 0u, offset}) Append32LE(b, v);
  b.insert(b.end(), info.begin(), info.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(RunLengthPictures, RunLengthBitmapsAgreeWithGraphicsMagick) {
  struct Case {
    const char* Name;
    int W, H, Bits, Colors;
    std::vector<uint8_t> Data;
  } const cases[] = {
      {"RLE8 runs and line ends", 10, 4, 8, 20, {4, 3, 6, 7, 0, 0, 10, 9, 0, 0, 2, 1, 0, 0, 10, 2, 0, 1}},
      {"RLE8 literal runs, odd and even", 9, 3, 8, 20,
       {0, 3, 5, 6, 7, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 0, 4, 8, 9, 10, 11, 5, 12, 0, 0, 9, 2, 0, 1}},
      {"RLE8 moves", 12, 6, 8, 16, {3, 4, 0, 2, 2, 1, 5, 9, 0, 2, 0, 2, 2, 3, 0, 0, 12, 1, 0, 0, 12, 2, 0, 1}},
      {"RLE8 a run into the next line", 5, 3, 8, 16, {8, 6, 0, 0, 3, 2, 0, 0, 5, 1, 0, 1}},
      {"RLE4 runs of two colours", 9, 3, 4, 16, {9, 0x3A, 0, 0, 5, 0x12, 0, 0, 9, 0xF0, 0, 1}},
      {"RLE4 literal nibbles", 8, 2, 4, 16, {0, 5, 0x12, 0x34, 0x50, 0, 3, 0x67, 0, 0, 0, 8, 0x9A, 0xBC, 0xDE, 0xF0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> file = RleBmp(c.W, c.H, c.Bits, c.Colors, c.Data);
    ASSERT_TRUE(IsRleBmp(file));
    TBitmap ours, theirs;
    ASSERT_EQ(ErrorOf([&] { return ours = ReadPicture(file, "bmp"); }), "");
    ASSERT_EQ(ErrorOf([&] { return theirs = ReadThroughModule("magick", "bmp", file, {}); }), "");
    EXPECT_EQ(CompareBitmaps(ours, theirs, TMatch::Indexes), "");
  }
}

TEST(RunLengthPictures, RunLengthBitmapsWithBadIndexesOrCutDataAreRefused) {
  EXPECT_EQ(ErrorOf([] { return ReadPicture(RleBmp(4, 2, 8, 4, {4, 9, 0, 1}), "bmp"); }), PictureText::Damaged);
  EXPECT_EQ(ErrorOf([] { return ReadPicture(RleBmp(4, 2, 8, 4, {4, 1, 0, 0, 4}), "bmp"); }), PictureText::Damaged);
  EXPECT_EQ(ErrorOf([] { return ReadPicture(RleBmp(4, 2, 8, 300, {0, 1}), "bmp"); }), PictureText::Damaged);
}
}  // namespace
