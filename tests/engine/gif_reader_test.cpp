// Reading GIF streams: hand-made files for each tolerance rule, damaged files, and
// files cut at every byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gif_test_util.h"

namespace {

// 2 x 2 image, code size 2: clear, pixels 1 2 3 0 as literals (width 3 codes), end.
Bytes SmallImageData() { return Cat({{2}, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}})}); }

Bytes SmallGif() {
  return Cat({ScreenBytes(2, 2, 2), DescriptorBytes(0, 0, 2, 2), SmallImageData(), {0x3B}});
}

// Result of one load: the document, the warnings it reported and the text of an EGifError. An
// empty `error` means the load did not throw. The default document is replaced in Load, so the
// field is never null.
struct Loaded {
  std::unique_ptr<TGifDocument> document = std::make_unique<TGifDocument>();
  WarningLog log;
  std::string error;
};

// Builds the document from `settings` and attaches the log before reading, so warnings raised
// during the load are captured. Only EGifError is caught; any other exception leaves the test and
// fails it. A document that threw is still returned with whatever it held at that point.
Loaded Load(const Bytes& bytes, const TEngineSettings& settings = {}) {
  Loaded result;
  // Replaces the default-built document so that the settings (pixel budget, RenderOnLoad) apply
  // while reading.
  result.document = std::make_unique<TGifDocument>(settings);
  // Must come before LoadBytes, or the reader's warnings go unrecorded.
  result.log.Attach(*result.document);
  try {
    LoadBytes(*result.document, bytes);
  } catch (const EGifError& e) {
    result.error = e.what();
  }
  return result;
}

// Copies the frame's index buffer, one byte per pixel in row order, so vectors can be compared
// directly.
std::vector<uint8_t> Pixels(const TGifFrame* frame) {
  return std::vector<uint8_t>(frame->PixelData(), frame->PixelData() + frame->PixelDataSize());
}

TEST(Reader, SmallImage) {
  Loaded r = Load(SmallGif());
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.log.messages.empty());
  // The screen's 2 x 2 size and four-colour map come from ScreenBytes(2, 2, 2); the four literal
  // codes fill the frame row by row.
  ASSERT_EQ(r.document->FrameItems().ItemCount(), 1);
  EXPECT_EQ(Pixels(r.document->FrameItems().FrameAt(0)), (std::vector<uint8_t>{1, 2, 3, 0}));
  EXPECT_EQ(r.document->ScreenColorMap().ColorCount(), 4);
}

// Files that read with a given warning (or none) and a given number of frames.
TEST(Reader, ToleratedOddities) {
  // Descriptor and data without a trailer, so cases can repeat it or append other blocks.
  const Bytes image = Cat({DescriptorBytes(0, 0, 2, 2), SmallImageData()});
  Bytes prefixed = Cat({{'M', 'A', 'C', 'B'}, SmallGif()});
  Bytes lowercase = SmallGif();
  // Only the signature's first byte and one version byte change; the case still reads with no
  // warning.
  lowercase[0] = 'g';
  lowercase[3] = 'x';  // version bytes are not examined
  struct Case {
    const char* name;
    Bytes bytes;
    // Expected warnings in the order the reader reports them; an empty list means a silent read.
    std::vector<std::string> warnings;
    int frames;
  } cases[] = {
      {"four bytes before the signature", prefixed, {}, 1},
      {"lower-case signature, odd version", lowercase, {}, 1},
      {"no trailer", Cat({ScreenBytes(2, 2, 2), image}), {}, 1},
      {"wrong trailer", Cat({ScreenBytes(2, 2, 2), image, {'x'}}), {GifText::UnknownBlockType, GifText::InvalidTrailer}, 1},
      {"zero bytes between blocks", Cat({ScreenBytes(2, 2, 2), {0, 0}, image, {0, 0, 0}, image, {0x3B}}), {}, 2},
      {"zero-width image takes the screen", Cat({ScreenBytes(2, 2, 2), DescriptorBytes(0, 0, 0, 5), SmallImageData(), {0x3B}}),
       {GifText::ExceedsScreen}, 1},
      {"stray byte before an image", Cat({ScreenBytes(2, 2, 2), {0x21, 0xFE, 1, 'a', 0}, {'?'}, Bytes(image.begin() + 1, image.end()), {0x3B}}),
       {GifText::InvalidExtensionIntroducer}, 1},
      {"comment after the last image", Cat({ScreenBytes(2, 2, 2), image, {0x21, 0xFE, 2, 'h', 'i', 0, 0x3B}}), {}, 2},
      {"frame off the logical screen is kept as it is",
       Cat({ScreenBytes(2, 2, 2), DescriptorBytes(30, 40, 2, 2), SmallImageData(), {0x3B}}), {}, 1},
      {"unregistered label is passed over",
       Cat({ScreenBytes(2, 2, 2), {0x21, 0x2A, 2, 'a', 'b', 0}, image, {0x21, 0x02, 0}, {0x3B}}),
       {GifText::UnknownExtensionType, GifText::UnknownExtensionType}, 2},
      {"code size too large", Cat({ScreenBytes(2, 2, 2), DescriptorBytes(0, 0, 2, 2), {12, 2, 0x10, 0x01, 0}, {0x3B}}),
       {GifText::InvalidCodeSize}, 1},
  };
  // EXPECT is used so that one failing case does not hide the others; the case name is printed
  // with each failure.
  for (const Case& c : cases) {
    Loaded r = Load(c.bytes);
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(r.log.messages, c.warnings) << c.name;
    EXPECT_EQ(r.document->FrameItems().ItemCount(), c.frames) << c.name;
  }
}

// The same file is loaded twice. The cached bitmap must exist after loading exactly when
// RenderOnLoad is set.
TEST(Reader, RenderOnLoadMakesEachFrameBitmap) {
  for (bool render : {false, true}) {
    TEngineSettings settings;
    settings.RenderOnLoad = render;
    Loaded r = Load(SmallGif(), settings);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.document->FrameItems().FrameAt(0)->IsBitmapCached(), render);
  }
}

TEST(Reader, ZeroWidthImageTakesTheLogicalScreen) {
  // The descriptor gives width 0 and height 5 on a 2 x 2 screen. The frame takes the screen's 2 x
  // 2, and the four literals still land as they do in SmallImage.
  Loaded r = Load(Cat({ScreenBytes(2, 2, 2), DescriptorBytes(0, 0, 0, 5), SmallImageData(), {0x3B}}));
  const TGifFrame* frame = r.document->FrameItems().FrameAt(0);
  EXPECT_EQ(frame->FrameWidth(), 2);
  EXPECT_EQ(frame->FrameHeight(), 2);
  EXPECT_EQ(Pixels(frame), (std::vector<uint8_t>{1, 2, 3, 0}));
}

TEST(Reader, ClosingCommentBecomesABlankFrame) {
  // A comment extension sits between the image and the trailer, with no image after it.
  Bytes bytes = Cat({ScreenBytes(2, 2, 2), DescriptorBytes(0, 0, 2, 2), SmallImageData(),
                     {0x21, 0xFE, 2, 'h', 'i', 0, 0x3B}});
  Loaded r = Load(bytes);
  // The comment has no image to attach to, so it gets a frame of its own with no pixel data.
  ASSERT_EQ(r.document->FrameItems().ItemCount(), 2);
  TGifFrame* last = r.document->FrameItems().FrameAt(1);
  EXPECT_TRUE(last->IsBlank());
  ASSERT_EQ(last->FrameExtensions().ItemCount(), 1);
  auto* comment = dynamic_cast<TGifCommentExtension*>(last->FrameExtensions().ItemAt(0));
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->CommentLines, TTextLines{"hi"});
  // Only the size is compared: the blank frame must not write an image block of its own.
  EXPECT_EQ(SaveBytes(*r.document).size(), bytes.size()) << "written back as the same blocks";
}

// Data that end early keep what was decoded; the rest is the fill value.
TEST(Reader, ShortDataKeepsTheFill) {
  // Graphic control block: flags 0x01 set the transparency bit, delay 0, transparent index 3, so
  // pixels not decoded take 3 instead of 0.
  const Bytes gceTransparent = {0x21, 0xF9, 4, 0x01, 0, 0, 3, 0};
  const Bytes gceTransparent7 = {0x21, 0xF9, 4, 0x01, 0, 0, 7, 0};  // fill unlike any pixel
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<uint8_t> pixels;
    std::vector<std::string> warnings;
  } cases[] = {
      {"end code early", Cat({ScreenBytes(2, 2, 2), DescriptorBytes(0, 0, 2, 2), {2}, PackCodes({{4, 3}, {1, 3}, {5, 3}}), {0x3B}}),
       {1, 0, 0, 0}, {}},
      {"end code early, transparent fill",
       Cat({ScreenBytes(2, 2, 2), gceTransparent, DescriptorBytes(0, 0, 2, 2), {2}, PackCodes({{4, 3}, {1, 3}, {5, 3}}), {0x3B}}),
       {1, 3, 3, 3}, {}},
      {"sub-block cut by the end of the file",
       Cat({ScreenBytes(2, 2, 2), DescriptorBytes(0, 0, 2, 2), {2, 9, 0x0C}}), {1, 0, 0, 0}, {GifText::PrematureEnd}},
      {"codes run out after the zero block",
       Cat({ScreenBytes(2, 2, 2), DescriptorBytes(0, 0, 2, 2), {2}, PackCodes({{4, 3}, {1, 3}}), {0x3B}}),
       {1, 0, 0, 0}, {GifText::BitBufferUnderrun}},
      // Rows 0 and 4 of five come first in an interlaced stream; the rest keep the fill.
      {"interlaced, end code early",
       Cat({ScreenBytes(2, 5, 2), gceTransparent7, DescriptorBytes(0, 0, 2, 5, 0x40), {2},
            PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}), {0x3B}}),
       {1, 2, 7, 7, 7, 7, 7, 7, 3, 7}, {}},
      {"interlaced, data cut inside a later pass",
       Cat({ScreenBytes(2, 5, 2), DescriptorBytes(0, 0, 2, 5, 0x40), {2},
            PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}, {1, 4}, {5, 4}}), {0x3B}}),
       {1, 2, 1, 0, 2, 3, 0, 0, 3, 1}, {}},
      // The last string is copied from earlier output; nothing past it may leak into
      // the pixels that keep the fill.
      {"end code after a copied string",
       Cat({ScreenBytes(16, 1, 2), DescriptorBytes(0, 0, 16, 1), {2},
            PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {6, 4}, {5, 4}}), {0x3B}}),
       {1, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"end code after a copied string, transparent fill",
       Cat({ScreenBytes(16, 1, 2), gceTransparent7, DescriptorBytes(0, 0, 16, 1), {2},
            PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {6, 4}, {5, 4}}), {0x3B}}),
       {1, 2, 3, 1, 2, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, {}},
  };
  // ASSERT stops at the first failing case, because the later checks index into the frame list.
  for (const Case& c : cases) {
    Loaded r = Load(c.bytes);
    ASSERT_EQ(r.error, "") << c.name;
    ASSERT_EQ(r.document->FrameItems().ItemCount(), 1) << c.name;
    EXPECT_EQ(Pixels(r.document->FrameItems().FrameAt(0)), c.pixels) << c.name;
    EXPECT_EQ(r.log.messages, c.warnings) << c.name;
  }
}

// Sub-blocks of one byte are legal; codes straddle several of them.
TEST(Reader, TinySubBlocks) {
  // The trailing 1 packs the codes into one-byte sub-blocks. The 3-bit and 4-bit codes then cross
  // sub-block borders, and the reader must join them without warning.
  Bytes bytes = Cat({ScreenBytes(2, 2, 2), DescriptorBytes(0, 0, 2, 2), {2},
                     PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}, 1), {0x3B}});
  Loaded r = Load(bytes);
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.log.messages.empty());
  EXPECT_EQ(Pixels(r.document->FrameItems().FrameAt(0)), (std::vector<uint8_t>{1, 2, 3, 0}));
}

TEST(Reader, Errors) {
  // Screen header plus its colour table, with no blocks after it.
  const Bytes head = ScreenBytes(2, 2, 2);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"not a GIF", {'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, GifText::InvalidSignature},
      {"header cut", {'G', 'I', 'F', '8', '9', 'a', 2, 0}, GifText::PrematureEnd},
      {"colour table cut", Bytes(head.begin(), head.end() - 2), GifText::PrematureEnd},
      {"application block too small", Cat({head, {0x21, 0xFF, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}}), GifText::UnsupportedAppBlockSize},
      {"looping sub-block too short", Cat({head, {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 2, 1, 0, 0}}),
       GifText::InvalidGifData},
      {"circular decoder entry", Cat({head, DescriptorBytes(0, 0, 4, 4), {2}, PackCodes({{4, 3}, {7, 3}, {7, 3}, {7, 3}, {7, 4}}), {0x3B}}),
       GifText::CircularDecoderEntry},
  };
  // The expected error is compared as text; an empty result would mean the load did not throw.
  for (const Case& c : cases) {
    Loaded r = Load(c.bytes);
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

TEST(Reader, ApplicationExtensionClasses) {
  const Bytes head = ScreenBytes(1, 1, 1);
  const Bytes image = Cat({DescriptorBytes(0, 0, 1, 1), {2}, PackCodes({{4, 3}, {1, 3}, {5, 3}}), {0x3B}});
  {
    // The ANIMEXTS1.0 identifier is read as a looping block. Its sub-block holds id 9 and the
    // count 5 as a little-endian 16-bit value.
    Loaded r = Load(Cat({head, {0x21, 0xFF, 11, 'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0', 3, 9, 5, 0, 0}, image}));
    ASSERT_EQ(r.error, "");
    auto* loop = dynamic_cast<TGifLoopExtension*>(r.document->FrameItems().FrameAt(0)->FrameExtensions().ItemAt(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->LoopCount, 5) << "an id of 9 counts as 1";
  }
  {
    // The record is 10 bytes. The byte after it, 3, is read both as the third byte of the auth
    // code and as the length of the first sub-block, which is why the auth code ends in 0x03 and
    // the sub-block holds 3 bytes.
    Loaded r = Load(Cat({head, {0x21, 0xFF, 10, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', '2', 3, 'x', 'y', 'z', 0}, image}));
    ASSERT_EQ(r.error, "");
    auto* unknown =
        dynamic_cast<TGifUnknownAppExtension*>(r.document->FrameItems().FrameAt(0)->FrameExtensions().ItemAt(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->AppIdentifier(), "ABCDEFGH");
    EXPECT_EQ(unknown->AppAuthCode(), std::string("12\x03"));
    ASSERT_EQ(unknown->RawSubBlocks.size(), 1u);
    EXPECT_EQ(unknown->RawSubBlocks[0].BlockLength(), 3);
  }
}

// A 10-byte record whose next byte completes a registered one must come back as
// the same unknown block, not as a looping block with foreign data.
TEST(Reader, ShortApplicationRecordSurvivesACopy) {
  // The sub-block's size byte, 0x30, is also the "0" that completes "NETSCAPE2.0".
  Bytes block = {0x21, 0xFF, 10, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Adds 48 data bytes, 1 to 48, so that the size byte '0' (48) is matched by that many bytes.
  for (int i = 0; i < '0'; ++i) block.push_back(uint8_t(i + 1));
  // Closes the sub-block chain.
  block.push_back(0);
  const Bytes file = Cat({ScreenBytes(1, 1, 1), block, DescriptorBytes(0, 0, 1, 1), {2},
                          PackCodes({{4, 3}, {1, 3}, {5, 3}}), {0x3B}});
  Loaded first = Load(file);
  ASSERT_EQ(first.error, "");
  // The first document is saved and read again. The record must still be 10 bytes long and must
  // not be mistaken for a looping block.
  Loaded copy = Load(SaveBytes(*first.document));
  ASSERT_EQ(copy.error, "");
  auto* unknown =
      dynamic_cast<TGifUnknownAppExtension*>(copy.document->FrameItems().FrameAt(0)->FrameExtensions().ItemAt(0));
  ASSERT_NE(unknown, nullptr);
  ASSERT_EQ(unknown->RawSubBlocks.size(), 1u);
  EXPECT_EQ(unknown->RawSubBlocks[0].BlockLength(), '0');
  // A second save equals the first, so the written shape is stable across copies.
  EXPECT_EQ(SaveBytes(*copy.document), SaveBytes(*first.document));
}

// GIF89a asks a decoder to pass over a block it does not know. The block is kept with
// its label and data, written back as it was, and a copy does not warn again.
TEST(Reader, UnknownExtensionIsKeptAndWrittenBack) {
  // Unknown label 0x2A with sub-blocks of 3 and 1 bytes, then the terminator.
  const Bytes unknown = {0x21, 0x2A, 3, 'x', 'y', 'z', 1, 0xFF, 0};
  const Bytes file = Cat({ScreenBytes(2, 2, 2), unknown, {0x21, 0xFE, 2, 'h', 'i', 0}, DescriptorBytes(0, 0, 2, 2),
                          SmallImageData(), {0x3B}});
  Loaded r = Load(file);
  ASSERT_EQ(r.error, "");
  // Only the unknown block warns; the comment that follows it is read silently.
  EXPECT_EQ(r.log.messages, std::vector<std::string>{GifText::UnknownExtensionType});
  ASSERT_EQ(r.document->FrameItems().ItemCount(), 1);
  TGifFrame* frame = r.document->FrameItems().FrameAt(0);
  EXPECT_EQ(Pixels(frame), (std::vector<uint8_t>{1, 2, 3, 0}));
  // Both extensions come before the image and are stored on that frame, in file order.
  ASSERT_EQ(frame->FrameExtensions().ItemCount(), 2);
  auto* block = dynamic_cast<TGifUnknownExtension*>(frame->FrameExtensions().ItemAt(0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->ExtensionLabel(), 0x2A);
  ASSERT_EQ(block->RawSubBlocks.size(), 2u);
  EXPECT_EQ(block->RawSubBlocks[0].BlockBytes, (std::vector<uint8_t>{'x', 'y', 'z'}));
  EXPECT_EQ(block->RawSubBlocks[1].BlockBytes, (std::vector<uint8_t>{0xFF}));
  const Bytes saved = SaveBytes(*r.document);
  // After the signature and the screen's flags (which the writer recomputes).
  EXPECT_EQ(Bytes(saved.begin() + 11, saved.end()), Bytes(file.begin() + 11, file.end())) << "written back as read";

  TGifDocument copy;
  WarningLog copyLog;
  copyLog.Attach(copy);
  // Assign copies the whole document, including the unknown block and its raw sub-blocks, so the
  // copy saves to the same bytes.
  copy.Assign(r.document.get());
  EXPECT_EQ(r.log.messages.size(), 1u) << "copying reports nothing again";
  EXPECT_EQ(SaveBytes(copy), saved);
}

// A file cut anywhere after its colour table keeps every frame that was complete
// before the cut, with a warning; the frame the cut lands in keeps what its data gave
// (a cut in its pixel data) or is left out (a cut before them).
TEST(Reader, CutKeepsEveryCompleteFrame) {
  // Five frames that each carry different data, then a closing blank frame that holds only a
  // comment.
  TGifDocument source;
  SetGlobalColors(source, 4);
  std::vector<std::vector<uint8_t>> pictures;
  for (int i = 0; i < 5; ++i) {
    std::vector<uint8_t> pixels(size_t(6 * 5));
    // The pattern depends on the frame number and on p / 7, so no two frames share pixels. Frame 1
    // uses values up to 7 and its own map of 8 colours; the others use four.
    for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = uint8_t((p * (i + 1) + p / 7) % (i == 1 ? 8 : 4));
    TGifFrame* frame = AddFrame(source, i, 1, 6, 5, pixels, i == 1 ? 8 : 0);
    frame->SetInterlaced(i % 2 == 1);
    auto gce = std::make_unique<TGifGraphicControlExtension>(frame);
    gce->SetDelayHundredths(10 + i);
    frame->FrameExtensions().AppendItem(std::move(gce));
    if (i == 0) {
      auto loop = std::make_unique<TGifLoopExtension>(frame);
      frame->FrameExtensions().AppendItem(std::move(loop));
    }
    if (i == 3) {
      auto text = std::make_unique<TGifTextExtension>(frame);
      text->TextLines = {"a line"};
      frame->FrameExtensions().AppendItem(std::move(text));
      auto app = std::make_unique<TGifUnknownAppExtension>(frame);
      app->SetAppIdentifier("SOMEONES");
      app->RawSubBlocks = {TGifBlock{{1, 2, 3}}};
      frame->FrameExtensions().AppendItem(std::move(app));
      // An empty block with label 0x2A, the source of the UnknownExtensionType warnings allowed
      // below.
      frame->FrameExtensions().AppendItem(std::make_unique<TGifUnknownExtension>(frame, 0x2A));
    }
    pictures.push_back(pixels);
  }
  // NewFrame's result is appended and the returned index fetches it back.
  TGifFrame* closing = source.FrameItems().FrameAt(source.AppendFrame(source.NewFrame()));
  auto comment = std::make_unique<TGifCommentExtension>(closing);
  comment->CommentLines = {"the end"};
  closing->FrameExtensions().AppendItem(std::move(comment));
  const Bytes whole = SaveBytes(source);
  // Where each frame's blocks end: the same file written up to that frame, without its trailer.
  std::vector<size_t> ends;
  // For count k, the copy keeps the first k frames. Its saved size minus the trailer byte is the
  // offset where frame k's blocks end in `whole`.
  for (int count = 1; count <= 5; ++count) {
    TGifDocument prefix;
    prefix.Assign(&source);
    while (prefix.FrameItems().ItemCount() > count) prefix.FrameItems().DeleteItem(count);
    ends.push_back(SaveBytes(prefix).size() - 1);
  }
  // 13 bytes of signature and screen, plus 4 colours of 3 bytes each = 25. Any cut before that
  // raises PrematureEnd.
  const size_t header = 13 + 4 * 3;

  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    // The cut point is the number of bytes kept, so cut 0 gives an empty stream.
    Loaded r = Load(Bytes(whole.begin(), whole.begin() + long(cut)));
    if (cut < header) {
      EXPECT_EQ(r.error, GifText::PrematureEnd);
      continue;
    }
    ASSERT_EQ(r.error, "");
    size_t complete = 0;
    while (complete < ends.size() && ends[complete] <= cut) ++complete;
    const TGifFrameList& frames = r.document->FrameItems();
    // Every complete frame must be present; the frame the cut lands in is checked below.
    ASSERT_GE(frames.ItemCount(), int(complete));
    for (size_t i = 0; i < complete; ++i) {
      const TGifFrame* frame = frames.FrameAt(int(i));
      EXPECT_EQ(Pixels(frame), pictures[i]) << "frame " << i;
      EXPECT_EQ(frame->FrameLeft(), int(i));
      EXPECT_EQ(frame->IsInterlaced(), i % 2 == 1);
      ASSERT_NE(frame->ControlExtension(), nullptr);
      EXPECT_EQ(frame->ControlExtension()->DelayHundredths(), int(10 + i));
    }
    // Past them at most the frame the cut landed in: with the pixels its data gave,
    // or, cut before its image, with the blocks that were complete.
    ASSERT_LE(frames.ItemCount(), int(complete) + 1);
    if (frames.ItemCount() > int(complete)) {
      const TGifFrame* last = frames.FrameAt(int(complete));
      // An extra frame must show either decoded pixels or at least one extension that was read
      // whole.
      EXPECT_TRUE(!last->IsBlank() || last->FrameExtensions().ItemCount() > 0);
    }
    // Only the cut and the 0x2A block may warn. Any other warning means the reader misread a block
    // before the cut.
    for (const std::string& message : r.log.messages)
      EXPECT_TRUE(message == GifText::PrematureEnd || message == GifText::BitBufferUnderrun ||
                  message == GifText::UnknownExtensionType)
          << message;
    // What was read can be written.
    EXPECT_NO_THROW(SaveBytes(*r.document));
  }
}

TEST(Reader, TransparencyFlagWinsEvenOutsideTheColourMap) {
  // Flags 0x09 set the transparency bit and disposal 2, with a delay of 10 and index 200, far past
  // the screen's small map. The image holds only clear and end codes.
  Loaded r = Load(Cat({ScreenBytes(1, 1, 1), {0x21, 0xF9, 4, 0x09, 10, 0, 200, 0}, DescriptorBytes(0, 0, 1, 1), {2},
                       PackCodes({{4, 3}, {5, 3}}), {0x3B}}));
  ASSERT_EQ(r.error, "");
  const TGifFrame* frame = r.document->FrameItems().FrameAt(0);
  EXPECT_TRUE(frame->HasTransparency());
  EXPECT_EQ(frame->ControlExtension()->TransparentIndex(), 200);
  EXPECT_EQ(frame->ControlExtension()->DisposalMode(), DisposalBackground);
  EXPECT_EQ(frame->ControlExtension()->DelayHundredths(), 10);
  // No pixel is decoded, so the only pixel takes the fill, which is the transparent index 200 even
  // though it lies outside the colour map.
  EXPECT_EQ(Pixels(frame), std::vector<uint8_t>{200}) << "undecoded pixels take the transparent index";
}

TEST(Reader, InterlacedRowsLandOnce) {
  // These heights cover frames that leave some of the four interlace passes empty (1 to 4 rows),
  // as well as frames where each pass holds several rows.
  for (int height : {1, 2, 3, 4, 5, 9, 17}) {
    TGifDocument document;
    SetGlobalColors(document, 256);
    std::vector<uint8_t> pixels(size_t(3 * height));
    // Value row * 7 + column is different for every pixel, up to 121 at height 17. A row written
    // twice or in the wrong place changes the result.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i / 3 * 7 + i % 3);
    TGifFrame* frame = AddFrame(document, 0, 0, 3, height, pixels);
    frame->SetInterlaced(true);
    Bytes bytes = SaveBytes(document);
    Loaded r = Load(bytes);
    ASSERT_EQ(r.error, "") << height;
    EXPECT_TRUE(r.document->FrameItems().FrameAt(0)->IsInterlaced());
    EXPECT_EQ(Pixels(r.document->FrameItems().FrameAt(0)), pixels) << "height " << height;
  }
}

TEST(Reader, ProgressStagesAndErrorRestoresThePosition) {
  TGifDocument document;
  std::vector<std::pair<TProgressStage, int>> stages;
  // Records each stage and percent; every event must carry the loading message.
  document.OnProgress = [&](TPersistent*, TProgressStage s, int percent, bool, const TRect&, const std::string& m) {
    EXPECT_EQ(m, GifText::Loading);
    stages.emplace_back(s, percent);
  };
  LoadBytes(document, SmallGif());
  // One good frame gives exactly three events: start, one running report after the frame, and the
  // end.
  ASSERT_EQ(stages.size(), 3u);
  EXPECT_EQ(stages[0], std::make_pair(ProgressStarted, 0));
  EXPECT_EQ(stages[1].first, ProgressRunning);  // after the frame: share of the stream read
  EXPECT_GT(stages[1].second, 90);
  EXPECT_EQ(stages[2], std::make_pair(ProgressEnded, 100));
  stages.clear();
  Bytes bad = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TMemoryStream stream(bad);
  // Reading starts at offset 2. After the failure the stream must be back there, so a caller can
  // try another reader.
  stream.SetPosition(2);
  EXPECT_THROW(document.LoadFromStream(stream), EGifError);
  EXPECT_EQ(stream.Position(), 2);
  // A failed load still sends an end event, with 0 percent.
  EXPECT_EQ(stages.back(), std::make_pair(ProgressEnded, 0));
}

// Damage anywhere never crashes: every prefix of a rich file and every single-byte
// change either reads (perhaps with warnings) or raises the engine's error.
TEST(Reader, CutAndCorruptedEverywhere) {
  TGifDocument source;
  SetGlobalColors(source, 16);
  // Frame a is 8 x 6, so 48 pixels over 16 colours, with a loop count and transparent index 5.
  TGifFrame* a = AddFrame(source, 0, 0, 8, 6, {});
  for (int i = 0; i < 48; ++i) a->PixelData()[i] = uint8_t(i % 16);
  auto loop = std::make_unique<TGifLoopExtension>(a);
  loop->LoopCount = 3;
  a->FrameExtensions().AppendItem(std::move(loop));
  auto gce = std::make_unique<TGifGraphicControlExtension>(a);
  gce->SetTransparencyOn(true);
  gce->SetTransparentIndex(5);
  a->FrameExtensions().AppendItem(std::move(gce));
  // Frame b is interlaced with a 4-colour local map, so cuts and damage also hit that map and the
  // pass order.
  TGifFrame* b = AddFrame(source, 2, 1, 5, 5, {}, 4);
  b->SetInterlaced(true);
  for (int i = 0; i < 25; ++i) b->PixelData()[i] = uint8_t(i % 4);
  auto text = std::make_unique<TGifCommentExtension>(b);
  text->CommentLines = {"frame two"};
  b->FrameExtensions().AppendItem(std::move(text));
  const Bytes whole = SaveBytes(source);
  // Damaged sizes may ask for large frames; a small budget keeps this quick.
  TEngineSettings small;
  // 1 << 20 is 1048576 pixels. Damaged sizes beyond it are refused instead of allocated.
  small.MaxDocumentPixels = 1 << 20;

  for (size_t cut = 0; cut < whole.size(); ++cut) {
    // Only a crash or an exception other than EGifError fails here; Load absorbs the engine's own
    // error.
    Loaded r = Load(Bytes(whole.begin(), whole.begin() + long(cut)), small);
    (void)r;
  }
  for (size_t at = 0; at < whole.size(); ++at)
    for (uint8_t value : {0x00, 0xFF, 0x2C, 0x21}) {
      Bytes damaged = whole;
      damaged[at] = value;
      Loaded r = Load(damaged, small);
      // Loads that throw are accepted; only documents that did load must save.
      if (!r.error.empty()) continue;
      // What was read can be written, whatever the damage left.
      try {
        SaveBytes(*r.document);
      } catch (const EGifError& e) {
        ADD_FAILURE() << "byte " << at << ": " << e.what();
      }
    }
}

// Reading from the disk goes through a buffer of 64 KiB: reads and seeks that cross
// its edges must see the file's bytes as they are.
TEST(Reader, FileReaderMatchesTheBytes) {
  Bytes bytes(200000);
  // The i / 256 term shifts the pattern each 256 bytes, so a read from the wrong offset, even one
  // a multiple of 256 away, gives different bytes.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + i / 256);
  // The process id keeps parallel test runs from sharing one file.
  std::string name = (std::filesystem::temp_directory_path() /
                      ("reader-" + std::to_string(::getpid()) + ".bin")).string();
  {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  TFileReader file(name);
  // The memory stream over the same bytes is the reference each step is compared with.
  TMemoryStream memory(bytes);
  EXPECT_EQ(file.Size(), memory.Size());
  struct Step {
    SeekOrigin origin;
    int64_t offset;
    size_t read;
  } steps[] = {
      {SeekOrigin::Begin, 0, 10},          {SeekOrigin::Current, -1, 1},
      {SeekOrigin::Begin, 65530, 20},       // across the first refill
      {SeekOrigin::Current, -30, 5},        // back into the previous buffer
      {SeekOrigin::Begin, 100, 150000},     // larger than the buffer
      {SeekOrigin::Current, -2, 3},         {SeekOrigin::End, -5, 10},  // short at the end
      {SeekOrigin::Begin, 4, 6},
  };
  for (const Step& step : steps) {
    // Both streams must report the same new position for each origin.
    ASSERT_EQ(file.Seek(step.offset, step.origin), memory.Seek(step.offset, step.origin));
    Bytes a(step.read), b(step.read);
    size_t got = file.Read(a.data(), a.size());
    // Near the end the read is short: seeking 5 bytes before the end and asking for 10 returns 5
    // from both.
    ASSERT_EQ(got, memory.Read(b.data(), b.size())) << step.offset;
    EXPECT_EQ(a, b) << step.offset;
    EXPECT_EQ(file.Position(), memory.Position()) << step.offset;
  }
  // The file reader refuses writes.
  EXPECT_THROW(file.Write("x", 1), EStreamError);
  std::filesystem::remove(name);
  // Once the file is removed, opening it again throws EStreamError.
  EXPECT_THROW(TFileReader{name}, EStreamError);
}

}  // namespace
