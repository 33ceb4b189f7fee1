// JSON reports of a GIF document for the command line: a summary and a full dump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TGifDocument;

std::string GifInfoJson(TGifDocument& document, const std::vector<std::string>& warnings);
// The summary plus where the bytes go: every block of the file's bytes with its offset and
// size ("blocks", adding up to "file_bytes"), and each frame's share ("bytes").
std::string GifInfoSizesJson(TGifDocument& document, const std::vector<uint8_t>& file,
                             const std::vector<std::string>& warnings);
std::string GifDumpJson(TGifDocument& document, const std::vector<std::string>& warnings);
