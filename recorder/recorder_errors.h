// What can go wrong while recording the screen, in the program's own words, and the
// error that carries it. Every text names what the user can do about it.
#pragma once

#include <stdexcept>
#include <string>

namespace RecordText {
inline constexpr const char* NoDisplay =
    "Cannot open the display: no X server answers (is DISPLAY set?)";
inline constexpr const char* DisplayLost = "The connection to the display was lost";
inline constexpr const char* UnsupportedScreen =
    "The screen's pixel format is not supported for recording (24-bit true colour is needed)";
inline constexpr const char* RegionOutside = "The region to record lies outside the screen";
inline constexpr const char* RegionEmpty = "The region to record is empty";
inline constexpr const char* GrabFailed = "The screen picture could not be taken";
inline constexpr const char* NothingRecorded = "Nothing was recorded";
inline constexpr const char* FrameRateRange = "The frame rate must be from 1 to 60 frames a second";
inline constexpr const char* PortalMissing =
    "The desktop offers no screen-cast portal (org.freedesktop.portal.ScreenCast)";
inline constexpr const char* PortalRefused = "The desktop refused to share the screen";
inline constexpr const char* PortalCancelled = "Screen sharing was cancelled";
inline constexpr const char* StreamFailed = "The screen stream from the desktop failed";
inline constexpr const char* OutOfMemory = "Not enough memory to keep recording";
}  // namespace RecordText

class ERecordError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
