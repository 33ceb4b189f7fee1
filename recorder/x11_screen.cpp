/*
 * Captures a rectangle of one X screen as 32-bit 0x00RRGGBB pixels, optionally with the mouse
 * pointer drawn in, and lists the visible top-level windows. The constructor connects, checks that
 * the screen's pixel layout can be read as is, probes the MIT-SHM and XFixes extensions and
 * attaches a shared segment sized to the region; SetRegion replaces that segment whenever the
 * region changes. Grab fetches into the segment when one is attached and into copy_ through plain
 * GetImage otherwise, clears the fourth byte and overlays the cursor. The pixels it returns are
 * overwritten by the next Grab, and SetRegion or destruction frees the shared segment they may
 * live in.
 */
#include "x11_screen.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recorder_errors.h"

namespace {
// XCB replies are malloc'd, so the owning pointer releases them with free.
template <class T>
struct TFreeReply {
  void operator()(T* reply) const { std::free(reply); }
};
template <class T>
using TReply = std::unique_ptr<T, TFreeReply<T>>;

// The screen's pixels must read as 0x00RRGGBB in 32-bit units, as every 24-bit and
// 32-bit TrueColor X server on a little-endian machine gives them.
bool IsPlainTrueColor(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  if (screen->root_depth != 24 && screen->root_depth != 32) return false;
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  // The pixmap format for the root depth must store each pixel in 32 bits: a 24-bit screen padded
  // to 32 passes, a packed 24-bit one fails.
  bool thirtyTwoBits = false;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
    if (formats.data->depth == screen->root_depth) thirtyTwoBits = formats.data->bits_per_pixel == 32;
  if (!thirtyTwoBits) return false;
  // The root visual must be TrueColor with red, green and blue in the high, middle and low bytes.
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
      if (visuals.data->visual_id == screen->root_visual)
        return visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visuals.data->red_mask == 0xFF0000 &&
               visuals.data->green_mask == 0xFF00 && visuals.data->blue_mask == 0xFF;
  // A root visual missing from the allowed depths is refused.
  return false;
}
}  // namespace

TX11Screen::TX11Screen(const std::string& display) {
  int screenNumber = 0;
  // An empty name passes null so XCB reads DISPLAY; screenNumber receives the screen named in the
  // display string, e.g. ":0.1" gives 1.
  connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    throw ERecordError(RecordText::NoDisplay);
  }
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  auto roots = xcb_setup_roots_iterator(setup);
  // If the root list runs out before that screen, roots.rem is 0 and the display is reported
  // missing rather than unsupported.
  for (int i = 0; i < screenNumber && roots.rem; ++i) xcb_screen_next(&roots);
  if (!roots.rem || !IsPlainTrueColor(setup, roots.data)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    throw ERecordError(roots.rem ? RecordText::UnsupportedScreen : RecordText::NoDisplay);
  }
  root_ = roots.data->root;
  screenWidth_ = roots.data->width_in_pixels;
  screenHeight_ = roots.data->height_in_pixels;
  region_ = {0, 0, screenWidth_, screenHeight_};

  // A missing reply means the server lacks MIT-SHM, and every grab then goes through GetImage.
  TReply<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr));
  shmAvailable_ = shm != nullptr;
  TReply<xcb_xfixes_query_version_reply_t> fixes(
      xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));
  // Cursor images are used only when the server's XFixes reports major version 1 or later.
  hasCursorImages_ = fixes && fixes->major_version >= 1;
  // Runs after shmAvailable_ is known; a failed attach only leaves shmAddress_ null, and Grab
  // falls back to copy_.
  AttachSharedMemory();
}

TX11Screen::~TX11Screen() {
  DetachSharedMemory();
  if (connection_) xcb_disconnect(connection_);
}

void TX11Screen::SetRegion(const TRect& region) {
  if (region.Width() <= 0 || region.Height() <= 0) throw ERecordError(RecordText::RegionEmpty);
  // right and bottom are exclusive edges: on a 1920 x 1080 screen right may be 1920 but not 1921.
  if (region.left < 0 || region.top < 0 || region.right > screenWidth_ || region.bottom > screenHeight_)
    throw ERecordError(std::string(RecordText::RegionOutside) + " (" + std::to_string(region.left) + "," +
                       std::to_string(region.top) + " " + std::to_string(region.Width()) + " x " +
                       std::to_string(region.Height()) + " on a " + std::to_string(screenWidth_) + " x " +
                       std::to_string(screenHeight_) + " screen)");
  region_ = region;
  // The old segment has the old size, so it is detached before one sized to the new region is
  // attached.
  DetachSharedMemory();
  AttachSharedMemory();
}

void TX11Screen::AttachSharedMemory() {
  if (!shmAvailable_) return;
  // Four bytes a pixel: a 1920 x 1080 region takes 8,294,400 bytes.
  const size_t size = size_t(region_.Width()) * region_.Height() * 4;
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  // A failure to create or map the segment leaves shmAvailable_ true, so the next SetRegion tries
  // again.
  if (id < 0) return;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return;
  }
  const uint32_t segment = xcb_generate_id(connection_);
  // The checked request waits for the server's answer, so the attach is known to have happened
  // before the segment is marked for removal.
  xcb_generic_error_t* error = xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, uint32_t(id), 0));
  // The segment goes away by itself once both sides have let go of it, even if this
  // program ends without cleaning up.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    // A server on another machine cannot see our memory; plain requests it is.
    std::free(error);
    shmdt(address);
    // An attach error turns shared memory off for the rest of this object's life; later SetRegion
    // calls do not retry.
    shmAvailable_ = false;
    return;
  }
  shmSegment_ = segment;
  shmAddress_ = address;
  shmSize_ = size;
}

void TX11Screen::DetachSharedMemory() {
  if (!shmAddress_) return;
  // On a broken connection the detach request is skipped, but the local mapping is always removed.
  if (!xcb_connection_has_error(connection_)) {
    xcb_shm_detach(connection_, shmSegment_);
    xcb_flush(connection_);
  }
  shmdt(shmAddress_);
  shmAddress_ = nullptr;
}

const uint32_t* TX11Screen::Grab() {
  // A lost connection is reported before any request is made.
  if (xcb_connection_has_error(connection_)) throw ERecordError(RecordText::DisplayLost);
  const size_t count = size_t(region_.Width()) * region_.Height();
  xcb_generic_error_t* error = nullptr;
  uint32_t* pixels = nullptr;
  if (shmAddress_) {
    // The server writes straight into the shared segment: no copy on our side.
    TReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, root_, int16_t(region_.left), int16_t(region_.top), uint16_t(region_.Width()),
                          uint16_t(region_.Height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSegment_, 0),
        &error));
    // Without a reply the error is freed, and the text depends on whether the connection itself
    // broke.
    if (!reply) {
      std::free(error);
      throw ERecordError(xcb_connection_has_error(connection_) ? RecordText::DisplayLost : RecordText::GrabFailed);
    }
    pixels = static_cast<uint32_t*>(shmAddress_);
  } else {
    TReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(region_.left), int16_t(region_.top),
                      uint16_t(region_.Width()), uint16_t(region_.Height()), ~0u),
        &error));
    // A reply shorter than four bytes a pixel is refused so the memcpy never reads past its data.
    if (!reply || size_t(xcb_get_image_data_length(reply.get())) < count * 4) {
      std::free(error);
      throw ERecordError(xcb_connection_has_error(connection_) ? RecordText::DisplayLost : RecordText::GrabFailed);
    }
    // copy_ keeps its buffer between frames; its size changes only with the region's.
    copy_.resize(count);
    std::memcpy(copy_.data(), xcb_get_image_data(reply.get()), count * 4);
    pixels = copy_.data();
  }
  // The fourth byte is padding on 24-bit screens and alpha on 32-bit ones: neither
  // belongs to the picture.
  for (size_t i = 0; i < count; ++i) pixels[i] &= 0xFFFFFFu;
  // The pointer is drawn only when asked for and XFixes can supply its image.
  if (showsCursor_ && hasCursorImages_) DrawCursor(pixels);
  return pixels;
}

void TX11Screen::DrawCursor(uint32_t* pixels) {
  TReply<xcb_xfixes_get_cursor_image_reply_t> cursor(
      xcb_xfixes_get_cursor_image_reply(connection_, xcb_xfixes_get_cursor_image(connection_), nullptr));
  if (!cursor) return;
  const uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
  // An image holding fewer than width x height pixels is skipped.
  if (xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get()) < int(cursor->width) * cursor->height) return;
  // The image's top-left is the pointer position minus the hotspot, in region coordinates: pointer
  // (500,300), hotspot (4,4), region at (400,200) gives left 96, top 96.
  const int left = cursor->x - cursor->xhot - region_.left, top = cursor->y - cursor->yhot - region_.top;
  const int width = region_.Width(), height = region_.Height();
  // The loop bounds clip the image to the region: rows and columns at negative coordinates are
  // skipped from the start, those past the far edge end the loop.
  for (int y = std::max(0, -top); y < cursor->height && top + y < height; ++y)
    for (int x = std::max(0, -left); x < cursor->width && left + x < width; ++x) {
      // Premultiplied ARGB over the picture.
      const uint32_t source = image[y * cursor->width + x];
      const uint32_t alpha = source >> 24;
      if (alpha == 0) continue;
      uint32_t& target = pixels[size_t(top + y) * width + left + x];
      uint32_t result = 0;
      // Only the low three bytes are blended, so the result's top byte stays 0.
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t over = (source >> shift) & 0xFF, under = (target >> shift) & 0xFF;
        // Each channel is the source plus the target scaled by 255 - alpha, rounded and capped at
        // 255: source 128, alpha 128, target 200 gives 128 + (200*127 + 127)/255 = 228.
        result |= std::min<uint32_t>(255, over + (under * (255 - alpha) + 127) / 255) << shift;
      }
      target = result;
    }
}

std::vector<TRect> TX11Screen::Windows() {
  std::vector<TRect> windows;
  // Only direct children of the root are asked for.
  TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
  if (!tree) return windows;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  // Children come bottom to top.
  for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
    TReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
    // Only windows that are viewable and can show output are kept.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
      continue;
    TReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr));
    if (!geometry) continue;
    // The border is added on both sides and the result cut to the screen: a window 200 wide at x
    // 100 with border 2 spans 100 to 304.
    const TRect outer{std::max(0, int(geometry->x)), std::max(0, int(geometry->y)),
                      std::min(screenWidth_, geometry->x + geometry->width + 2 * geometry->border_width),
                      std::min(screenHeight_, geometry->y + geometry->height + 2 * geometry->border_width)};
    // A window wholly off the screen cuts to an empty rectangle and is dropped.
    if (outer.Width() > 0 && outer.Height() > 0) windows.push_back(outer);
  }
  return windows;
}
