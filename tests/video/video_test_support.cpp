/*
 * Helpers shared by the video tests. They drive the ffmpeg and ffprobe command-line tools to make
 * test-pattern clips, decode a clip into raw RGB frames and report its stream fields. They also
 * find and patch little-endian chunk data in a byte buffer, and turn a GIF frame back into a
 * true-colour bitmap or read its delay. A failing ffmpeg command throws std::runtime_error with
 * the command and its output; ProbeVideo instead returns whatever was printed.
 */
#include "video_test_support.h"

#include <cstring>
#include <stdexcept>

#include "gif_frame.h"

namespace fs = std::filesystem;

void MakeVideo(const fs::path& path, const std::string& codec, const std::string& pixelFormat, int rate,
               int frames, int width, int height) {
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                              std::to_string(height) + ":rate=" + std::to_string(rate) + " -frames:v " +
                              std::to_string(frames) + " -c:v " + codec + " -pix_fmt " + pixelFormat + " '" +
                              path.string() + "'";
  std::string output;
  if (RunCommand(command, &output) != 0) throw std::runtime_error(command + ": " + output);
}

std::vector<TBitmap> DecodeVideo(const fs::path& path, int width, int height) {
  // The raw frames go beside the clip with an .rgb extension, overwritten on each call by -y.
  const fs::path raw = fs::path(path).replace_extension(".rgb");
  const std::string command =
      "ffmpeg -v error -y -i '" + path.string() + "' -f rawvideo -pix_fmt rgb24 '" + raw.string() + "'";
  std::string output;
  if (RunCommand(command, &output) != 0) throw std::runtime_error(command + ": " + output);
  const std::vector<uint8_t> bytes = LoadBytes(raw);
  const size_t frameBytes = size_t(width) * height * 3;
  std::vector<TBitmap> frames;
  // The caller's size must match the decode, for example 160 x 96 × 3 = 46080 bytes a frame; a
  // trailing partial block is dropped.
  for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
    TBitmap frame(width, height, 24);
    std::memcpy(frame.Pixels().data(), bytes.data() + at, frameBytes);
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::string ProbeVideo(const fs::path& path) {
  std::string output;
  RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
             "stream=codec_name,codec_tag_string,pix_fmt,width,height,nb_read_frames,r_frame_rate "
             "-of default=noprint_wrappers=1 '" + path.string() + "'",
             &output);
  return output;
}

// Tries every offset where 12 bytes remain, matching the code and then the type 8 bytes later, and
// returns that offset, just past the 4-byte code and 4-byte size. An empty type compares zero
// bytes and matches any chunk.
size_t ChunkData(const std::vector<uint8_t>& bytes, const char* code, const char* type) {
  for (size_t at = 0; at + 12 <= bytes.size(); ++at)
    if (std::memcmp(&bytes[at], code, 4) == 0 && std::memcmp(&bytes[at + 8], type, std::strlen(type)) == 0)
      return at + 8;
  throw std::runtime_error(std::string("no chunk ") + code);
}

// Little-endian: the bytes 01 02 03 04 read as 0x04030201.
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
         (uint32_t(bytes[at + 3]) << 24);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Uses the frame's own size, not the canvas, mapping each index through the effective colour map;
// offsets and transparency play no part.
TBitmap FramePicture(TGifDocument& document, int index) {
  TGifFrame* frame = document.FrameItems().FrameAt(index);
  TBitmap picture(frame->FrameWidth(), frame->FrameHeight(), 24);
  TGifColorMap& map = frame->EffectiveColorMap();
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) picture.SetColorAt(x, y, map.EntryAt(frame->PixelAt(x, y)));
  return picture;
}

int FrameDelay(const TGifDocument& document, int index) {
  const TGifFrame* frame = document.FrameItems().FrameAt(index);
  // Gives -1 for a frame without a control extension.
  return frame->ControlExtension() ? frame->ControlExtension()->DelayHundredths() : -1;
}
