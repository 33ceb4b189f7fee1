// The reference reader for the command-line comparisons: reads a GIF with giflib and
// prints the same JSON as `reelcraft-cli dump`, so the two can be compared frame by
// frame and pixel by pixel.
//
//   gifref_dump FILE               JSON on stdout; "error: ..." and exit 1 when giflib fails
//   gifref_dump --reencode IN OUT  read with DGifSlurp, write again with EGifSpew (giflib's
//                                  own LZW, the size yardstick for our writer)
//   gifref_dump --self-test        checks the SHA-256 against the published test vectors
//
// The JSON follows our document model rather than giflib's: extension blocks belong to
// the image after them, and blocks after the last image make a frame of size 0 x 0.

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sha256.h"

namespace {

// One extension block with its data sub-blocks (the first one is blocks[0]).
struct Extension {
  int label = 0;
  std::vector<std::vector<uint8_t>> blocks;
};

struct Frame {
  std::vector<Extension> extensions;
  const SavedImage* image = nullptr;  // none for a frame of extensions only
};

// giflib keeps an extension as a run of ExtensionBlocks: the first with the label as
// Function, its continuation sub-blocks with CONTINUE_EXT_FUNC_CODE.
std::vector<Extension> GroupExtensions(const ExtensionBlock* blocks, int count) {
  std::vector<Extension> result;
  for (int i = 0; i < count; ++i) {
    const ExtensionBlock& b = blocks[i];
    std::vector<uint8_t> bytes(b.Bytes, b.Bytes + b.ByteCount);
    if (b.Function == CONTINUE_EXT_FUNC_CODE && !result.empty()) {
      result.back().blocks.push_back(std::move(bytes));
    } else {
      result.push_back(Extension{b.Function, {std::move(bytes)}});
    }
  }
  return result;
}

class Json {
public:
  void Raw(const std::string& text) { out_ += text; }
  void Key(const char* name) {
    Comma();
    out_ += '"';
    out_ += name;
    out_ += "\": ";
    fresh_ = true;
  }
  void Int(long value) {
    Comma();
    out_ += std::to_string(value);
  }
  void Bool(bool value) {
    Comma();
    out_ += value ? "true" : "false";
  }
  void Null() {
    Comma();
    out_ += "null";
  }
  // Bytes of a text field, taken as Latin-1: every byte is one code point.
  void String(const std::string& bytes) {
    Comma();
    out_ += '"';
    for (unsigned char c : bytes) {
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += char(c);
      } else if (c < 0x20 || c >= 0x7f) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out_ += escaped;
      } else {
        out_ += char(c);
      }
    }
    out_ += '"';
  }
  void Open(char bracket) {
    Comma();
    out_ += bracket;
    fresh_ = true;
  }
  void Close(char bracket) {
    out_ += bracket;
    fresh_ = false;
  }
  const std::string& Text() const { return out_; }

private:
  void Comma() {
    if (!fresh_) out_ += ", ";
    fresh_ = false;
  }
  std::string out_;
  bool fresh_ = true;
};

void Colors(Json& json, const ColorMapObject* map) {
  json.Open('[');
  if (map) {
    for (int i = 0; i < map->ColorCount; ++i) {
      char hex[8];
      const GifColorType& c = map->Colors[i];
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", c.Red, c.Green, c.Blue);
      json.String(hex);
    }
  }
  json.Close(']');
}

bool IsLoopRecord(const std::vector<uint8_t>& record) {
  if (record.size() != 11) return false;
  return std::memcmp(record.data(), "NETSCAPE2.0", 11) == 0 ||
         std::memcmp(record.data(), "ANIMEXTS1.0", 11) == 0;
}

// The loop count of a looping extension: sub-blocks whose id (AND 7) is 1 carry it;
// the last such sub-block wins, none leaves 0.
long LoopCountOf(const Extension& ext) {
  long count = 0;
  for (size_t i = 1; i < ext.blocks.size(); ++i) {
    const auto& b = ext.blocks[i];
    if (b.size() >= 3 && (b[0] & 7) == 1) count = b[1] | (b[2] << 8);
  }
  return count;
}

// A comment as one text: its data sub-blocks (its lines) one after the other, each
// ending at its first zero byte.
std::string CommentText(const Extension& ext) {
  std::string text;
  for (const auto& b : ext.blocks) {
    std::string line(b.begin(), b.end());
    text += line.substr(0, line.find('\0'));
  }
  return text;
}

void FrameJson(Json& json, const Frame& frame) {
  const Extension* control = nullptr;
  for (const auto& ext : frame.extensions)
    if (ext.label == GRAPHICS_EXT_FUNC_CODE && !ext.blocks.empty() && ext.blocks[0].size() >= 4) {
      control = &ext;
      break;
    }
  const GifImageDesc* desc = frame.image ? &frame.image->ImageDesc : nullptr;
  json.Open('{');
  json.Key("left");
  json.Int(desc ? desc->Left : 0);
  json.Key("top");
  json.Int(desc ? desc->Top : 0);
  json.Key("width");
  json.Int(desc ? desc->Width : 0);
  json.Key("height");
  json.Int(desc ? desc->Height : 0);
  json.Key("interlaced");
  json.Bool(desc && desc->Interlace);
  json.Key("local_colors");
  Colors(json, desc ? desc->ColorMap : nullptr);
  if (control) {
    const auto& b = control->blocks[0];
    json.Key("delay");
    json.Int(b[1] | (b[2] << 8));
    json.Key("disposal");
    json.Int((b[0] >> 2) & 7);
    json.Key("transparent_index");
    if (b[0] & 1)
      json.Int(b[3]);
    else
      json.Null();
    json.Key("user_input");
    json.Bool(b[0] & 2);
  } else {
    for (const char* key : {"delay", "disposal", "transparent_index", "user_input"}) {
      json.Key(key);
      json.Null();
    }
  }
  json.Key("pixels_sha256");
  size_t size = desc ? size_t(desc->Width) * size_t(desc->Height) : 0;
  json.String(Sha256::Of(desc ? frame.image->RasterBits : nullptr, size));
  json.Close('}');
}

std::string Dump(const GifFileType* gif) {
  std::vector<Frame> frames;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    frames.push_back(
        Frame{GroupExtensions(image.ExtensionBlocks, image.ExtensionBlockCount), &image});
  }
  if (gif->ExtensionBlockCount > 0)
    frames.push_back(Frame{GroupExtensions(gif->ExtensionBlocks, gif->ExtensionBlockCount), nullptr});

  // The lowest version that holds the frames: any extension or a sorted local map
  // needs 89a.
  bool needs89a = false;
  std::optional<long> loopCount;
  std::vector<std::string> comments;
  for (const Frame& frame : frames) {
    if (!frame.extensions.empty()) needs89a = true;
    if (frame.image && frame.image->ImageDesc.ColorMap && frame.image->ImageDesc.ColorMap->SortFlag)
      needs89a = true;
    for (const auto& ext : frame.extensions) {
      if (ext.label == APPLICATION_EXT_FUNC_CODE && !loopCount && IsLoopRecord(ext.blocks[0]))
        loopCount = LoopCountOf(ext);
      if (ext.label == COMMENT_EXT_FUNC_CODE) comments.push_back(CommentText(ext));
    }
  }

  Json json;
  json.Open('{');
  json.Key("version");
  json.String(frames.empty() ? "unknown" : needs89a ? "89a" : "87a");
  json.Key("width");
  json.Int(gif->SWidth);
  json.Key("height");
  json.Int(gif->SHeight);
  json.Key("background_index");
  json.Int(gif->SBackGroundColor);
  json.Key("global_colors");
  Colors(json, gif->SColorMap);
  json.Key("loop_count");
  if (loopCount)
    json.Int(*loopCount);
  else
    json.Null();
  json.Key("comments");
  json.Open('[');
  for (const auto& line : comments) json.String(line);
  json.Close(']');
  json.Key("frames");
  json.Open('[');
  for (const Frame& frame : frames) FrameJson(json, frame);
  json.Close(']');
  json.Key("warnings");
  json.Open('[');
  json.Close(']');
  json.Close('}');
  return json.Text();
}

int Fail(const char* what, int code) {
  std::fprintf(stderr, "error: %s: %s\n", what, GifErrorString(code) ? GifErrorString(code) : "unknown");
  return 1;
}

GifFileType* Slurp(const char* path, int& error) {
  GifFileType* gif = DGifOpenFileName(path, &error);
  if (!gif) return nullptr;
  if (DGifSlurp(gif) != GIF_OK) {
    error = gif->Error;
    DGifCloseFile(gif, nullptr);
    return nullptr;
  }
  return gif;
}

int DumpFile(const char* path) {
  int error = 0;
  GifFileType* gif = Slurp(path, error);
  if (!gif) return Fail(path, error);
  std::printf("%s\n", Dump(gif).c_str());
  DGifCloseFile(gif, nullptr);
  return 0;
}

int Reencode(const char* from, const char* to) {
  int error = 0;
  GifFileType* in = Slurp(from, error);
  if (!in) return Fail(from, error);
  GifFileType* out = EGifOpenFileName(to, false, &error);
  if (!out) {
    DGifCloseFile(in, nullptr);
    return Fail(to, error);
  }
  // Hand everything over: EGifSpew frees what it wrote.
  out->SWidth = in->SWidth;
  out->SHeight = in->SHeight;
  out->SColorResolution = in->SColorResolution;
  out->SBackGroundColor = in->SBackGroundColor;
  out->AspectByte = in->AspectByte;
  out->SColorMap = in->SColorMap;
  out->ImageCount = in->ImageCount;
  out->SavedImages = in->SavedImages;
  out->ExtensionBlockCount = in->ExtensionBlockCount;
  out->ExtensionBlocks = in->ExtensionBlocks;
  in->SColorMap = nullptr;
  in->ImageCount = 0;
  in->SavedImages = nullptr;
  in->ExtensionBlockCount = 0;
  in->ExtensionBlocks = nullptr;
  DGifCloseFile(in, nullptr);
  if (EGifSpew(out) != GIF_OK) return Fail(to, out->Error);
  return 0;
}

int SelfTest() {
  struct Vector {
    std::string input;
    const char* digest;
  };
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  int failures = 0;
  for (const auto& v : vectors) {
    std::string got = Sha256::Of(reinterpret_cast<const uint8_t*>(v.input.data()), v.input.size());
    if (got != v.digest) {
      std::fprintf(stderr, "sha256 of %zu bytes: got %s, want %s\n", v.input.size(), got.c_str(), v.digest);
      ++failures;
    }
  }
  // Fed in uneven pieces, the hash must not change.
  std::string text(1000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
  Sha256 pieces;
  for (size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 97 + 1)
    pieces.Update(reinterpret_cast<const uint8_t*>(text.data()) + at, std::min(step, text.size() - at));
  if (pieces.HexDigest() != Sha256::Of(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    std::fprintf(stderr, "sha256 differs when fed in pieces\n");
    ++failures;
  }
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--self-test") == 0) return SelfTest();
  if (argc == 4 && std::strcmp(argv[1], "--reencode") == 0) return Reencode(argv[2], argv[3]);
  if (argc == 2) return DumpFile(argv[1]);
  std::fprintf(stderr, "usage: gifref_dump FILE | --reencode IN OUT | --self-test\n");
  return 2;
}
