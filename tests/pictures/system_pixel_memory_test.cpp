// Frames read from a file into memory mapped from the system: the same pixels and
// warnings as frames allocated one by one, laid out in one mapping, and a frame let
// go gives its pages back.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gif_document.h"
#include "system_pixel_memory.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Frames of noise, so each one is written all over when read.
Bytes NoisyAnimation(int frames, int width, int height, bool interlaced) {
  TGifDocument document;
  for (int i = 0; i < 256; ++i) document.ScreenColorMap().AppendColor(RGBToColor(uint8_t(i), uint8_t(i), 0));
  std::mt19937 noise(7);
  for (int k = 0; k < frames; ++k) {
    auto frame = document.NewFrame();
    frame->SetFrameBounds(0, 0, width - k, height - k);  // each a different size
    frame->SetInterlaced(interlaced);
    uint8_t* pixels = frame->PixelData();
    for (size_t i = 0; i < frame->PixelDataSize(); ++i) pixels[i] = uint8_t(noise() % 7);
    document.AppendFrame(std::move(frame));
  }
  TMemoryStream stream;
  document.SaveToStream(stream);
  return stream.Bytes();
}

struct TRead {
  std::vector<Bytes> frames;
  std::vector<std::string> warnings;
  std::string error;
};

TRead Read(const Bytes& bytes) {
  TRead read;
  TGifDocument document;
  document.OnWarningMessage = [&](TPersistent*, WarningSeverity, const std::string& m) { read.warnings.push_back(m); };
  try {
    TMemoryStream stream(bytes);
    document.LoadFromStream(stream);
  } catch (const std::exception& error) {
    read.error = error.what();
  }
  for (int k = 0; k < document.FrameItems().ItemCount(); ++k) {
    const TGifFrame& frame = *document.FrameItems().FrameAt(k);
    read.frames.emplace_back(frame.PixelData(), frame.PixelData() + frame.PixelDataSize());
  }
  return read;
}

size_t ResidentPages(const uint8_t* from, size_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (uintptr_t(from) + page - 1) & ~(page - 1), end = (uintptr_t(from) + bytes) & ~(page - 1);
  std::vector<unsigned char> resident((end - begin) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) return SIZE_MAX;
  size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  return count;
}

class SystemPixelMemory : public ::testing::Test {
protected:
  void SetUp() override { InstallSystemPixelMemory(); }
  void TearDown() override { SetPixelMemorySource(nullptr); }
};
}  // namespace

TEST_F(SystemPixelMemory, ReadsTheSameAsFramesAllocatedOneByOne) {
  const Bytes plain = NoisyAnimation(6, 800, 700, false), interlaced = NoisyAnimation(3, 900, 900, true);
  struct TCase {
    const char* name;
    Bytes bytes;
  };
  std::vector<TCase> cases = {
      {"whole", plain},
      {"interlaced", interlaced},
      {"cut inside the fourth frame", Bytes(plain.begin(), plain.begin() + long(plain.size() * 7 / 12))},
      {"cut inside the header", Bytes(plain.begin(), plain.begin() + 20)},
  };
  // A damaged block after the second frame's descriptor: the walk ahead and the
  // reader part there.
  Bytes damaged = plain;
  damaged[plain.size() / 3] = 0x2C;
  cases.push_back({"damaged in the middle", damaged});
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    const TRead mapped = Read(test.bytes);
    SetPixelMemorySource(nullptr);
    const TRead own = Read(test.bytes);
    InstallSystemPixelMemory();
    EXPECT_EQ(mapped.error, own.error);
    EXPECT_EQ(mapped.warnings, own.warnings);
    EXPECT_TRUE(mapped.frames == own.frames);
  }
}

TEST_F(SystemPixelMemory, FramesShareOneMappingAndGiveTheirPagesBack) {
  TGifDocument document;
  TMemoryStream stream(NoisyAnimation(4, 800, 700, false));
  document.LoadFromStream(stream);
  ASSERT_EQ(document.FrameItems().ItemCount(), 4);
  const TGifFrame& first = *document.FrameItems().FrameAt(0);
  const TGifFrame& second = *document.FrameItems().FrameAt(1);
  // One after the other, each on a cache line of its own.
  const uint8_t* at = first.PixelData();
  EXPECT_EQ(second.PixelData(), at + ((first.PixelDataSize() + 63) & ~size_t(63)));

  // A copy shares the pixels until it writes; writing leaves the file's frame alone.
  TGifDocument copy;
  copy.Assign(&document);
  TGifFrame& copied = *copy.FrameItems().FrameAt(1);
  const uint8_t before = second.PixelData()[10];
  copied.PixelData()[10] = uint8_t(before + 1);
  EXPECT_EQ(second.PixelData()[10], before);
  EXPECT_NE(copied.PixelData(), second.PixelData());

  const uint8_t* pixels = second.PixelData();
  const size_t bytes = second.PixelDataSize();
  EXPECT_GT(ResidentPages(pixels, bytes), 0u);
  document.FrameItems().DeleteItem(1);
  EXPECT_EQ(ResidentPages(pixels, bytes), 0u);
  // The frames either side are whole.
  EXPECT_EQ(first.PixelData(), at);
  EXPECT_EQ(copy.FrameItems().FrameAt(2)->PixelDataSize(), document.FrameItems().FrameAt(1)->PixelDataSize());
}
