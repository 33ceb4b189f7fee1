// Kept apart from the other helpers: only the picture tests link the picture readers.
#include "picture_errors.h"
#include "picture_test_support.h"

std::string ErrorOf(const std::function<TBitmap()>& read) {
  try {
    read();
    return "";
  } catch (const EPictureError& e) {
    return e.Text();
  }
}
