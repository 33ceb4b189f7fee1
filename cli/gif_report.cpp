/*
 * Builds the JSON text the info and dump commands print. GifInfoJson and GifInfoSizesJson share
 * InfoJson, which writes the screen fields, the loop count and a summary of each image; given the
 * file's block sizes it adds each image's byte share and the full block list. GifDumpJson writes
 * the color tables, the comments and a SHA-256 of every frame's pixels. Every report goes through
 * one TJsonWriter, so keys appear in the order the helpers are called; the load warnings come
 * last, and TakeLine ends the report with a line end.
 */
#include "gif_report.h"

#include <cstdio>

#include "gif_block_sizes.h"
#include "gif_document.h"
#include "json_writer.h"
#include "sha256.h"

namespace {
// Six hex digits and the terminator fit in buf; the color (255, 0, 16) gives "ff0010".
std::string Hex(const TRGB& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

void ColorList(TJsonWriter& json, const char* key, const TGifColorMap& map) {
  json.BeginArray(key);
  for (int i = 0; i < map.ColorCount(); ++i) json.Value(Hex(map.EntryAt(i)));
  json.EndArray();
}

// Scans frames in order, then each frame's extensions, so the earliest loop extension wins and
// later ones are ignored; nullptr makes loop_count null.
const TGifLoopExtension* FirstLoop(TGifDocument& document) {
  for (const auto& frame : document.FrameItems())
    for (const auto& ext : frame->FrameExtensions())
      if (auto* loop = dynamic_cast<const TGifLoopExtension*>(ext.get())) return loop;
  return nullptr;
}

const char* VersionText(GIFVersion v) {
  return v == Version87a ? "87a" : v == Version89a ? "89a" : "unknown";
}

// The five named kinds are tested in turn, and any other extension type falls through to
// "application".
const char* ExtensionKind(const TGifExtension& ext) {
  if (dynamic_cast<const TGifGraphicControlExtension*>(&ext)) return "graphic_control";
  if (dynamic_cast<const TGifTextExtension*>(&ext)) return "plain_text";
  if (dynamic_cast<const TGifCommentExtension*>(&ext)) return "comment";
  if (dynamic_cast<const TGifLoopExtension*>(&ext)) return "loop";
  if (dynamic_cast<const TGifUnknownExtension*>(&ext)) return "unknown";
  return "application";
}

void ControlFields(TJsonWriter& json, const TGifFrame& frame) {
  const TGifGraphicControlExtension* gce = frame.ControlExtension();
  // With no graphic control extension all four keys are still written, as null, so every frame
  // object carries the same keys.
  if (!gce) {
    json.NullField("delay");
    json.NullField("disposal");
    json.NullField("transparent_index");
    json.NullField("user_input");
    return;
  }
  json.Field("delay", gce->DelayHundredths());
  json.Field("disposal", gce->DisposalMode());
  // When transparency is off, transparent_index is null even though the extension still holds an
  // index.
  if (gce->TransparencyOn())
    json.Field("transparent_index", gce->TransparentIndex());
  else
    json.NullField("transparent_index");
  json.Field("user_input", gce->WaitsForInput());
}

void ScreenFields(TJsonWriter& json, TGifDocument& document) {
  json.Field("version", VersionText(document.RequiredVersion()));
  json.Field("width", document.Width());
  json.Field("height", document.Height());
  json.Field("background_index", document.ScreenHeader().BackgroundIndex());
}

void LoopField(TJsonWriter& json, TGifDocument& document) {
  if (const TGifLoopExtension* loop = FirstLoop(document))
    json.Field("loop_count", int(loop->LoopCount));
  else
    json.NullField("loop_count");
}

void FrameGeometry(TJsonWriter& json, const TGifFrame& frame) {
  json.Field("left", frame.FrameLeft());
  json.Field("top", frame.FrameTop());
  // A blank frame reports zero width and height whatever its stored size, since it carries no
  // image.
  json.Field("width", frame.IsBlank() ? 0 : frame.FrameWidth());
  json.Field("height", frame.IsBlank() ? 0 : frame.FrameHeight());
  json.Field("interlaced", frame.IsInterlaced());
}

void Warnings(TJsonWriter& json, const std::vector<std::string>& warnings) {
  json.BeginArray("warnings");
  for (const std::string& w : warnings) json.Value(w);
  json.EndArray();
}
}  // namespace

namespace {
// Bytes per image of the file, from its blocks (extensions count with the image after them).
std::vector<size_t> ImageBytes(const std::vector<TGifBlockSize>& blocks) {
  std::vector<size_t> bytes;
  for (const TGifBlockSize& block : blocks) {
    // Blocks with a negative frame belong to no image and are skipped. The vector grows to the
    // highest index seen, so blocks for frames 0 and 2 give three entries with frame 1 left at 0.
    if (block.Frame < 0) continue;
    if (size_t(block.Frame) >= bytes.size()) bytes.resize(size_t(block.Frame) + 1);
    bytes[size_t(block.Frame)] += block.Bytes;
  }
  return bytes;
}

std::string InfoJson(TGifDocument& document, const std::vector<std::string>& warnings,
                     const std::vector<TGifBlockSize>* blocks, size_t fileBytes) {
  // Without blocks this stays empty and no "bytes" field is written.
  const std::vector<size_t> imageBytes = blocks ? ImageBytes(*blocks) : std::vector<size_t>();
  TJsonWriter json;
  json.BeginObject();
  ScreenFields(json, document);
  json.Field("global_color_count", document.ScreenColorMap().ColorCount());
  LoopField(json, document);
  // Frames are the images; blocks after the last image (a closing comment, say) are
  // listed on their own.
  int images = 0;
  // Only non-blank frames count, matching the objects in "frames"; the extensions held by blank
  // frames go to trailing_extensions instead.
  for (const auto& frame : document.FrameItems()) images += !frame->IsBlank();
  json.Field("frame_count", images);
  json.BeginArray("frames");
  // Counts non-blank frames only, so it indexes imageBytes by image order, not by position in
  // FrameItems.
  size_t image = 0;
  for (const auto& frame : document.FrameItems()) {
    if (frame->IsBlank()) continue;
    json.BeginObject();
    FrameGeometry(json, *frame);
    // The reader may keep fewer images than the file holds (a damaged one), never more.
    if (blocks) json.Field("bytes", static_cast<long long>(image < imageBytes.size() ? imageBytes[image] : 0));
    ++image;
    json.Field("local_color_count", frame->OwnColorMap().ColorCount());
    ControlFields(json, *frame);
    json.BeginArray("extensions");
    for (const auto& ext : frame->FrameExtensions()) json.Value(std::string(ExtensionKind(*ext)));
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("trailing_extensions");
  for (const auto& frame : document.FrameItems())
    if (frame->IsBlank())
      for (const auto& ext : frame->FrameExtensions()) json.Value(std::string(ExtensionKind(*ext)));
  json.EndArray();
  if (blocks) {
    json.Field("file_bytes", static_cast<long long>(fileBytes));
    json.BeginArray("blocks");
    for (const TGifBlockSize& block : *blocks) {
      json.BeginObject();
      json.Field("block", GifBlockKindName(block.Kind));
      // A block outside any image gets a null frame rather than its negative index.
      if (block.Frame >= 0)
        json.Field("frame", block.Frame);
      else
        json.NullField("frame");
      json.Field("offset", static_cast<long long>(block.Offset));
      json.Field("bytes", static_cast<long long>(block.Bytes));
      json.EndObject();
    }
    json.EndArray();
  }
  Warnings(json, warnings);
  json.EndObject();
  return json.TakeLine();
}
}  // namespace

std::string GifInfoJson(TGifDocument& document, const std::vector<std::string>& warnings) {
  return InfoJson(document, warnings, nullptr, 0);
}

std::string GifInfoSizesJson(TGifDocument& document, const std::vector<uint8_t>& file,
                             const std::vector<std::string>& warnings) {
  // Sizes come from the raw bytes, not the parsed document, and file.size() becomes file_bytes.
  const std::vector<TGifBlockSize> blocks = GifBlockSizes(file.data(), file.size());
  return InfoJson(document, warnings, &blocks, file.size());
}

std::string GifDumpJson(TGifDocument& document, const std::vector<std::string>& warnings) {
  TJsonWriter json;
  json.BeginObject();
  ScreenFields(json, document);
  ColorList(json, "global_colors", document.ScreenColorMap());
  LoopField(json, document);
  json.BeginArray("comments");
  // Comments from every frame, blank ones included, in order; a comment's lines are joined with
  // nothing between them.
  for (const auto& frame : document.FrameItems())
    for (const auto& ext : frame->FrameExtensions())
      if (auto* comment = dynamic_cast<const TGifCommentExtension*>(ext.get())) {
        std::string text;
        for (const std::string& line : comment->CommentLines) text += line;
        json.Value(text);
      }
  json.EndArray();
  json.BeginArray("frames");
  // Unlike the summary, the dump lists blank frames too, with zero width and height.
  for (const auto& frame : document.FrameItems()) {
    json.BeginObject();
    FrameGeometry(json, *frame);
    ColorList(json, "local_colors", frame->OwnColorMap());
    ControlFields(json, *frame);
    // A blank frame hashes zero bytes, so every blank frame shows the same digest.
    const uint8_t* pixels = frame->IsBlank() ? nullptr : frame->PixelData();
    json.Field("pixels_sha256", Sha256Hex(pixels, pixels ? frame->PixelDataSize() : 0));
    json.EndObject();
  }
  json.EndArray();
  Warnings(json, warnings);
  json.EndObject();
  return json.TakeLine();
}
