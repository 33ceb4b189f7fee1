#include "avi_stream_header.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {
// The header list comes first in every AVI; more than this is not read.
constexpr size_t MaxHeaderBytes = size_t(1) << 20;

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
bool IsCode(const uint8_t* p, const char* code) {
  return p[0] == uint8_t(code[0]) && p[1] == uint8_t(code[1]) && p[2] == uint8_t(code[2]) &&
         p[3] == uint8_t(code[3]);
}

// Walks the chunks of one list body; for each "strh" of a video stream fills header and
// stops. Lists nest: "hdrl" holds one "strl" per stream.
bool FindVideoHeader(std::span<const uint8_t> file, std::span<const uint8_t> body, int depth,
                     TAviStreamHeader& header) {
  size_t at = 0;
  int streams = 0;
  while (at + 8 <= body.size()) {
    const uint8_t* chunk = body.data() + at;
    const size_t size = Get32(chunk + 4);
    const size_t available = body.size() - at - 8;
    const size_t inside = size < available ? size : available;  // a cut file keeps what it has
    std::span<const uint8_t> data = body.subspan(at + 8, inside);
    if (IsCode(chunk, "LIST") && inside >= 4 && depth < 3) {
      const bool stream = IsCode(data.data(), "strl");
      if ((IsCode(data.data(), "hdrl") || stream) && FindVideoHeader(file, data.subspan(4), depth + 1, header)) {
        if (stream) header.StreamNumber = streams;
        return true;
      }
      if (stream) ++streams;
    } else if (IsCode(chunk, "strh") && inside >= 36 && IsCode(data.data(), "vids")) {
      const uint8_t* p = data.data();
      header.Handler = Get32(p + 4);
      header.Flags = Get32(p + 8);
      header.Scale = Get32(p + ScaleOffset);
      header.Rate = Get32(p + RateOffset);
      header.FieldsAt = size_t(p - file.data());
      header.Start = Get32(p + 28);
      header.Length = Get32(p + 32);
      header.SuggestedBufferSize = inside >= 40 ? Get32(p + 36) : 0;
      return true;
    }
    if (size >= available) break;
    at += 8 + size + (size & 1);  // chunks are padded to even sizes
  }
  return false;
}
}  // namespace

namespace {
// The entries of the first RIFF list's "idx1" whose chunk is the stream's video
// ("NNdb" or "NNdc"); none without such an index or with a second RIFF list.
std::optional<uint32_t> CountIndexedChunks(std::FILE* file, uint32_t riffSize, int stream) {
  if (stream > 99) return std::nullopt;
  const char digits[2] = {char('0' + stream / 10), char('0' + stream % 10)};
  std::optional<uint32_t> count;
  uint64_t at = 12;
  const uint64_t end = uint64_t(riffSize) + 8;
  uint8_t chunk[8];
  while (at + 8 <= end) {
    if (std::fseek(file, long(at), SEEK_SET) != 0 || std::fread(chunk, 1, 8, file) != 8) return std::nullopt;
    const uint32_t size = Get32(chunk + 4);
    if (IsCode(chunk, "idx1")) {
      count = 0;
      uint8_t entry[16];
      for (uint32_t i = 0; i < size / 16; ++i) {
        if (std::fread(entry, 1, 16, file) != 16) return std::nullopt;
        if (entry[0] == uint8_t(digits[0]) && entry[1] == uint8_t(digits[1]) && entry[2] == 'd' &&
            (entry[3] == 'b' || entry[3] == 'c'))
          ++*count;
      }
    }
    at += 8 + uint64_t(size) + (size & 1);
  }
  // Video beyond 1 GiB goes on in further RIFF lists, which the index leaves out.
  if (std::fseek(file, long(end + (end & 1)), SEEK_SET) == 0 && std::fread(chunk, 1, 4, file) == 4 &&
      IsCode(chunk, "RIFF"))
    return std::nullopt;
  return count;
}
}  // namespace

std::optional<TAviStreamHeader> ParseVideoStreamHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12 || !IsCode(bytes.data(), "RIFF") || !IsCode(bytes.data() + 8, "AVI "))
    return std::nullopt;
  TAviStreamHeader header;
  if (!FindVideoHeader(bytes, bytes.subspan(12), 0, header)) return std::nullopt;
  return header;
}

std::optional<TAviStreamHeader> ReadVideoStreamHeader(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes(MaxHeaderBytes);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  std::optional<TAviStreamHeader> header = ParseVideoStreamHeader(bytes);
  if (header && std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    header->Complete = size >= 0 && uint64_t(size) >= uint64_t(Get32(bytes.data() + 4)) + 8;
    header->IndexedChunks = CountIndexedChunks(file.get(), Get32(bytes.data() + 4), header->StreamNumber);
  }
  return header;
}

int AviFrameDelay(uint32_t scale, uint32_t rate) {
  // Exact halves go up: all values are positive.
  const uint64_t delay =
      rate == 0 ? scale / 100 : (uint64_t(scale) * 200 + rate) / (uint64_t(rate) * 2);
  return delay > 0xFFFF ? 0xFFFF : int(delay);
}
