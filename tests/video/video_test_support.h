// Videos made and read by FFmpeg's command-line tools, and the AVI header fields the
// tests look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap.h"
#include "gif_document.h"
#include "picture_test_support.h"

// A test pattern video of `frames` frames at `rate` frames per second.
void MakeVideo(const std::filesystem::path& path, const std::string& codec, const std::string& pixelFormat,
               int rate, int frames, int width = 64, int height = 48);
// Every frame as FFmpeg decodes it, in true colour.
std::vector<TBitmap> DecodeVideo(const std::filesystem::path& path, int width, int height);
// `ffprobe` on the first video stream: "key=value" lines.
std::string ProbeVideo(const std::filesystem::path& path);

// Offset of the first chunk with this code whose data starts with `type` (four
// characters, or empty for any); throws when there is none.
size_t ChunkData(const std::vector<uint8_t>& bytes, const char* code, const char* type = "");
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at);
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

// The frame as the animation shows it on its own: its colours, in true colour.
TBitmap FramePicture(TGifDocument& document, int index);
int FrameDelay(const TGifDocument& document, int index);
