// Every error text of AVI reading and writing, in one place, and the error class
// they raise. Each text names the step that failed; tests compare against these.
#pragma once

#include <stdexcept>
#include <string>

namespace AviText {
// Reading
inline constexpr const char* OpenFileFailed = "Failed to open AVI file";
inline constexpr const char* OpenStreamFailed = "Failed to open AVI stream";
inline constexpr const char* StreamInfoFailed = "Failed to get AVI stream info";
inline constexpr const char* FormatSizeFailed = "Failed to get AVI stream format size";
inline constexpr const char* FormatFailed = "Failed to get AVI stream format";
inline constexpr const char* StartStreamFailed = "Failed to start AVI stream";
inline constexpr const char* StartDecompressionFailed = "Failed to start AVI decompression";
inline constexpr const char* DecompressFrameFailed = "Failed to decompress AVI frame";
// Writing
inline constexpr const char* CreateFileFailed = "Failed to create AVI file";
inline constexpr const char* BitmapInfoFailed = "Failed to retrieve bitmap info";
inline constexpr const char* CreateStreamFailed = "Failed to create AVI stream";
inline constexpr const char* SetFormatFailed = "Failed to set AVI stream format";
inline constexpr const char* AddFrameFailed = "Failed to add frame to AVI";
}  // namespace AviText

class EAviError : public std::runtime_error {
public:
  explicit EAviError(const char* text) : std::runtime_error(text) {}
};
