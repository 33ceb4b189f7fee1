/*
 * Grabs one key combination on the X root window through an XCB connection of its own and turns
 * its presses into the Pressed signal. The constructor maps the Qt key to an X key symbol, finds a
 * keycode carrying that symbol, grabs it with the requested modifiers and watches the connection's
 * socket; ReadEvents drains the events whenever that socket is readable, and the destructor
 * releases the grab and disconnects.
 */
#include "stop_key.h"

#include <QSocketNotifier>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// The X key symbol of a Qt key, for the keys that make sense as a stop key.
uint32_t KeySymbol(int key) {
  // Function keys map to consecutive symbols: Key_F3 gives 0xFFBE + 2 = 0xFFC0.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return 0xFFBE + uint32_t(key - Qt::Key_F1);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x61 + uint32_t(key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x30 + uint32_t(key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Escape: return 0xFF1B;
    case Qt::Key_Pause: return 0xFF13;
    case Qt::Key_Print: return 0xFF61;
    case Qt::Key_ScrollLock: return 0xFF14;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Insert: return 0xFF63;
    case Qt::Key_Home: return 0xFF50;
    case Qt::Key_End: return 0xFF57;
    case Qt::Key_PageUp: return 0xFF55;
    case Qt::Key_PageDown: return 0xFF56;
    default: return 0;
  }
}
}  // namespace

TStopKey::TStopKey(const QKeySequence& key, QObject* parent) : QObject(parent) {
  if (key.isEmpty()) return;
  const QKeyCombination combination = key[0];
  const uint32_t symbol = KeySymbol(combination.key());
  if (!symbol) return;
  connection_ = xcb_connect(nullptr, nullptr);
  // A failed connection stays in connection_ so the destructor still disconnects it; keycode_ is
  // still 0, so no ungrab is sent.
  if (xcb_connection_has_error(connection_)) return;
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  root_ = xcb_setup_roots_iterator(setup).data->root;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, uint8_t(count)), nullptr);
  if (!mapping) return;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
  // Symbols are stored keysyms_per_keycode to a row, one row per keycode; the first keycode
  // listing the symbol in any column wins, and the outer loop stops once keycode_ is set.
  for (int i = 0; i < count && !keycode_; ++i)
    for (int j = 0; j < mapping->keysyms_per_keycode; ++j)
      if (symbols[i * mapping->keysyms_per_keycode + j] == symbol) {
        keycode_ = uint8_t(setup->min_keycode + i);
        break;
      }
  std::free(mapping);
  if (!keycode_) return;
  const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
  if (mods & Qt::ShiftModifier) modifiers_ |= XCB_MOD_MASK_SHIFT;
  if (mods & Qt::ControlModifier) modifiers_ |= XCB_MOD_MASK_CONTROL;
  if (mods & Qt::AltModifier) modifiers_ |= XCB_MOD_MASK_1;
  if (mods & Qt::MetaModifier) modifiers_ |= XCB_MOD_MASK_4;
  // Caps Lock and Num Lock must not keep the key from working.
  grabbed_ = true;
  // A grab matches only the exact modifier state, so the key is grabbed four times; one refused
  // grab makes Active() false.
  for (const int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2}) {
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, uint16_t(modifiers_ | locks), keycode_,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error) {
      std::free(error);
      grabbed_ = false;
    }
  }
  // The notifier is made even after a refused grab, so the grabs that did succeed still deliver
  // presses.
  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TStopKey::ReadEvents);
}

TStopKey::~TStopKey() {
  if (!connection_) return;
  if (keycode_ && !xcb_connection_has_error(connection_)) {
    // XCB_MOD_MASK_ANY releases all four grabs at once; the flush sends the request before the
    // connection closes.
    xcb_ungrab_key(connection_, keycode_, root_, XCB_MOD_MASK_ANY);
    xcb_flush(connection_);
  }
  delete notifier_;
  xcb_disconnect(connection_);
}

void TStopKey::ReadEvents() {
  bool pressed = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    // The top bit marks events sent by another client; masking it counts those presses too, and
    // several presses in one wake-up emit Pressed once.
    if ((event->response_type & 0x7F) == XCB_KEY_PRESS) pressed = true;
    std::free(event);
  }
  if (pressed) emit Pressed();
}
