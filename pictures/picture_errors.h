// Every error text of the picture readers and writers, in one place, and the one
// error class they raise. Tests compare EPictureError::Text() against these constants.
#pragma once

#include <stdexcept>
#include <string>

namespace PictureText {
inline constexpr const char* UnknownFileType = "Unsupported picture file type";
inline constexpr const char* CannotOpen = "Cannot open picture file";
inline constexpr const char* CannotWrite = "Cannot write picture file";
inline constexpr const char* Damaged = "Picture file is damaged or truncated";
inline constexpr const char* UnsupportedVariant = "Unsupported variant of the picture format";
inline constexpr const char* TooLarge = "Picture too large";
inline constexpr const char* EmptyBitmap = "Cannot write an empty bitmap";
}  // namespace PictureText

class EPictureError : public std::runtime_error {
public:
  // The message is the fixed text, followed by the detail when there is one.
  explicit EPictureError(const char* text, const std::string& detail = {})
      : std::runtime_error(detail.empty() ? std::string(text) : std::string(text) + ": " + detail),
        text_(text) {}
  // The fixed text alone, one of PictureText.
  const char* Text() const { return text_; }

private:
  const char* text_;
};
