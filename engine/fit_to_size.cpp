/*
 * Searches for encoding settings (colour count, lossy level, scale, frame step) that bring an RGBA
 * animation under a byte target. FitToSize walks a fixed list of shapes (scale and frame step)
 * and, for each, halves its way along a ladder of colour and lossy rungs. Each rung is encoded
 * only on a sample of frames, and EstimateBytes extrapolates the whole file's size from it. The
 * passing candidates are ranked by SSIM against the sample, then confirmed by full encodes,
 * stepping to stronger rungs when a full encode overshoots. Encode is the one path to bytes: it
 * prepares frames, builds a document with a shared map plus a transparent entry, optimizes,
 * applies lossy coding and measures each frame.
 */
#include "fit_to_size.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "color_lookup.h"
#include "color_quantizer.h"
#include "frame_decimation.h"
#include "gif_document.h"
#include "gif_extension.h"
#include "gif_optimizer.h"
#include "lossy_lzw.h"
#include "ssim.h"

// Only steps 1, 2 and 3 get their own ordinal word; any other step takes "th", e.g. step 4 gives
// "every 4th frame".
std::string DescribeCandidate(const TSizeCandidate& c) {
  std::string text = std::to_string(c.Colors) + " colours, lossy " + std::to_string(c.Lossy);
  if (c.Dither) text += ", dithered";
  text += ", " + std::to_string(c.ScalePercent) + " %, ";
  if (c.FrameStep == 1) return text + "every frame";
  if (c.FrameStep == 2) return text + "every 2nd frame";
  if (c.FrameStep == 3) return text + "every 3rd frame";
  return text + "every " + std::to_string(c.FrameStep) + "th frame";
}

namespace {

// Colours for the whole animation from pixels spread over its frames.
TPalette ClipPalette(const TClip& clip, int colors) {
  const size_t perFrame = size_t(clip.Width) * clip.Height;
  constexpr size_t MaxSamplePixels = 1 << 19;
  const size_t frames = clip.Frames.size();
  // Frames and pixels are thinned so that about MaxSamplePixels colours are gathered. E.g. 640x480
  // with 100 frames: 30,720,000 / 524,288 gives a frame stride of 58, so frames 0 and 58 are
  // chosen, and 614,400 / 524,288 gives a pixel stride of 1.
  const size_t frameStride = std::max<size_t>(1, perFrame * frames / MaxSamplePixels);
  std::vector<const TClipFrame*> chosen;
  for (size_t i = 0; i < frames; i += frameStride) chosen.push_back(&clip.Frames[i]);
  // Each chosen frame in full (large frames every few pixels), opaque pixels only.
  const size_t pixelStride = std::max<size_t>(1, perFrame * chosen.size() / MaxSamplePixels);
  std::vector<TRGB> colours;
  for (const TClipFrame* f : chosen)
    for (size_t i = 0; i < perFrame; i += pixelStride)
      if (f->Rgba[i * 4 + 3]) colours.push_back({f->Rgba[i * 4], f->Rgba[i * 4 + 1], f->Rgba[i * 4 + 2]});
  // A clip with no opaque pixel at all still gives the quantizer one black pixel to work from.
  if (colours.empty()) colours.push_back({0, 0, 0});
  const int width = 512;
  const int height = int((colours.size() + width - 1) / width);
  TBitmap sample(width, height, 24);
  // Slots past the last gathered colour repeat that colour, so every pixel of the sample is set.
  // E.g. 1000 colours give a height of 2, and slots 1000 to 1023 hold colours[999].
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    const TRGB c = colours[std::min(i, colours.size() - 1)];
    uint8_t* p = sample.ScanLine(int(i / width)) + (i % width) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  TPalette palette = MakeOptimizedPalette(sample, colors, 8, false);
  // The quantizer fills its spare entries with repeats: they would only widen the map.
  TPalette unique;
  // At most 256 entries, so the linear search per entry stays cheap.
  for (const TRGB& c : palette)
    if (std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(c);
  return unique;
}

// Ordered-dither thresholds 0 to 63 over an 8x8 tile.
constexpr int Bayer8[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                              {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                              {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                              {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

// Transparency is always switched on, so every frame has the reserved index as its transparent
// colour.
void AddControl(TGifFrame& frame, int delay, int disposal, int transparent) {
  auto gce = std::make_unique<TGifGraphicControlExtension>(&frame);
  gce->SetDelayHundredths(delay);
  gce->SetDisposalMode(disposal);
  gce->SetTransparentIndex(transparent);
  gce->SetTransparencyOn(true);
  frame.FrameExtensions().AppendItem(std::move(gce));
}

// The candidate's frames: fewer, merged and scaled.
TClip PrepareFrames(const TClip& clip, const TSizeCandidate& c) {
  TClip work = DecimateClip(clip, c.FrameStep);
  // Near-equal frames merge under a quarter of the lossy bound: more would freeze
  // slow motion that the lossy coder keeps.
  work = MergeSimilarFrames(work, LossyErrorBound(c.Lossy) / 4);
  // Integer percent, truncated: 75 % of 333 gives 249; the max keeps at least one pixel.
  const int width = std::max(1, clip.Width * c.ScalePercent / 100);
  const int height = std::max(1, clip.Height * c.ScalePercent / 100);
  if (width != clip.Width || height != clip.Height) {
    // Scales from the clip's size, so work's size fields are updated only after all frames are
    // scaled.
    for (TClipFrame& f : work.Frames) f.Rgba = ScaleRgba(f.Rgba, clip.Width, clip.Height, width, height);
    work.Width = width;
    work.Height = height;
  }
  return work;
}

struct TEncodeDetail {
  TEncodedClip Encoded;
  std::vector<size_t> FrameBytes;  // each image with its blocks
};

TEncodeDetail Encode(const TClip& clip, const TSizeCandidate& c) {
  const TClip work = PrepareFrames(clip, c);
  const int width = work.Width, height = work.Height;
  // One entry is held back for transparency, so the palette has at most 255 colours and the
  // transparent index, its size, still fits in a byte. After deduplication the palette may be
  // smaller, and the index follows its actual size.
  TPalette palette = ClipPalette(work, std::clamp(c.Colors, 2, 256) - 1);
  TExactColorLookup lookup(palette);
  const int transparent = int(palette.size());
  TPalette map = palette;
  map.push_back(ColorToRGB(TEngineSettings{}.ReservedTransparentColor));

  TGifDocument document;
  document.SetWidth(width);
  document.SetHeight(height);
  document.ScreenColorMap().ReplaceEntries(map);
  // The dither pattern's strength follows the spacing of the colours.
  const double spread = c.Dither ? 160.0 / std::cbrt(double(palette.size())) : 0.0;
  for (size_t n = 0; n < work.Frames.size(); ++n) {
    const TClipFrame& f = work.Frames[n];
    auto frame = document.NewFrame();
    frame->SetFrameBounds(0, 0, width, height);
    uint8_t* pixels = frame->PixelData();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t i = size_t(y) * width + x;
        const uint8_t* p = &f.Rgba[i * 4];
        // Only an alpha of exactly 0 is transparent; any other alpha is drawn as opaque.
        if (!p[3]) {
          pixels[i] = uint8_t(transparent);
          continue;
        }
        TRGB actual;
        if (spread > 0) {
          // The same offset goes to all three channels, moving brightness rather than hue.
          const int d = int((Bayer8[y & 7][x & 7] / 64.0 - 0.5) * spread);
          pixels[i] = uint8_t(lookup.NearestEntry(std::clamp(p[0] + d, 0, 255), std::clamp(p[1] + d, 0, 255),
                                                  std::clamp(p[2] + d, 0, 255), actual));
        } else {
          pixels[i] = uint8_t(lookup.NearestEntry(p[0], p[1], p[2], actual));
        }
      }
    // A pixel that turns transparent in the next frame needs this one cleared away.
    int disposal = DisposalKeep;
    // All frames of work share one size, so pixel offsets line up between this frame and the next.
    if (n + 1 < work.Frames.size()) {
      const auto& next = work.Frames[n + 1].Rgba;
      for (size_t i = 0; i < next.size(); i += 4)
        if (f.Rgba[i + 3] && !next[i + 3]) {
          disposal = DisposalBackground;
          break;
        }
    }
    TGifFrame* added = frame.get();
    document.AppendFrame(std::move(frame));
    // The loop extension goes on the first frame only, ahead of its control extension.
    if (n == 0 && work.HasLoop) {
      auto loop = std::make_unique<TGifLoopExtension>(added);
      loop->LoopCount = work.LoopCount;
      added->FrameExtensions().AppendItem(std::move(loop));
    }
    AddControl(*added, f.Delay, disposal, transparent);
  }
  // The indexes are already chosen, so no reduction or dither is asked of the optimizer.
  OptimizeFrames(document, OptimizeCrop | OptimizeMerge | OptimizeCleanup | OptimizeColorMap, ReductionNone, 8,
                 DitherNearest);
  ApplyLossyCoding(document, c.Lossy);

  TEncodeDetail detail;
  TMemoryStream stream;
  document.SaveToStream(stream);
  detail.Encoded.Bytes = stream.Bytes();
  // Counted over the document's frames after optimization, which may be fewer than work's frames
  // when merged.
  for (int i = 0; i < document.FrameItems().ItemCount(); ++i) {
    TMemoryStream one;
    document.FrameItems().FrameAt(i)->SaveToStream(one);
    detail.FrameBytes.push_back(one.Size());
  }
  // The composed frames as shown are what SSIM compares against the reference.
  detail.Encoded.Shown = ComposeClip(document);
  return detail;
}

// Stretches of consecutive frames standing for the whole: two, at a quarter and at
// three quarters, each long enough for four kept frames.
struct TSample {
  TClip Frames;             // the stretches one after the other
  std::shared_ptr<TSsimReference> Reference;
  std::vector<size_t> Starts;  // where each stretch begins in Frames
  bool Whole = false;
};

TSample MakeSample(const TClip& clip, int step) {
  TSample sample;
  const size_t n = clip.Frames.size();
  const size_t length = size_t(4 * step);
  sample.Frames.Width = clip.Width;
  sample.Frames.Height = clip.Height;
  sample.Frames.HasLoop = clip.HasLoop;
  sample.Frames.LoopCount = clip.LoopCount;
  // Short clips are taken whole, and the estimate then returns the true encoded size.
  if (n <= 3 * length) {
    sample.Frames = clip;
    sample.Starts = {0};
    sample.Whole = true;
    return sample;
  }
  // E.g. step 2 and 100 frames: length 8, stretches start at 21 and 71. Since n exceeds 3 *
  // length, both stretches lie inside the clip.
  for (size_t start : {n / 4 - length / 2, 3 * n / 4 - length / 2}) {
    sample.Starts.push_back(sample.Frames.Frames.size());
    for (size_t i = start; i < start + length; ++i) sample.Frames.Frames.push_back(clip.Frames[i]);
  }
  return sample;
}

// The whole animation's size judged from a sample's encode: the header, one frame in
// full, and the mean of the frames that follow another as the rest.
uint64_t EstimateBytes(const TEncodeDetail& detail, const TSample& sample, const TClip& clip, int step) {
  const size_t total = detail.Encoded.Bytes.size();
  if (sample.Whole) return total;
  size_t framesBytes = 0;
  for (size_t b : detail.FrameBytes) framesBytes += b;
  // Clamped at zero in case the frames' standalone sizes add up to more than the file.
  const size_t header = total - std::min(total, framesBytes);
  // Frames of the sample as kept: each stretch of 4 * step keeps 4 (fewer when merged).
  const size_t kept = detail.FrameBytes.size();
  const size_t stretches = sample.Starts.size();
  size_t following = 0, followingBytes = 0;
  // Kept frames are split evenly by position. E.g. 8 kept over 2 stretches gives 4 each, so frames
  // 0 and 4 are skipped and the mean covers the other 6.
  const size_t perStretch = (kept + stretches - 1) / stretches;
  for (size_t i = 0; i < kept; ++i) {
    if (i % perStretch == 0) continue;  // first of a stretch: drawn from nothing before it
    ++following;
    followingBytes += detail.FrameBytes[i];
  }
  const double mean = following ? double(followingBytes) / double(following) : double(detail.FrameBytes[0]);
  // E.g. 100 frames at step 2 with 8 kept over 2 stretches: ceil(50) * 8 / 8 gives 50 frames, so
  // the estimate is header + first frame + mean * 49.
  const double keptWhole = std::ceil(double(clip.Frames.size()) / step) * double(kept) / double(4 * stretches);
  return uint64_t(double(header) + double(detail.FrameBytes[0]) + mean * std::max(0.0, keptWhole - 1));
}

struct TLadderStep {
  int Colors, Lossy;
};

// From the mildest to the strongest reduction; sizes fall along it.
const TLadderStep ladder[] = {{256, 0},   {256, 20},  {256, 40},  {192, 60},  {128, 80},  {96, 100},
                              {64, 120},  {48, 140},  {32, 160},  {24, 180},  {16, 200},  {8, 200},
                              {4, 200}};
// Thirteen rungs, so the halving search needs at most four encodes per shape.
constexpr int LadderSteps = int(std::size(ladder));

struct TShape {
  int Scale, Step;
};
// Steps run from 1 to 3 and index samples directly; slot 0 of samples stays unused.
const TShape shapes[] = {{100, 1}, {100, 2}, {75, 1}, {75, 2}, {50, 2}, {35, 2}, {25, 3}};

}  // namespace

TEncodedClip EncodeClip(const TClip& clip, const TSizeCandidate& candidate) {
  return Encode(clip, candidate).Encoded;
}

TFitResult FitToSize(const TClip& clip, uint64_t targetBytes, const std::function<void(const TFitStep&)>& onStep,
                     const std::atomic<bool>* cancel) {
  TFitResult result;
  result.SmallestBytes = UINT64_MAX;
  // An empty clip returns no steps, Fits false and SmallestBytes at UINT64_MAX.
  if (clip.Frames.empty()) return result;
  auto cancelled = [&] { return cancel && cancel->load(); };
  const int shapeCount = int(std::size(shapes));
  int stepsDone = 0;
  // Seven shapes times four searches plus three full encodes gives 31. Refinement can run past
  // this plan, hence the cap at 99.
  const int stepsPlanned = shapeCount * 4 + 3;
  auto report = [&](const TFitStep& step) {
    result.Steps.push_back(step);
    result.Steps.back().Percent = std::min(99, ++stepsDone * 100 / stepsPlanned);
    if (onStep) onStep(result.Steps.back());
  };
  // Estimates stay a little under the target: they miss by a few per cent either way.
  const double goal = double(targetBytes) * 0.95;

  struct TChoice {
    TSizeCandidate Candidate;
    int Rung = -1;
    uint64_t Estimate = 0;
    double Ssim = 0;
  };
  std::vector<TChoice> choices;
  std::vector<TSample> samples(4);
  std::vector<bool> sampled(4, false);
  for (const TShape& shape : shapes) {
    if (cancelled()) break;
    // Shapes with the same step share one sample and reference; step 2 serves five shapes.
    if (!sampled[size_t(shape.Step)]) {
      samples[size_t(shape.Step)] = MakeSample(clip, shape.Step);
      samples[size_t(shape.Step)].Reference = std::make_shared<TSsimReference>(samples[size_t(shape.Step)].Frames);
      sampled[size_t(shape.Step)] = true;
    }
    const TSample& sample = samples[size_t(shape.Step)];
    // The mildest rung whose estimate is under the goal, by halving.
    int low = 0, high = LadderSteps - 1;
    TChoice best;
    // Relies on sizes falling along the ladder. A passing rung is kept and the search moves
    // milder; a failing one moves stronger.
    while (low <= high && !cancelled()) {
      const int mid = (low + high) / 2;
      TSizeCandidate c{ladder[mid].Colors, ladder[mid].Lossy, false, shape.Scale, shape.Step};
      const TEncodeDetail detail = Encode(sample.Frames, c);
      const uint64_t estimate = EstimateBytes(detail, sample, clip, shape.Step);
      const double ssim = sample.Reference->Compare(detail.Encoded.Shown);
      report({c, estimate, ssim, false, 0});
      if (double(estimate) <= goal) {
        best = {c, mid, estimate, ssim};
        high = mid - 1;
      } else {
        low = mid + 1;
      }
    }
    // A shape whose strongest rung still misses the goal adds no choice.
    if (best.Rung >= 0) choices.push_back(best);
  }
  std::sort(choices.begin(), choices.end(), [](const TChoice& a, const TChoice& b) { return a.Ssim > b.Ssim; });

  const TSsimReference whole(clip);
  // Confirmed in full, best first; a choice over the target moves a rung stronger.
  constexpr int MaxFullEncodes = 3;
  // i advances only when refinement fails. After a rung passes, the same choice is encoded in full
  // again, within the cap of three full encodes.
  for (size_t i = 0; i < choices.size() && result.FullEncodes < MaxFullEncodes && !cancelled();) {
    TChoice& choice = choices[i];
    TEncodeDetail detail = Encode(clip, choice.Candidate);
    ++result.FullEncodes;
    const uint64_t size = detail.Encoded.Bytes.size();
    const double ssim = whole.Compare(detail.Encoded.Shown);
    report({choice.Candidate, size, ssim, true, 0});
    result.SmallestBytes = std::min(result.SmallestBytes, size);
    if (size <= targetBytes) {
      if (!result.Fits || ssim > result.Ssim) {
        result.Fits = true;
        result.Best = choice.Candidate;
        result.Bytes = std::move(detail.Encoded.Bytes);
        result.Ssim = ssim;
      }
      break;
    }
    // How far the estimate missed: stronger rungs on the sample until one, so
    // corrected, is under the goal.
    const double miss = double(size) / double(std::max<uint64_t>(choice.Estimate, 1));
    const TSample& sample = samples[size_t(choice.Candidate.FrameStep)];
    bool next = false;
    while (!next && choice.Rung + 1 < LadderSteps && !cancelled()) {
      ++choice.Rung;
      choice.Candidate.Colors = ladder[choice.Rung].Colors;
      choice.Candidate.Lossy = ladder[choice.Rung].Lossy;
      const TEncodeDetail tried = Encode(sample.Frames, choice.Candidate);
      choice.Estimate = EstimateBytes(tried, sample, clip, choice.Candidate.FrameStep);
      report({choice.Candidate, choice.Estimate, sample.Reference->Compare(tried.Encoded.Shown), false, 0});
      next = double(choice.Estimate) * miss <= goal;
    }
    if (!next) ++i;
  }
  // Four colours, lossy 200, 25 %, every third frame, encoded whole only when nothing has fitted.
  if (!result.Fits && !cancelled()) {
    // The last word: the strongest candidate of all, in full.
    const TSizeCandidate smallest{ladder[LadderSteps - 1].Colors, ladder[LadderSteps - 1].Lossy, false,
                                  shapes[shapeCount - 1].Scale, shapes[shapeCount - 1].Step};
    TEncodeDetail detail = Encode(clip, smallest);
    ++result.FullEncodes;
    const uint64_t size = detail.Encoded.Bytes.size();
    const double ssim = whole.Compare(detail.Encoded.Shown);
    report({smallest, size, ssim, true, 0});
    result.SmallestBytes = std::min(result.SmallestBytes, size);
    if (size <= targetBytes) {
      result.Fits = true;
      result.Best = smallest;
      result.Bytes = std::move(detail.Encoded.Bytes);
      result.Ssim = ssim;
    }
  }
  result.Cancelled = cancelled();
  // Steps and SmallestBytes stay for the caller; only the result bytes are dropped.
  if (result.Cancelled) {
    result.Fits = false;
    result.Bytes.clear();
  }
  return result;
}

// Returns 0 for any text it cannot read. Units are binary even for "KB", e.g. "1.5M" gives
// 1,572,864. The suffix must follow the number directly, and fractions of a byte are truncated.
uint64_t ParseByteSize(const std::string& text) {
  if (text.empty() || text.size() > 24) return 0;
  size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return 0;
  }
  double unit = 1;
  const std::string rest = text.substr(used);
  if (rest == "K" || rest == "k" || rest == "KB" || rest == "KiB") unit = 1024;
  else if (rest == "M" || rest == "m" || rest == "MB" || rest == "MiB") unit = 1024.0 * 1024;
  else if (!rest.empty()) return 0;
  const double bytes = value * unit;
  // The negated test also rejects NaN, along with sizes under one byte or above 1e15.
  if (!(bytes >= 1) || bytes > 1e15) return 0;
  return uint64_t(bytes);
}
