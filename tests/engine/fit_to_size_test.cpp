// Fitting under a size on small generated animations: the written file is never over
// the target, reads back as the animation it claims, and a target below anything the
// search can make says so.
#include <gtest/gtest.h>

#include <cmath>

#include "fit_to_size.h"
#include "frame_decimation.h"
#include "gif_test_util.h"
#include "ssim.h"

namespace {

using Painter = void (*)(int frame, int x, int y, uint8_t* rgba);

// A moving two-colour gradient: every pixel changes a little each frame.
void Gradient(int n, int x, int y, uint8_t* p) {
  const double t = (x + y + n * 3) / 140.0;
  p[0] = uint8_t(30 + 200 * t);
  p[1] = uint8_t(90 + 60 * std::sin(t * 3));
  p[2] = uint8_t(220 - 180 * t);
  p[3] = 255;
}

// Flat panels with a small box moving over them: mostly still.
void Screencast(int n, int x, int y, uint8_t* p) {
  const bool box = x >= 5 + n * 2 && x < 13 + n * 2 && y >= 20 && y < 28;
  const bool bar = y < 8;
  const uint8_t v = box ? 20 : bar ? 60 : ((x / 16 + y / 16) % 2 ? 235 : 245);
  p[0] = v;
  p[1] = box ? 120 : v;
  p[2] = bar ? 160 : v;
  p[3] = 255;
}

// Speckle that changes everywhere every frame: hard to make small.
void Noise(int n, int x, int y, uint8_t* p) {
  uint32_t h = uint32_t(n * 7919 + x * 104729 + y * 1299709);
  h ^= h >> 13;
  h *= 0x5bd1e995;
  h ^= h >> 15;
  p[0] = uint8_t(h);
  p[1] = uint8_t(h >> 8);
  p[2] = uint8_t(h >> 16);
  p[3] = 255;
}

TClip MakeClip(Painter paint, int frames, int width = 64, int height = 48) {
  TClip clip;
  clip.Width = width;
  clip.Height = height;
  clip.HasLoop = true;
  for (int n = 0; n < frames; ++n) {
    TClipFrame f;
    f.Delay = 7;
    f.Rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) paint(n, x, y, &f.Rgba[(size_t(y) * width + x) * 4]);
    clip.Frames.push_back(std::move(f));
  }
  return clip;
}

struct ClipCase {
  const char* name;
  Painter paint;
  int frames;
  double minSsim;  // what any fitting file still reaches
};

const ClipCase clips[] = {{"Gradient", Gradient, 30, 0.5}, {"Screencast", Screencast, 30, 0.5}, {"Noise", Noise, 12, 0.0}};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class FitToSizeTest : public testing::TestWithParam<ClipCase> {};

// Targets at a half, a quarter and a tenth of the file made with no loss at all.
TEST_P(FitToSizeTest, NeverOverTheTarget) {
  const ClipCase& c = GetParam();
  const TClip clip = MakeClip(c.paint, c.frames);
  const uint64_t lossless = EncodeClip(clip, {}).Bytes.size();
  for (int percent : {50, 25, 10}) {
    const uint64_t target = lossless * uint64_t(percent) / 100;
    const TFitResult result = FitToSize(clip, target);
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(percent) + " %");
    if (!result.Fits) {
      EXPECT_GT(result.SmallestBytes, target);
      continue;
    }
    EXPECT_LE(result.Bytes.size(), target);
    EXPECT_LE(result.FullEncodes, 4);
    // The bytes are a GIF showing what the search measured.
    TGifDocument reread;
    LoadBytes(reread, result.Bytes);
    const TClip shown = ComposeClip(reread);
    EXPECT_NEAR(ClipSsim(clip, shown), result.Ssim, 1e-9);
    EXPECT_GT(result.Ssim, c.minSsim);
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, FitToSizeTest, testing::ValuesIn(clips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FitToSize, SaysSoWhenNothingFits) {
  const TClip clip = MakeClip(Noise, 6);
  // Less than a GIF's header and smallest colour map take.
  const TFitResult result = FitToSize(clip, 30);
  EXPECT_FALSE(result.Fits);
  EXPECT_TRUE(result.Bytes.empty());
  EXPECT_GT(result.SmallestBytes, 30u);
}

TEST(FitToSize, StopsWhenCancelled) {
  const TClip clip = MakeClip(Gradient, 20);
  std::atomic<bool> cancel{false};
  int steps = 0;
  const TFitResult result = FitToSize(
      clip, 1000,
      [&](const TFitStep&) {
        if (++steps == 2) cancel = true;
      },
      &cancel);
  EXPECT_TRUE(result.Cancelled);
  EXPECT_FALSE(result.Fits);
  EXPECT_EQ(steps, 2);
}

// Dropping and merging frames keeps the running time: the delays are summed.
TEST(FrameDecimation, KeepsTheRunningTime) {
  TClip clip = MakeClip(Screencast, 7);
  clip.Frames[3].Rgba = clip.Frames[2].Rgba;  // an equal frame
  clip.Frames[4].Rgba = clip.Frames[2].Rgba;
  clip.Frames[4].Rgba[0] ^= 1;  // a near-equal one
  auto total = [](const TClip& c) {
    int sum = 0;
    for (const auto& f : c.Frames) sum += f.Delay;
    return sum;
  };
  struct Case {
    const char* name;
    TClip result;
    size_t frames;
  } cases[] = {
      {"every 2nd", DecimateClip(clip, 2), 4},
      {"every 3rd", DecimateClip(clip, 3), 3},
      {"7 fps of 14", DecimateToRate(clip, 100.0 / 14), 4},
      {"equal merged", MergeSimilarFrames(clip, 0), 6},
      {"near-equal merged", MergeSimilarFrames(clip, 1), 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.Frames.size(), c.frames) << c.name;
    EXPECT_EQ(total(c.result), total(clip)) << c.name;
  }
  EXPECT_EQ(cases[0].result.Frames[1].Rgba, clip.Frames[2].Rgba);
}

TEST(ByteSize, ReadsSizesWithUnits) {
  struct Case {
    const char* text;
    uint64_t bytes;
  } cases[] = {{"2M", 2u << 20}, {"500K", 500u << 10}, {"1.5M", 3u << 19}, {"123456", 123456},
               {"", 0},          {"M", 0},            {"2X", 0},         {"-5", 0},
               {"0", 0},         {"1e300", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseByteSize(c.text), c.bytes) << c.text;
}

// The SSIM of a picture with itself is 1; a shifted copy scores less, noise far less.
TEST(Ssim, OrdersDistortions) {
  const TClip a = MakeClip(Gradient, 2);
  const TClip noise = MakeClip(Noise, 1);
  const double same = PictureSsim(a.Frames[0].Rgba.data(), a.Frames[0].Rgba.data(), a.Width, a.Height);
  const double moved = PictureSsim(a.Frames[0].Rgba.data(), a.Frames[1].Rgba.data(), a.Width, a.Height);
  const double noisy = PictureSsim(a.Frames[0].Rgba.data(), noise.Frames[0].Rgba.data(), a.Width, a.Height);
  EXPECT_DOUBLE_EQ(same, 1.0);
  EXPECT_LT(moved, same);
  EXPECT_LT(noisy, moved);
  EXPECT_LT(noisy, 0.2);
}

}  // namespace
