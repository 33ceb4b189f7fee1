#include "frame_range_edits.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "frame_control.h"
#include "frame_list_edits.h"
#include "gif_errors.h"
#include "gif_extension.h"
#include "screen_composer.h"

namespace {

constexpr int MaxDelay = 0xFFFF;

int DelayOf(const TGifFrame& frame) {
  const TGifGraphicControlExtension* control = frame.ControlExtension();
  return control ? control->DelayHundredths() : 0;
}

void SetDelay(TGifFrame& frame, int hundredths) {
  if (!frame.ControlExtension() && hundredths == 0) return;
  EnsureControlExtension(frame).SetDelayHundredths(std::clamp(hundredths, 0, MaxDelay));
}

// The looping block, taken off every frame while frames move and put back on the
// first one afterwards.
class TLoopKeeper {
public:
  explicit TLoopKeeper(TGifDocument& document) : document_(document) {
    for (const auto& frame : document.FrameItems()) {
      TGifExtensionList& extensions = frame->FrameExtensions();
      for (int i = 0; i < extensions.ItemCount();) {
        auto* loop = dynamic_cast<TGifLoopExtension*>(extensions.ItemAt(i));
        if (!loop) {
          ++i;
          continue;
        }
        if (!loop_) loop_ = std::pair{loop->LoopCount, loop->BufferBytes};
        extensions.DeleteItem(i);
      }
    }
  }
  ~TLoopKeeper() {
    if (!loop_ || document_.FrameItems().ItemCount() == 0) return;
    TGifFrame* first = document_.FrameItems().FrameAt(0);
    auto loop = std::make_unique<TGifLoopExtension>(first);
    loop->LoopCount = loop_->first;
    loop->BufferBytes = loop_->second;
    first->FrameExtensions().AppendItem(std::move(loop));
    // Readers look for it before the first picture's other blocks.
    first->FrameExtensions().MoveItem(first->FrameExtensions().ItemCount() - 1, 0);
  }
  bool Loops() const { return loop_.has_value(); }

private:
  TGifDocument& document_;
  std::optional<std::pair<uint16_t, uint32_t>> loop_;
};

bool HasLoopBlock(const TGifDocument& document) {
  if (document.FrameItems().ItemCount() == 0) return false;
  for (const auto& e : document.FrameItems().FrameAt(0)->FrameExtensions())
    if (dynamic_cast<TGifLoopExtension*>(e.get())) return true;
  return false;
}

std::unique_ptr<TGifFrame> CopyFrame(TGifDocument& document, const TGifFrame& source) {
  std::unique_ptr<TGifFrame> copy = document.NewFrame();
  copy->Assign(source);
  if (source.IsBlank() && source.FrameExtensions().ItemCount() > 0) {
    // A frame without pixels is still a delay and blocks: they come along.
    TMemoryStream bytes;
    const_cast<TGifExtensionList&>(source.FrameExtensions()).SaveToStream(bytes);
    bytes.SetPosition(0);
    copy->FrameExtensions().LoadFromStream(bytes, copy.get(), false);
  }
  return copy;
}

// The frames become the old frames in `order` (old indexes; an index named again is
// a copy). Copies are made before anything moves, so a failure leaves the frames in
// their places. When the order changes the neighbours of a frame and not every frame
// stands alone, the frames are made their screens first and cropped afterwards.
void Rebuild(TGifDocument& document, const std::vector<int>& order) {
  TGifFrameList& frames = document.FrameItems();
  const int count = frames.ItemCount();
  bool same = int(order.size()) <= count;
  for (size_t p = 0; same && p < order.size(); ++p) same = order[p] == int(p);
  if (same && int(order.size()) == count) return;
  // A cut at the end leaves every kept frame where it was.
  const bool madeAlone = !same && MakeFramesStandAlone(document);

  {
    // Off every frame before copies are made, so no copy takes it along.
    TLoopKeeper loop(document);
    std::vector<bool> used(size_t(count), false);
    std::vector<std::unique_ptr<TGifFrame>> copies;
    for (int index : order) {
      if (used[size_t(index)]) copies.push_back(CopyFrame(document, *frames.FrameAt(index)));
      used[size_t(index)] = true;
    }
    std::vector<std::unique_ptr<TGifFrame>> taken(static_cast<size_t>(count));
    for (int i = count - 1; i >= 0; --i) taken[size_t(i)] = frames.DetachItem(frames.FrameAt(i));
    size_t nextCopy = 0;
    for (int index : order) {
      std::unique_ptr<TGifFrame>& original = taken[size_t(index)];
      frames.AppendItem(original ? std::move(original) : std::move(copies[nextCopy++]));
    }
    // Frames not in the order go with `taken`.
  }
  if (madeAlone) CropFramesToChanges(document);
}

std::vector<int> Identity(int count) {
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  return order;
}

// New delays for the range from exact targets (hundredths, as doubles): each frame
// takes what brings the running total nearest to the exact running total, so the
// rounding never adds up.
void DistributeDelays(TGifDocument& document, TResolvedRange range, const std::vector<double>& exact) {
  double exactSum = 0;
  long assigned = 0;
  for (int i = range.First; i < range.End; ++i) {
    TGifFrame& frame = *document.FrameItems().FrameAt(i);
    exactSum += exact[size_t(i - range.First)];
    long delay = std::lround(exactSum) - assigned;
    if (DelayOf(frame) >= 2) delay = std::max(delay, 2L);
    delay = std::clamp(delay, 0L, long(MaxDelay));
    SetDelay(frame, int(delay));
    assigned += delay;
  }
}

}  // namespace

TResolvedRange ResolveRange(const TGifDocument& document, TFrameRange range) {
  const int count = document.FrameItems().ItemCount();
  if (range.Count == 0 && range.First == 0) return {0, count};
  if (range.First < 0 || range.Count < 0 || range.First >= count || range.Count > count - range.First)
    RaiseEngineError(GifText::InvalidFrameRange);
  return {range.First, range.Count == 0 ? count : range.First + range.Count};
}

int TotalDelay(const TGifDocument& document, TFrameRange range) {
  const TResolvedRange r = ResolveRange(document, range);
  int total = 0;
  for (int i = r.First; i < r.End; ++i) total += DelayOf(*document.FrameItems().FrameAt(i));
  return total;
}

void DeleteFrames(TGifDocument& document, TFrameRange range) {
  const TResolvedRange r = ResolveRange(document, range);
  const int count = document.FrameItems().ItemCount();
  if (r.Count() >= count) RaiseEngineError(GifText::LastFrameKept);
  std::vector<int> order;
  for (int i = 0; i < count; ++i)
    if (i < r.First || i >= r.End) order.push_back(i);
  Rebuild(document, order);
}

void DuplicateFrames(TGifDocument& document, TFrameRange range) {
  const TResolvedRange r = ResolveRange(document, range);
  std::vector<int> order = Identity(r.End);
  for (int i = r.First; i < r.End; ++i) order.push_back(i);
  for (int i = r.End; i < document.FrameItems().ItemCount(); ++i) order.push_back(i);
  Rebuild(document, order);
}

void ReverseFrameRange(TGifDocument& document, TFrameRange range) {
  const TResolvedRange r = ResolveRange(document, range);
  std::vector<int> order = Identity(document.FrameItems().ItemCount());
  std::reverse(order.begin() + r.First, order.begin() + r.End);
  Rebuild(document, order);
}

void YoyoFrames(TGifDocument& document, TFrameRange range) {
  const TResolvedRange r = ResolveRange(document, range);
  const int count = document.FrameItems().ItemCount();
  const bool nextPassStartsIt = r.First == 0 && r.End == count && HasLoopBlock(document);
  std::vector<int> order = Identity(r.End);
  for (int i = r.End - 2; i >= r.First + (nextPassStartsIt ? 1 : 0); --i) order.push_back(i);
  for (int i = r.End; i < count; ++i) order.push_back(i);
  Rebuild(document, order);
}

void SetFrameDelays(TGifDocument& document, TFrameRange range, int hundredths) {
  const TResolvedRange r = ResolveRange(document, range);
  if (hundredths < 0 || hundredths > MaxDelay) RaiseEngineError(GifText::InvalidDelay);
  for (int i = r.First; i < r.End; ++i) SetDelay(*document.FrameItems().FrameAt(i), hundredths);
}

void ChangeSpeed(TGifDocument& document, TFrameRange range, double percent) {
  const TResolvedRange r = ResolveRange(document, range);
  if (!(percent > 0) || !std::isfinite(percent)) RaiseEngineError(GifText::InvalidSpeed);
  std::vector<double> exact;
  for (int i = r.First; i < r.End; ++i) exact.push_back(DelayOf(*document.FrameItems().FrameAt(i)) * 100.0 / percent);
  DistributeDelays(document, r, exact);
}

void SetTotalDuration(TGifDocument& document, TFrameRange range, int milliseconds) {
  const TResolvedRange r = ResolveRange(document, range);
  if (milliseconds <= 0) RaiseEngineError(GifText::InvalidDuration);
  if (r.Count() == 0) return;
  const double target = milliseconds / 10.0;
  const int total = TotalDelay(document, range);
  std::vector<double> exact;
  for (int i = r.First; i < r.End; ++i) {
    const int delay = DelayOf(*document.FrameItems().FrameAt(i));
    // Frames without delays share the time evenly.
    exact.push_back(total > 0 ? delay * target / total : target / r.Count());
  }
  DistributeDelays(document, r, exact);
}

int DropEveryNthFrame(TGifDocument& document, TFrameRange range, int n) {
  const TResolvedRange r = ResolveRange(document, range);
  if (n < 2) RaiseEngineError(GifText::InvalidFrameStep);
  TGifFrameList& frames = document.FrameItems();
  std::vector<int> order;
  std::vector<int> delays;
  for (int i = 0; i < frames.ItemCount(); ++i) delays.push_back(DelayOf(*frames.FrameAt(i)));
  for (int i = 0; i < frames.ItemCount(); ++i) {
    const bool dropped = i >= r.First && i < r.End && (i - r.First + 1) % n == 0;
    if (!dropped) {
      order.push_back(i);
      continue;
    }
    delays[size_t(order.back())] += delays[size_t(i)];
  }
  const int droppedCount = frames.ItemCount() - int(order.size());
  if (droppedCount == 0) return 0;
  for (int i : order) SetDelay(*frames.FrameAt(i), delays[size_t(i)]);
  Rebuild(document, order);
  return droppedCount;
}

int RemoveDuplicateFrames(TGifDocument& document, TFrameRange range) {
  const TResolvedRange r = ResolveRange(document, range);
  TGifFrameList& frames = document.FrameItems();
  const std::vector<bool> repeats = ScreensRepeatingPrevious(document);
  std::vector<int> order;
  std::vector<int> delays;
  for (int i = 0; i < frames.ItemCount(); ++i) delays.push_back(DelayOf(*frames.FrameAt(i)));
  for (int i = 0; i < frames.ItemCount(); ++i) {
    // Merged only within the range, and only while the delay still fits.
    const bool merged = i > r.First && i < r.End && repeats[size_t(i)] &&
                        delays[size_t(order.back())] + delays[size_t(i)] <= MaxDelay;
    if (!merged) {
      order.push_back(i);
      continue;
    }
    delays[size_t(order.back())] += delays[size_t(i)];
  }
  const int mergedCount = frames.ItemCount() - int(order.size());
  if (mergedCount == 0) return 0;
  for (int i : order) SetDelay(*frames.FrameAt(i), delays[size_t(i)]);
  Rebuild(document, order);
  return mergedCount;
}

int TrimStillFrames(TGifDocument& document) {
  const int count = document.FrameItems().ItemCount();
  if (count < 2) return 0;
  const TStillScreens still = ScreensLikeFirstAndLast(document);
  int lead = 0;
  while (lead < count && still.SameAsFirst[size_t(lead)]) ++lead;
  int trail = 0;
  while (trail < count && still.SameAsLast[size_t(count - 1 - trail)]) ++trail;
  std::vector<int> order;
  if (lead == count) {
    order.push_back(0);  // nothing ever moves: one frame says it all
  } else {
    // Kept: the last still frame at the start through the first still one at the end.
    for (int i = lead - 1; i <= count - trail; ++i) order.push_back(i);
  }
  const int dropped = count - int(order.size());
  if (dropped > 0) Rebuild(document, order);
  return dropped;
}
