/*
 * Starts an Xvfb child process, learns its display number through a pipe, and draws test pictures
 * over XCB into a window on that server that no window manager places. The display constructor
 * forks and execs the server, then blocks until the number arrives; Kill sends SIGKILL and reaps
 * the child, and the destructor calls Kill. A pattern window keeps a server-side pixmap the size
 * of its rectangle. Show uploads a picture into that pixmap in bands, then copies it to the window
 * in one request. The constructor, Show and MovePointer each end with a round trip, so they return
 * only after the server has handled every earlier request.
 */
#include "virtual_display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

TVirtualDisplay::TVirtualDisplay(int width, int height, int depth) {
  int ready[2];
  if (::pipe(ready) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  // The child inherits the pipe's write end across exec; this number tells Xvfb, through
  // -displayfd, which descriptor to write to.
  const std::string fd = std::to_string(ready[1]);
  server_ = ::fork();
  // fork returns 0 in the child and -1 on failure; after a failure the parent's read below sees
  // end of file at once and reports that the server did not start.
  if (server_ == 0) {
    ::close(ready[0]);
    // Quiet: the server's start-up chatter would bury the test's own output.
    const int null = ::open("/dev/null", O_WRONLY);
    // Only stderr goes to /dev/null; stdout is left as it is.
    if (null >= 0) ::dup2(null, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", "+bs", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  // Xvfb writes the display number once it accepts clients.
  std::string number;
  // Each poll waits up to 30 s for the next byte. The loop ends at a timeout, at end of file, or
  // at the newline after the number; end of file comes when the child exits or exec fails and
  // _exit closes the write end, which needs the parent's copy closed above. For example "1\n"
  // gives number "1" and the name ":1".
  pollfd wait{ready[0], POLLIN, 0};
  char c;
  while (::poll(&wait, 1, 30000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(ready[0]);
  // An empty number means no display: Kill reaps any child still running, and name_ stays empty,
  // which is what callers test.
  if (number.empty()) {
    ADD_FAILURE() << "Xvfb did not start";
    Kill();
    return;
  }
  name_ = ":" + number;
}

TVirtualDisplay::~TVirtualDisplay() { Kill(); }

void TVirtualDisplay::Kill() {
  // server_ is -1 after a failed fork and after an earlier Kill, so a second Kill from the
  // destructor does nothing.
  if (server_ <= 0) return;
  ::kill(server_, SIGKILL);
  int status = 0;
  ::waitpid(server_, &status, 0);
  server_ = -1;
}

TPatternWindow::TPatternWindow(const std::string& display, const TRect& at) : at_(at) {
  connection_ = xcb_connect(display.c_str(), nullptr);
  // Returning here leaves window_, pixmap_ and gc_ at 0; the destructor still disconnects the
  // connection.
  if (xcb_connection_has_error(connection_)) {
    ADD_FAILURE() << "cannot connect to " << display;
    return;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  window_ = xcb_generate_id(connection_);
  // Backing store: a window the test does not repaint keeps its picture when
  // another window has been over it.
  const uint32_t values[] = {0, XCB_BACKING_STORE_ALWAYS, 1};
  // XCB takes the values in the ascending order of the mask bits: background pixel 0, backing
  // store Always, override redirect 1.
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, int16_t(at.left), int16_t(at.top),
                    uint16_t(at.Width()), uint16_t(at.Height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_BACKING_STORE | XCB_CW_OVERRIDE_REDIRECT, values);
  pixmap_ = xcb_generate_id(connection_);
  // The pixmap has the root's depth and the window's size; window_ serves only to name the screen
  // it belongs to.
  xcb_create_pixmap(connection_, screen->root_depth, pixmap_, window_, uint16_t(at.Width()), uint16_t(at.Height()));
  gc_ = xcb_generate_id(connection_);
  // A context with default values, made for drawables like the pixmap; Show uses it for both the
  // upload and the copy.
  xcb_create_gc(connection_, gc_, pixmap_, 0, nullptr);
  xcb_map_window(connection_, window_);
  // A request with a reply is a round trip: the server handles one client's requests in order, so
  // the reply comes only after creation and mapping are done. The reply itself is only freed.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

TPatternWindow::~TPatternWindow() {
  if (connection_) xcb_disconnect(connection_);
}

void TPatternWindow::Show(const TPicture& picture) {
  // Rows go to the pixmap in bands small enough for one request each; the window
  // then takes the whole pixmap in one copy.
  const int rowsPerBand = std::max(1, int(60000 / (picture.Width * 4)));
  // Worked example: a 160-pixel-wide picture has 640-byte rows, so 60000 / 640 = 93 rows per band,
  // and 120 rows go as 93, then 27. The max(1, …) still sends one row per request when a single
  // row exceeds 60000 bytes.
  for (int y = 0; y < picture.Height; y += rowsPerBand) {
    const int rows = std::min(rowsPerBand, picture.Height - y);
    // Pixels holds one uint32_t per pixel, row after row, so the band at row y starts y * Width
    // elements in and takes rows * Width * 4 bytes.
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, uint16_t(picture.Width), uint16_t(rows), 0,
                  int16_t(y), 0, 24, uint32_t(rows * picture.Width * 4),
                  reinterpret_cast<const uint8_t*>(picture.Pixels.data() + size_t(y) * picture.Width));
  }
  // All bands land in the pixmap first, so the window changes in this single copy rather than band
  // by band.
  xcb_copy_area(connection_, pixmap_, window_, gc_, 0, 0, 0, 0, uint16_t(picture.Width), uint16_t(picture.Height));
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TPatternWindow::MovePointer(int x, int y) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  // With no source window the pointer goes straight to (x, y) in root-window coordinates, wherever
  // it was before.
  xcb_warp_pointer(connection_, XCB_NONE, screen->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}
