// JSON reports of a GIF document for the command line: a summary and a full dump.
#pragma once

#include <string>
#include <vector>

class TGifDocument;

std::string GifInfoJson(TGifDocument& document, const std::vector<std::string>& warnings);
std::string GifDumpJson(TGifDocument& document, const std::vector<std::string>& warnings);
