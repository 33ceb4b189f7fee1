// A picture's size from the first bytes of its file, for callers that can read those
// alone (an archive entry, say) and want to refuse a picture beyond the limits before
// they read the whole of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "picture_limits.h"

// How much of the file CheckPictureHeader wants to see.
inline constexpr size_t PictureHeaderBytes = size_t(64) << 10;

// `start` is the file's first bytes (all of it when it is shorter than
// PictureHeaderBytes, then `whole` is true). Raises EPictureError (TooLarge) when the
// header declares a picture beyond the limits, and (Damaged) when it is no header of
// the extension's format. Formats whose size the first bytes do not tell (TIFF,
// metafiles, a JPEG whose frame header lies further on) pass.
// Returns the pixels the file can hold for a format of one picture (0 when the first
// bytes do not tell, and for animations and layered pictures).
uint64_t CheckPictureHeader(std::span<const uint8_t> start, bool whole, std::string_view extension,
                            const TPictureLimits& limits);

// The most bytes a file of one picture of that many pixels plausibly takes: 16 bytes a
// pixel (16-bit samples, four channels, twice over for the worst run-length coding)
// and room for metadata such as colour profiles and thumbnails.
inline constexpr uint64_t PlausibleFileBytes(uint64_t pixels) { return pixels * 16 + (uint64_t(16) << 20); }
