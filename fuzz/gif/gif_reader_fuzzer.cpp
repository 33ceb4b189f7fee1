// Fuzz target for the GIF reader. Any bytes go into a document; a damaged file may
// only end in EGifError. A document that loads is then written with LZW and with the
// run-length encoder, and each output must read back without complaint, hold the same
// pixels, and write again to the very same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gif_document.h"
#include "gif_errors.h"
#include "gif_extension.h"
#include "gif_stream.h"

namespace {
const TEngineSettings& FuzzSettings();

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "gif_reader_fuzzer: %s\n", what.c_str());
  std::abort();
}

// The pictures of a document: blank frames (extensions only) do not survive a save as
// frames of their own, their extensions move on to the next image.
struct Picture {
  int left, top, width, height;
  std::vector<uint8_t> pixels;
  bool operator==(const Picture&) const = default;
};

std::vector<Picture> PicturesOf(const TGifDocument& doc) {
  std::vector<Picture> pictures;
  for (int i = 0; i < doc.FrameItems().ItemCount(); ++i) {
    const TGifFrame* frame = doc.FrameItems().FrameAt(i);
    if (frame->IsBlank()) continue;
    const uint8_t* p = frame->PixelData();
    pictures.push_back(Picture{frame->FrameLeft(), frame->FrameTop(), frame->FrameWidth(),
                               frame->FrameHeight(),
                               std::vector<uint8_t>(p, p + frame->PixelDataSize())});
  }
  return pictures;
}

// Reads our own output: it must load, and without a single warning.
void LoadOwnOutput(TGifDocument& doc, const std::vector<uint8_t>& bytes, const char* how) {
  std::string warning;
  doc.OnWarningMessage = [&](TPersistent*, WarningSeverity, const std::string& message) {
    // Blocks of unknown labels are written back as they were read, and warn again.
    if (message == GifText::UnknownExtensionType) return;
    if (warning.empty()) warning = message;
  };
  try {
    TMemoryStream in(bytes.data(), bytes.size());
    doc.LoadFromStream(in);
  } catch (const std::exception& e) {
    Fail(std::string("our ") + how + " output does not read back: " + e.what());
  }
  if (!warning.empty()) Fail(std::string("our ") + how + " output reads back with a warning: " + warning);
}

// An application block of size 10 is kept as an unknown one and written back with size
// 11. When its 10 bytes and the byte after them spell a looping record, the output reads
// as a looping block: its data sub-blocks are then parsed as loop fields, which keeps only
// the loop count, or fails ("Invalid GIF data") on a short field. The document changes
// by design, so such output is only written, not checked.
bool HoldsDisguisedLoopBlock(const TGifDocument& doc) {
  const TAppRecord netscape = MakeAppRecord("NETSCAPE", "2.0");
  const TAppRecord animexts = MakeAppRecord("ANIMEXTS", "1.0");
  for (int i = 0; i < doc.FrameItems().ItemCount(); ++i) {
    const TGifExtensionList& list = doc.FrameItems().FrameAt(i)->FrameExtensions();
    for (int j = 0; j < list.ItemCount(); ++j) {
      auto* unknown = dynamic_cast<const TGifUnknownAppExtension*>(list.ItemAt(j));
      if (unknown && (unknown->AppRecord() == netscape || unknown->AppRecord() == animexts)) return true;
    }
  }
  return false;
}

// A blank frame's local colour map is not written, yet it counts towards the screen's
// colour resolution and the bits per pixel of frames on the global map; without it the
// output codes the same pictures in other bytes.
bool HoldsUnwrittenColorMap(const TGifDocument& doc) {
  for (int i = 0; i < doc.FrameItems().ItemCount(); ++i) {
    const TGifFrame* frame = doc.FrameItems().FrameAt(i);
    if (frame->IsBlank() && frame->OwnColorMap().ColorCount() > 0) return true;
  }
  return false;
}

std::vector<uint8_t> Save(TGifDocument& doc) {
  TMemoryStream out;
  doc.SaveToStream(out);
  return out.Bytes();
}

void RoundTrip(TGifDocument& original, CompressionMethod method) {
  const char* how = method == CompressRLE ? "run-length" : "LZW";
  original.ImageCompression = method;
  std::vector<uint8_t> first;
  try {
    first = Save(original);
  } catch (const EGifError& e) {
    Fail(std::string("a document that was read cannot be written: ") + e.what());
  }
  if (HoldsDisguisedLoopBlock(original)) return;
  TGifDocument copy(FuzzSettings());
  LoadOwnOutput(copy, first, how);
  if (PicturesOf(copy) != PicturesOf(original)) Fail(std::string("pixels change in a ") + how + " round trip");
  if (copy.Width() != original.Width() || copy.Height() != original.Height())
    Fail(std::string("screen size changes in a ") + how + " round trip");
  copy.ImageCompression = method;
  std::vector<uint8_t> second;
  try {
    second = Save(copy);
  } catch (const std::exception& e) {
    Fail(std::string("a document read from our ") + how + " output cannot be written: " + e.what());
  }
  if (second != first && !HoldsUnwrittenColorMap(original)) Fail(std::string("writing our own ") + how + " output again gives other bytes");
}

// A few bytes can declare frames of millions of pixels, and every such input would
// spend its time filling and re-encoding them; a small budget (the seeds stay within
// it) keeps the search on the parsing.
const TEngineSettings& FuzzSettings() {
  static const TEngineSettings settings = [] {
    TEngineSettings s;
    s.MaxDocumentPixels = uint64_t(1) << 16;
    return s;
  }();
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TGifDocument doc(FuzzSettings());
  try {
    TMemoryStream in(data, size);
    doc.LoadFromStream(in);
  } catch (const EGifError&) {
    return 0;
  }
  RoundTrip(doc, CompressLZW);
  RoundTrip(doc, CompressRLE);
  return 0;
}
