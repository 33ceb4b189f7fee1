// Pictures of an X screen through the X shared-memory extension: the server writes
// the region straight into memory we share with it, one request a frame. Servers
// without the extension (a remote display) are read with plain GetImage.
#pragma once

#include <memory>
#include <vector>
#include <string>

#include "frame_source.h"
#include "gif_types.h"

struct xcb_connection_t;

class TX11Screen : public TFrameSource {
public:
  // The display by name ("" for $DISPLAY). Throws ERecordError when none answers or
  // its screen is not 24-bit true colour.
  explicit TX11Screen(const std::string& display = {});
  ~TX11Screen() override;
  TX11Screen(const TX11Screen&) = delete;
  TX11Screen& operator=(const TX11Screen&) = delete;

  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }
  // The part of the screen to record, in screen pixels; the whole screen at first.
  // A region not wholly on the screen is refused (ERecordError).
  void SetRegion(const TRect& region);
  const TRect& Region() const { return region_; }
  // Whether the mouse pointer is drawn into the pictures (when the server tells
  // where it is and how it looks).
  void SetShowsCursor(bool shows) { showsCursor_ = shows; }
  bool UsesSharedMemory() const { return shmAddress_ != nullptr; }

  // The outer rectangles of the top-level windows shown, topmost first, cut to the
  // screen: taken with the frozen picture, before the picker's own window is there.
  std::vector<TRect> Windows();

  int Width() const override { return region_.Width(); }
  int Height() const override { return region_.Height(); }
  const uint32_t* Grab() override;
  using TFrameSource::Grab;

private:
  void AttachSharedMemory();
  void DetachSharedMemory();
  void DrawCursor(uint32_t* pixels);

  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  int screenWidth_ = 0, screenHeight_ = 0;
  TRect region_;
  bool showsCursor_ = false, hasCursorImages_ = false;
  uint32_t shmSegment_ = 0;
  void* shmAddress_ = nullptr;
  size_t shmSize_ = 0;
  bool shmAvailable_ = false;
  std::vector<uint32_t> copy_;  // the picture when shared memory cannot be used
};
