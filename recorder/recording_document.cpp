/*
 * Turns TRecordedFrames into a GIF document. MakeRecordingDocument first turns the frame durations
 * into delays in hundredths of a second, then replays the frames. Each changed rectangle becomes a
 * frame placed at that rectangle, as 8-bit palette indexes when it has at most 256 colours and as
 * 24 bits otherwise, with a graphic control that keeps it in place. A delay over the GIF maximum
 * is carried on by extra one-pixel frames.
 */
#include "recording_document.h"

#include <algorithm>
#include <unordered_map>

#include "gif_extension.h"
#include "recorder_errors.h"

std::vector<int> RecordingDelays(const std::vector<int64_t>& durationsUs) {
  std::vector<int> delays;
  delays.reserve(durationsUs.size());
  // Rounding is done on the running end time rather than on each duration, so errors never pile
  // up. Three frames of 33333 µs end at 3, 7 and 10 hundredths and get delays 3, 4 and 3, which is
  // 100 ms in all.
  int64_t endUs = 0, shownHundredths = 0;
  for (const int64_t duration : durationsUs) {
    endUs += duration;
    const int64_t end = (endUs + 5000) / 10000;
    // The floor of one hundredth can put the shown time ahead of the real end. Later frames then
    // get end minus shown, which is smaller, until the animation is back in step.
    const int64_t delay = std::max<int64_t>(1, end - shownHundredths);
    delays.push_back(int(delay));
    shownHundredths += delay;
  }
  return delays;
}

namespace {
// The changed rectangle as a picture: exact palette indexes while it has at most 256
// colours (most screen content), else true colour for the document to reduce.
TBitmap RectanglePicture(const std::vector<uint32_t>& picture, int width, const TRect& r) {
  std::unordered_map<uint32_t, uint8_t> indexes;
  TBitmap indexed(r.Width(), r.Height(), 8);
  TPalette palette;
  bool fits = true;
  for (int y = r.top; y < r.bottom && fits; ++y) {
    uint8_t* out = indexed.ScanLine(y - r.top);
    const uint32_t* row = picture.data() + size_t(y) * width;
    for (int x = r.left; x < r.right; ++x) {
      // try_emplace gives a colour the next free index only when the colour is new. The 257th new
      // colour stops the indexing, and the outer loop then ends through fits.
      auto [at, added] = indexes.try_emplace(row[x], uint8_t(palette.size()));
      if (added) {
        if (palette.size() == 256) {
          fits = false;
          break;
        }
        palette.push_back(TRGB{uint8_t(row[x] >> 16), uint8_t(row[x] >> 8), uint8_t(row[x])});
      }
      out[x - r.left] = at->second;
    }
  }
  if (fits) {
    indexed.SetPalette(std::move(palette));
    return indexed;
  }
  // There are too many colours, so the rectangle is copied again as 24-bit R, G, B bytes.
  TBitmap rgb(r.Width(), r.Height(), 24);
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* out = rgb.ScanLine(y - r.top);
    const uint32_t* row = picture.data() + size_t(y) * width;
    for (int x = r.left; x < r.right; ++x) {
      *out++ = uint8_t(row[x] >> 16);
      *out++ = uint8_t(row[x] >> 8);
      *out++ = uint8_t(row[x]);
    }
  }
  return rgb;
}

void AddControl(TGifFrame& frame, int delay) {
  auto control = std::make_unique<TGifGraphicControlExtension>(&frame);
  // Each frame is left in place, so the next rectangle is drawn over the picture built so far.
  control->SetDisposalMode(DisposalKeep);
  control->SetDelayHundredths(delay);
  frame.FrameExtensions().AppendItem(std::move(control));
}
}  // namespace

std::unique_ptr<TGifDocument> MakeRecordingDocument(const TRecordedFrames& frames, const TEngineSettings& settings) {
  if (frames.FrameCount() == 0) throw ERecordError(RecordText::NothingRecorded);
  std::vector<int64_t> durations;
  for (size_t i = 0; i < frames.FrameCount(); ++i) durations.push_back(frames.FrameDuration(i));
  const std::vector<int> delays = RecordingDelays(durations);

  auto document = std::make_unique<TGifDocument>(settings);
  document->SetWidth(frames.Width());
  document->SetHeight(frames.Height());
  frames.Replay([&](size_t index, const std::vector<uint32_t>& picture, const TRect& changed) {
    const int at = document->AppendFrame(RectanglePicture(picture, frames.Width(), changed));
    TGifFrame& frame = *document->FrameItems().FrameAt(at);
    // The frame sits at the changed rectangle, on a canvas of the recording's size.
    frame.SetFrameBounds(changed.left, changed.top, changed.Width(), changed.Height());
    frame.DiscardFrameBitmap();
    if (index == 0) {
      auto loop = std::make_unique<TGifLoopExtension>(&frame);
      loop->LoopCount = 0;
      frame.FrameExtensions().AppendItem(std::move(loop));
    }
    // A GIF delay holds at most 655.35 s; a longer still picture is continued by
    // one-pixel frames that repeat what is already there.
    int delay = delays[index];
    AddControl(frame, std::min(delay, 65535));
    // A delay of 150000 gives 65535 on the frame itself, then extra frames of 65535 and 18930.
    // Each extra frame is one pixel with the colour of the picture's top-left pixel.
    for (delay -= 65535; delay > 0; delay -= 65535) {
      TBitmap pixel(1, 1, 8);
      pixel.SetPalette({TRGB{uint8_t(picture[0] >> 16), uint8_t(picture[0] >> 8), uint8_t(picture[0])}});
      pixel.ScanLine(0)[0] = 0;
      TGifFrame& still = *document->FrameItems().FrameAt(document->AppendFrame(pixel));
      still.DiscardFrameBitmap();
      AddControl(still, std::min(delay, 65535));
    }
  });
  return document;
}
