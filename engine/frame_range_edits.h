// Edits over a run of frames, as the timeline makes them: deleting, duplicating,
// reversing and "yoyo", timing (a delay, a speed, a total duration), dropping frames,
// merging frames that show the same, trimming still frames at both ends.
//
// Each edit keeps what the viewer sees of every frame it keeps. A frame that only
// paints over the one before would show something else once that one moves, so when
// the order changes and not every frame stands alone, the frames are first made the
// screens they show and afterwards cropped to their changes again. The looping block
// stays on whichever frame is first.
#pragma once

#include "gif_document.h"

// Frames First .. First + Count - 1; a Count of 0 means the whole animation.
struct TFrameRange {
  int First = 0;
  int Count = 0;
};

// Frame count and first index of the range in this document, checked (an empty
// document has an empty whole range).
struct TResolvedRange {
  int First, End;  // End is one past the last
  int Count() const { return End - First; }
};
TResolvedRange ResolveRange(const TGifDocument& document, TFrameRange range);

// Deleting every frame is refused: the animation keeps at least one.
void DeleteFrames(TGifDocument& document, TFrameRange range);
// Copies of the range's frames follow the range.
void DuplicateFrames(TGifDocument& document, TFrameRange range);
void ReverseFrameRange(TGifDocument& document, TFrameRange range);
// The range plays forward, then back: copies of its frames in reverse order follow it,
// without the turning frame, and without the first frame when the range is the whole
// animation and it loops (the next pass starts with it).
void YoyoFrames(TGifDocument& document, TFrameRange range);

// Delays are in hundredths of a second, as a GIF holds them.
void SetFrameDelays(TGifDocument& document, TFrameRange range, int hundredths);
// The range plays at `percent` of its speed (200 plays twice as fast). Delays are
// rounded so the range's total is off by at most 5 ms, except that a frame shown at
// least 20 ms is never made shorter than that (viewers show shorter frames for 100 ms).
void ChangeSpeed(TGifDocument& document, TFrameRange range, double percent);
// The range plays in `milliseconds` in all, each frame in its share of the time.
void SetTotalDuration(TGifDocument& document, TFrameRange range, int milliseconds);
// Drops the Nth, 2Nth, ... frame of the range; each dropped frame's delay goes to the
// kept frame before it. Returns the number dropped.
int DropEveryNthFrame(TGifDocument& document, TFrameRange range, int n);
// A frame of the range whose screen shows exactly what the frame before showed is
// merged into that one: the delays add up. Returns the number merged.
int RemoveDuplicateFrames(TGifDocument& document, TFrameRange range);
// The frames at the start that show the first frame's screen, but the last of them,
// and the frames at the end that show the last frame's screen, but the first of them,
// are dropped with their time. Returns the number dropped.
int TrimStillFrames(TGifDocument& document);

// The sum of the range's delays, in hundredths.
int TotalDelay(const TGifDocument& document, TFrameRange range);
