// Lossy LZW on small hand-built animations: level 0 changes nothing, every level keeps
// each pixel within its bound of the picture, and what stands still stays still.
#include <gtest/gtest.h>

#include <algorithm>

#include "gif_clip.h"
#include "gif_optimizer.h"
#include "gif_test_util.h"
#include "lossy_lzw.h"

namespace {

constexpr int W = 48, H = 32, Ramp = 64;

void Control(TGifFrame* frame, int delay, int transparent) {
  auto made = std::make_unique<TGifGraphicControlExtension>(frame);
  made->SetDelayHundredths(delay);
  if (transparent >= 0) {
    made->SetTransparentIndex(transparent);
    made->SetTransparencyOn(true);
  }
  frame->FrameExtensions().AppendItem(std::move(made));
}

struct Fixture {
  const char* name;
  bool transparentUnchanged;  // later frames transparent where nothing changes
  bool interlaced;
  bool localMaps;             // each frame its own copy of the ramp
};

// A still diagonal gradient over a 64-step ramp (neighbouring entries 4 apart) with a
// 6 x 6 square of the ramp's last entry moving across it; entry 64 is transparent.
void MakeMovingSquare(TGifDocument& document, const Fixture& f, int frames = 5) {
  std::vector<TRGB> ramp;
  for (int i = 0; i < Ramp; ++i) ramp.push_back({uint8_t(i * 4), uint8_t(64 + i * 2), uint8_t(255 - i * 4)});
  ramp.push_back({0, 0, 0});
  if (!f.localMaps) document.ScreenColorMap().ReplaceEntries(ramp);
  document.SetWidth(W);
  document.SetHeight(H);
  for (int n = 0; n < frames; ++n) {
    std::vector<uint8_t> pixels(size_t(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool square = x >= 4 + n * 7 && x < 10 + n * 7 && y >= 10 && y < 16;
        const bool wasSquare = n > 0 && x >= 4 + (n - 1) * 7 && x < 10 + (n - 1) * 7 && y >= 10 && y < 16;
        uint8_t v = square ? Ramp - 1 : uint8_t((x + y) * (Ramp - 2) / (W + H));
        if (f.transparentUnchanged && n > 0 && !square && !wasSquare) v = Ramp;
        pixels[size_t(y) * W + x] = v;
      }
    TGifFrame* frame = AddFrame(document, 0, 0, W, H, pixels);
    if (f.localMaps) frame->OwnColorMap().ReplaceEntries(ramp);
    frame->SetInterlaced(f.interlaced);
    Control(frame, 10, f.transparentUnchanged ? Ramp : -1);
  }
}

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

const Fixture fixtures[] = {
    {"FullFrames", false, false, false},
    {"TransparentUnchanged", true, false, false},
    {"Interlaced", false, true, false},
    {"LocalMaps", true, false, true},
};

class LossyFixtureTest : public testing::TestWithParam<Fixture> {};

TEST_P(LossyFixtureTest, LevelZeroWritesTheSameBytes) {
  TGifDocument document;
  MakeMovingSquare(document, GetParam());
  const Bytes before = SaveBytes(document);
  ApplyLossyCoding(document, 0);
  EXPECT_EQ(SaveBytes(document), before);
}

// Every frame as shown, read back from the written bytes, against the original:
// no channel further off than the level's bound, transparency exactly as it was.
TEST_P(LossyFixtureTest, EveryPixelStaysWithinTheBound) {
  for (int level : {1, 8, 40, 80, 200}) {
    TGifDocument document;
    MakeMovingSquare(document, GetParam());
    const TClip original = ComposeClip(document);
    ApplyLossyCoding(document, level);
    TGifDocument reread;
    LoadBytes(reread, SaveBytes(document));
    const TClip lossy = ComposeClip(reread);
    ASSERT_EQ(lossy.Frames.size(), original.Frames.size());
    int worst = 0;
    for (size_t n = 0; n < original.Frames.size(); ++n) {
      const auto& a = original.Frames[n].Rgba;
      const auto& b = lossy.Frames[n].Rgba;
      for (size_t i = 0; i < a.size(); i += 4) {
        ASSERT_EQ(a[i + 3], b[i + 3]) << "level " << level << " frame " << n << " pixel " << i / 4;
        worst = std::max(worst, ChannelDistance(a[i], a[i + 1], a[i + 2], b[i], b[i + 1], b[i + 2]));
      }
    }
    EXPECT_LE(worst, LossyErrorBound(level)) << "level " << level;
  }
}

// A pixel the picture does not change from one frame to the next does not change in
// the result either, however differently the frames' strings fall.
TEST_P(LossyFixtureTest, StillPixelsDoNotShimmer) {
  TGifDocument document;
  MakeMovingSquare(document, GetParam());
  const TClip original = ComposeClip(document);
  ApplyLossyCoding(document, 120);
  const TClip lossy = ComposeClip(document);
  int still = 0, shimmer = 0, changed = 0;
  for (size_t n = 1; n < original.Frames.size(); ++n)
    for (size_t i = 0; i < original.Frames[n].Rgba.size(); i += 4) {
      const auto& a0 = original.Frames[n - 1].Rgba;
      const auto& a1 = original.Frames[n].Rgba;
      const auto& b0 = lossy.Frames[n - 1].Rgba;
      const auto& b1 = lossy.Frames[n].Rgba;
      changed += !std::equal(&a1[i], &a1[i] + 3, &b1[i]);
      if (!std::equal(&a0[i], &a0[i] + 4, &a1[i])) continue;
      ++still;
      shimmer += !std::equal(&b0[i], &b0[i] + 4, &b1[i]);
    }
  ASSERT_GT(still, 0);
  ASSERT_GT(changed, 0) << "the level changed nothing: the test shows nothing";
  EXPECT_EQ(shimmer, 0) << "of " << still << " still pixels";
}

INSTANTIATE_TEST_SUITE_P(Lossy, LossyFixtureTest, testing::ValuesIn(fixtures),
                         [](const auto& info) { return std::string(info.param.name); });

// Higher levels give the coder more to choose from: the frames get no longer, and a
// gradient gets much shorter.
TEST(LossyCoding, HigherLevelsCodeShorter) {
  size_t previous = SIZE_MAX, lossless = 0;
  for (int level : {0, 20, 80, 200}) {
    TGifDocument document;
    MakeMovingSquare(document, fixtures[0], 3);
    ApplyLossyCoding(document, level);
    const size_t size = SaveBytes(document).size();
    EXPECT_LE(size, previous) << "level " << level;
    if (level == 0) lossless = size;
    previous = size;
  }
  EXPECT_LT(previous * 5, lossless * 4);
}

// An opaque pixel close enough to what the screen already shows may become the
// transparent index; a pixel whose index lies beyond the map is left alone.
TEST(LossyCoding, UsesTransparencyOnlyOverCloseColours) {
  std::vector<TRGB> palette = {{0, 0, 0}, {100, 100, 100}, {104, 104, 104}, {200, 200, 200}};
  std::vector<uint8_t> pixels = {1, 1, 1, 1, 3, 3, 3, 3, 9, 9};
  std::vector<uint8_t> beneath;
  for (int i = 0; i < 10; ++i) {
    const uint8_t v = i < 4 ? 102 : 150;  // near entry 1, far from entry 3
    beneath.insert(beneath.end(), {v, v, v, 255});
  }
  TLossyFrame frame;
  frame.Width = 10;
  frame.Height = 1;
  frame.Palette = palette;
  frame.TransparentIndex = 0;
  frame.Pixels = pixels.data();
  frame.Beneath = beneath.data();
  LossyRecodeFrame(frame, 16);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(pixels[size_t(i)] == 0 || pixels[size_t(i)] == 1 || pixels[size_t(i)] == 2);
  }
  for (int i = 4; i < 8; ++i) EXPECT_EQ(pixels[size_t(i)], 3);
  EXPECT_EQ(pixels[8], 9);
  EXPECT_EQ(pixels[9], 9);
}

}  // namespace
