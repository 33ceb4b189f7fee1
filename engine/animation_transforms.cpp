#include "animation_transforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "frame_control.h"
#include "frame_list_edits.h"
#include "gif_errors.h"
#include "gif_extension.h"
#include "screen_composer.h"

namespace {

constexpr int MaxSide = 0xFFFF;

void CheckSize(int width, int height) {
  if (width < 1 || height < 1 || width > MaxSide || height > MaxSide) RaiseEngineError(GifText::InvalidTransformSize);
}

// The logical screen takes its new size before frames move into it, so no frame is
// ever checked against the old one.
void SetScreen(TGifDocument& document, int width, int height) {
  document.ScreenHeader().SetScreenSize(width, height);
  document.DiscardScreenBitmap();
}

// New bounds and pixels for a frame; `fill` writes the new pixels from the old ones.
template <class Fill>
void ReplacePixels(TGifFrame& frame, int left, int top, int width, int height, Fill fill) {
  const std::vector<uint8_t> old(frame.PixelData(), frame.PixelData() + frame.PixelDataSize());
  const int oldWidth = frame.FrameWidth(), oldHeight = frame.FrameHeight();
  frame.FreePixels();
  frame.SetFrameBounds(left, top, width, height);
  frame.EnsurePixels();
  fill(old.data(), oldWidth, oldHeight, frame.PixelData());
  frame.DiscardFrameBitmap();
  frame.DiscardFrameMask();
}

// A frame that shows nothing of the new screen: one transparent pixel at 0,0 that
// disposes of nothing, so it keeps its time and changes no other frame.
void MakeInvisible(TGifFrame& frame) {
  frame.FreePixels();
  frame.SetFrameBounds(0, 0, 1, 1);
  frame.EnsurePixels();
  TGifGraphicControlExtension& control = EnsureControlExtension(frame);
  const int transparent = std::max(frame.TransparentIndex(), 0);
  frame.PixelData()[0] = uint8_t(transparent);
  control.SetTransparencyOn(true);
  control.RestoreTransparentIndex(uint8_t(transparent));
  control.SetDisposalMode(DisposalKeep);
  frame.DiscardFrameBitmap();
  frame.DiscardFrameMask();
}

// The screen becomes the rectangle left, top, width x height of the old one (which
// may reach outside it): every frame moves by -left, -top and loses what falls out.
void Reframe(TGifDocument& document, int left, int top, int width, int height) {
  SetScreen(document, width, height);
  for (const auto& f : document.FrameItems()) {
    TGifFrame& frame = *f;
    if (frame.IsBlank()) continue;
    const int x0 = std::max(int(frame.FrameLeft()), left), y0 = std::max(int(frame.FrameTop()), top);
    const int x1 = std::min(frame.FrameLeft() + frame.FrameWidth(), left + width);
    const int y1 = std::min(frame.FrameTop() + frame.FrameHeight(), top + height);
    if (x1 <= x0 || y1 <= y0) {
      MakeInvisible(frame);
      continue;
    }
    const int cutX = x0 - frame.FrameLeft(), cutY = y0 - frame.FrameTop();
    if (cutX == 0 && cutY == 0 && x1 - x0 == frame.FrameWidth() && y1 - y0 == frame.FrameHeight()) {
      frame.SetFrameBounds(x0 - left, y0 - top, frame.FrameWidth(), frame.FrameHeight());
      continue;
    }
    ReplacePixels(frame, x0 - left, y0 - top, x1 - x0, y1 - y0,
                  [&](const uint8_t* src, int srcWidth, int, uint8_t* dst) {
                    for (int y = 0; y < y1 - y0; ++y)
                      std::memcpy(dst + size_t(y) * size_t(x1 - x0),
                                  src + size_t(y + cutY) * size_t(srcWidth) + size_t(cutX), size_t(x1 - x0));
                  });
  }
}

// Frames reaching past the screen are cut to it first: what lies outside no viewer
// shows alike, and a turned screen has no place for it.
void CutFramesToScreen(TGifDocument& document) {
  for (const auto& frame : document.FrameItems())
    if (frame->FrameLeft() + frame->FrameWidth() > document.Width() ||
        frame->FrameTop() + frame->FrameHeight() > document.Height()) {
      Reframe(document, 0, 0, document.Width(), document.Height());
      return;
    }
}

// Tiles keep both the rows read and the rows written in cache while turning.
constexpr int Tile = 64;

// dst(x', y') of a w x h source turned: a quarter clockwise when `clockwise`, else a
// quarter counter-clockwise. The turned picture is h wide.
void TurnQuarter(const uint8_t* src, int w, int h, uint8_t* dst, bool clockwise) {
  for (int ty = 0; ty < h; ty += Tile)
    for (int tx = 0; tx < w; tx += Tile)
      for (int y = ty; y < std::min(ty + Tile, h); ++y) {
        const uint8_t* row = src + size_t(y) * size_t(w);
        for (int x = tx; x < std::min(tx + Tile, w); ++x) {
          const size_t at = clockwise ? size_t(x) * size_t(h) + size_t(h - 1 - y)
                                      : size_t(w - 1 - x) * size_t(h) + size_t(y);
          dst[at] = row[x];
        }
      }
}

// --- Resizing ---

// Mitchell-Netravali (B = C = 1/3): smooth, little ringing, no halo at hard edges.
double Mitchell(double x) {
  x = std::fabs(x);
  constexpr double B = 1.0 / 3, C = 1.0 / 3;
  if (x < 1) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
  if (x < 2) return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
  return 0;
}

// For each output position: the first source position and the normalized weights of
// the source positions from there.
struct TContributions {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // `taps` per output position
  int taps = 0;
};

TContributions Contributions(int source, int target) {
  TContributions c;
  const double scale = double(target) / source;
  const double stretch = std::max(1.0, 1.0 / scale);  // a wider filter when shrinking
  const double support = 2 * stretch;
  c.taps = int(std::ceil(support)) * 2 + 1;
  c.first.resize(size_t(target));
  c.count.resize(size_t(target));
  c.weights.assign(size_t(target) * size_t(c.taps), 0.f);
  for (int i = 0; i < target; ++i) {
    const double center = (i + 0.5) / scale;
    const int start = std::max(0, int(std::floor(center - support + 0.5)));
    const int end = std::min(source, int(std::floor(center + support + 0.5)));
    double sum = 0;
    std::vector<double> w;
    for (int s = start; s < end && int(w.size()) < c.taps; ++s) {
      w.push_back(Mitchell((s + 0.5 - center) / stretch));
      sum += w.back();
    }
    c.first[size_t(i)] = start;
    c.count[size_t(i)] = int(w.size());
    for (size_t k = 0; k < w.size(); ++k) c.weights[size_t(i) * size_t(c.taps) + k] = float(sum != 0 ? w[k] / sum : 0);
  }
  return c;
}

class TScreenScaler {
public:
  TScreenScaler(int width, int height, int newWidth, int newHeight, TResizeFilter filter)
      : width_(width), height_(height), newWidth_(newWidth), newHeight_(newHeight), filter_(filter) {
    if (filter == TResizeFilter::Smooth) {
      across_ = Contributions(width, newWidth);
      down_ = Contributions(height, newHeight);
      rows_.resize(size_t(height) * size_t(newWidth) * 4);
      line_.resize(size_t(width) * 4);
    }
  }

  void Scale(const std::vector<TScreenPixel>& screen, std::vector<TScreenPixel>& out) {
    out.assign(size_t(newWidth_) * size_t(newHeight_), ClearScreenPixel);
    if (filter_ == TResizeFilter::Nearest) {
      std::vector<int> column(static_cast<size_t>(newWidth_));
      for (int x = 0; x < newWidth_; ++x) column[size_t(x)] = int((int64_t(x) * 2 + 1) * width_ / (2 * int64_t(newWidth_)));
      for (int y = 0; y < newHeight_; ++y) {
        const int sy = int((int64_t(y) * 2 + 1) * height_ / (2 * int64_t(newHeight_)));
        const TScreenPixel* row = screen.data() + size_t(sy) * size_t(width_);
        TScreenPixel* dst = out.data() + size_t(y) * size_t(newWidth_);
        for (int x = 0; x < newWidth_; ++x) dst[x] = row[column[size_t(x)]];
      }
      return;
    }
    // Across each row, premultiplied: a transparent pixel adds no colour of its own.
    for (int y = 0; y < height_; ++y) {
      const TScreenPixel* row = screen.data() + size_t(y) * size_t(width_);
      for (int x = 0; x < width_; ++x) {
        const TScreenPixel p = row[x];
        float* to = line_.data() + size_t(x) * 4;
        const float a = IsPainted(p) ? 1.f : 0.f;
        to[0] = a * float(p & 0xFF), to[1] = a * float((p >> 8) & 0xFF), to[2] = a * float((p >> 16) & 0xFF), to[3] = a;
      }
      float* dst = rows_.data() + size_t(y) * size_t(newWidth_) * 4;
      for (int x = 0; x < newWidth_; ++x, dst += 4) {
        const float* w = across_.weights.data() + size_t(x) * size_t(across_.taps);
        const float* s = line_.data() + size_t(across_.first[size_t(x)]) * 4;
        float acc[4] = {0, 0, 0, 0};
        for (int k = 0; k < across_.count[size_t(x)]; ++k, s += 4)
          for (int c = 0; c < 4; ++c) acc[c] += w[k] * s[c];
        for (int c = 0; c < 4; ++c) dst[c] = acc[c];
      }
    }
    std::vector<float> sum(size_t(newWidth_) * 4);
    for (int y = 0; y < newHeight_; ++y) {
      std::fill(sum.begin(), sum.end(), 0.f);
      const float* w = down_.weights.data() + size_t(y) * size_t(down_.taps);
      for (int k = 0; k < down_.count[size_t(y)]; ++k) {
        const float* src = rows_.data() + size_t(down_.first[size_t(y)] + k) * size_t(newWidth_) * 4;
        const float wk = w[k];
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += wk * src[i];
      }
      TScreenPixel* dst = out.data() + size_t(y) * size_t(newWidth_);
      for (int x = 0; x < newWidth_; ++x) {
        const float* s = sum.data() + size_t(x) * 4;
        // Mostly covered pixels stay; the rest show through, as a 1-bit mask must.
        if (s[3] < 0.5f) continue;
        const float scale = 1.f / s[3];
        auto channel = [scale](float v) { return TScreenPixel(std::clamp(int(v * scale + 0.5f), 0, 255)); };
        dst[x] = 0xFF000000u | channel(s[0]) | (channel(s[1]) << 8) | (channel(s[2]) << 16);
      }
    }
  }

private:
  int width_, height_, newWidth_, newHeight_;
  TResizeFilter filter_;
  TContributions across_, down_;
  std::vector<float> rows_, line_;
};

}  // namespace

void ResizeAnimation(TGifDocument& document, int width, int height, TResizeFilter filter) {
  CheckSize(width, height);
  const int oldWidth = document.Width(), oldHeight = document.Height();
  if (oldWidth <= 0 || oldHeight <= 0) RaiseEngineError(GifText::ImageIsEmpty);
  document.CheckPixelBudget(uint64_t(width) * uint64_t(height) * uint64_t(document.FrameItems().ItemCount()));
  TScreenComposer composer(oldWidth, oldHeight);
  TScreenScaler scaler(oldWidth, oldHeight, width, height, filter);
  SetScreen(document, width, height);
  std::vector<TScreenPixel> scaled;
  bool anyClear = false;
  // The composer is done with a frame once it shows it: each frame is made anew in place.
  for (const auto& frame : document.FrameItems()) {
    composer.Show(*frame);
    scaler.Scale(composer.Screen(), scaled);
    anyClear = anyClear || std::find(scaled.begin(), scaled.end(), ClearScreenPixel) != scaled.end();
    FillFrameFromScreen(*frame, scaled, width, height, true);
  }
  for (const auto& frame : document.FrameItems()) {
    if (anyClear)
      EnsureControlExtension(*frame).SetDisposalMode(DisposalBackground);
    else if (TGifGraphicControlExtension* control = frame->ControlExtension())
      control->SetDisposalMode(DisposalKeep);
  }
  CropFramesToChanges(document);
}

void CropAnimation(TGifDocument& document, int left, int top, int width, int height) {
  CheckSize(width, height);
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(left + width, document.Width()), y1 = std::min(top + height, document.Height());
  if (x1 <= x0 || y1 <= y0) RaiseEngineError(GifText::EmptyCrop);
  Reframe(document, x0, y0, x1 - x0, y1 - y0);
}

void ResizeCanvas(TGifDocument& document, int width, int height, TAnchor anchor) {
  CheckSize(width, height);
  const int column = int(anchor) % 3, row = int(anchor) / 3;
  // Anchored right or bottom, the old edge meets the new one; centred, half of the
  // difference goes to each side.
  const int left = -(width - document.Width()) * column / 2;
  const int top = -(height - document.Height()) * row / 2;
  Reframe(document, left, top, width, height);
  // Viewers differ in what they show where no frame has painted yet (some fill in the
  // background colour): the first frame covers the new area with transparent pixels.
  TGifFrameList& frames = document.FrameItems();
  if (frames.ItemCount() == 0) return;
  TGifFrame& first = *frames.FrameAt(0);
  if (first.FrameLeft() == 0 && first.FrameTop() == 0 && first.FrameWidth() == width && first.FrameHeight() == height)
    return;
  TScreenComposer composer(width, height);
  composer.Show(first);
  FillFrameFromScreen(first, composer.Screen(), width, height, false);
}

void RotateAnimation(TGifDocument& document, int degrees) {
  if (degrees != 90 && degrees != 180 && degrees != 270) RaiseEngineError(GifText::InvalidRotation);
  CutFramesToScreen(document);
  const int width = document.Width(), height = document.Height();
  if (degrees == 180) {
    for (const auto& f : document.FrameItems()) {
      TGifFrame& frame = *f;
      if (frame.IsBlank()) continue;
      ReplacePixels(frame, width - frame.FrameLeft() - frame.FrameWidth(), height - frame.FrameTop() - frame.FrameHeight(),
                    frame.FrameWidth(), frame.FrameHeight(), [](const uint8_t* src, int w, int h, uint8_t* dst) {
                      std::reverse_copy(src, src + size_t(w) * size_t(h), dst);
                    });
    }
    return;
  }
  const bool clockwise = degrees == 90;
  SetScreen(document, height, width);
  for (const auto& f : document.FrameItems()) {
    TGifFrame& frame = *f;
    if (frame.IsBlank()) continue;
    const int l = frame.FrameLeft(), t = frame.FrameTop(), w = frame.FrameWidth(), h = frame.FrameHeight();
    const int newLeft = clockwise ? height - t - h : t;
    const int newTop = clockwise ? l : width - l - w;
    ReplacePixels(frame, newLeft, newTop, h, w, [clockwise](const uint8_t* src, int sw, int sh, uint8_t* dst) {
      TurnQuarter(src, sw, sh, dst, clockwise);
    });
  }
}

void FlipAnimation(TGifDocument& document, TFlip flip) {
  CutFramesToScreen(document);
  const int width = document.Width(), height = document.Height();
  for (const auto& f : document.FrameItems()) {
    TGifFrame& frame = *f;
    if (frame.IsBlank()) continue;
    const int w = frame.FrameWidth(), h = frame.FrameHeight();
    if (flip == TFlip::Horizontal)
      ReplacePixels(frame, width - frame.FrameLeft() - w, frame.FrameTop(), w, h,
                    [](const uint8_t* src, int sw, int sh, uint8_t* dst) {
                      for (int y = 0; y < sh; ++y)
                        std::reverse_copy(src + size_t(y) * size_t(sw), src + size_t(y + 1) * size_t(sw),
                                          dst + size_t(y) * size_t(sw));
                    });
    else
      ReplacePixels(frame, frame.FrameLeft(), height - frame.FrameTop() - h, w, h,
                    [](const uint8_t* src, int sw, int sh, uint8_t* dst) {
                      for (int y = 0; y < sh; ++y)
                        std::memcpy(dst + size_t(sh - 1 - y) * size_t(sw), src + size_t(y) * size_t(sw), size_t(sw));
                    });
  }
}
