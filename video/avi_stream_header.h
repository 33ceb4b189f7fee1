// The stream header of an AVI file's first video stream, read straight from the
// file: the decoder library repairs a rate of 0 on its own, so the fields as the
// file declares them are taken from here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct TAviStreamHeader {
  uint32_t Handler = 0;
  uint32_t Flags = 0;
  uint32_t Scale = 0;
  uint32_t Rate = 0;
  uint32_t Start = 0;
  uint32_t Length = 0;
  uint32_t SuggestedBufferSize = 0;
  // Whether the file holds all the bytes its first RIFF list declares; a cut file
  // does not, and its frames end before the length says.
  bool Complete = true;
  // Where the header's fields start in the file.
  size_t FieldsAt = 0;
  // The stream's number in the file (its place among the stream headers).
  int StreamNumber = 0;
  // How many chunks of this stream the file's index lists, empty ones (dropped
  // frames) included; none when the file has no index, or more than its first RIFF
  // list (which the index does not cover).
  std::optional<uint32_t> IndexedChunks;
};

// Offsets of the scale and rate within the header's fields.
inline constexpr size_t ScaleOffset = 20, RateOffset = 24;

// The header of the first stream of type "vids" in the file's header list; none when
// the bytes are no AVI or hold no video stream header.
std::optional<TAviStreamHeader> ParseVideoStreamHeader(std::span<const uint8_t> bytes);
// Reads the start of the file (where the header list lives) and parses it, checks
// the file's size against the RIFF list's, and counts the stream's chunks in the index.
std::optional<TAviStreamHeader> ReadVideoStreamHeader(const std::string& path);

// A frame's delay in hundredths of a second for a stream of this scale and rate:
// scale * 100 / rate rounded half away from zero, or scale div 100 when the rate is 0.
int AviFrameDelay(uint32_t scale, uint32_t rate);
