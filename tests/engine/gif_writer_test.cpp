// Writing GIF streams: versions, tables, code sizes, text blocks, both encoders, and
// round trips through the reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "gif_block_sizes.h"
#include "gif_encoder.h"
#include "gif_test_util.h"

namespace {

// Copies exactly PixelDataSize bytes from the frame's pixel buffer into a vector, so tests can
// compare whole frames with == and print both sides when they differ.
std::vector<uint8_t> Pixels(const TGifFrame* frame) {
  return std::vector<uint8_t>(frame->PixelData(), frame->PixelData() + frame->PixelDataSize());
}

// Turns a save into a string result: the message of an EGifError thrown while saving, or the empty
// string when the save completes. Exceptions of any other type still escape to the test.
std::string ErrorOf(TGifDocument& document) {
  try {
    SaveBytes(document);
  } catch (const EGifError& e) {
    return e.what();
  }
  return "";
}

// A file without frames opens, so it saves: its screen, its colours and the trailer.
TEST(Writer, DocumentWithoutFramesSavesItsScreen) {
  // A 3x2 screen with a two-entry global table (tableBits 1), followed directly by the trailer
  // byte 0x3B, so the file holds no image at all.
  const Bytes file = Cat({ScreenBytes(3, 2, 1), {0x3B}});
  TGifDocument document;
  LoadBytes(document, file);
  ASSERT_EQ(document.FrameItems().ItemCount(), 0);
  Bytes bytes;
  ASSERT_NO_THROW(bytes = SaveBytes(document));
  // The input was written as GIF89a, yet the copy starts GIF87a because nothing in it needs the
  // later version; from byte 6 on, screen, table and trailer must match the input exactly.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
  EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.end()), Bytes(file.begin() + 6, file.end()));
  // A freshly constructed document, with neither frames nor colours, must also save without
  // throwing.
  TGifDocument fresh;
  EXPECT_EQ(ErrorOf(fresh), "");
}

TEST(Writer, VersionFollowsTheFrames) {
  TGifDocument document;
  SetGlobalColors(document, 2);
  TGifFrame* frame = AddFrame(document, 0, 0, 1, 1, {1});
  // A non-zero aspect ratio on its own still leaves the signature at GIF87a, as the first check
  // shows; only the comment extension added below switches it.
  document.ScreenHeader().SetAspectRatio(10);
  // Saves anew on every call, so the second check sees the extension appended after the first.
  auto signature = [&] {
    Bytes bytes = SaveBytes(document);
    return std::string(bytes.begin(), bytes.begin() + 6);
  };
  EXPECT_EQ(signature(), "GIF87a");
  frame->FrameExtensions().AppendItem(std::make_unique<TGifCommentExtension>(frame));
  EXPECT_EQ(signature(), "GIF89a");
}

TEST(Writer, ColourTablesArePaddedToAPowerOfTwo) {
  TGifDocument document;
  SetGlobalColors(document, 5);
  AddFrame(document, 0, 0, 1, 1, {4});
  Bytes bytes = SaveBytes(document);
  // Five colours round up to eight entries: flag 0x80 plus size field 2, since 2^(2+1) = 8. The
  // 0x87 mask drops the colour-resolution and sort bits, which this test does not fix.
  EXPECT_EQ(bytes[10] & 0x87, 0x82) << "table flag and size field 2";
  const size_t table = 13;
  // Entries 5 to 7, table bytes 15 to 23, are padding and must be zero.
  for (size_t i = 5 * 3; i < 8 * 3; ++i) EXPECT_EQ(bytes[table + i], 0) << "padding entry byte " << i;
  // 13 + 8 * 3 = 37: with no extensions the image separator comes straight after the padded table.
  EXPECT_EQ(bytes[table + 8 * 3], 0x2C) << "the image follows eight entries";
}

TEST(Writer, TwoColourFrameUsesCodeSizeTwo) {
  TGifDocument document;
  SetGlobalColors(document, 2);
  AddFrame(document, 0, 0, 2, 1, {0, 1});
  Bytes bytes = SaveBytes(document);
  // Header and screen descriptor take 13 bytes and the two-entry table 6, so the image descriptor
  // starts at 19; its 10 bytes are followed by the LZW minimum code size.
  const size_t descriptor = 13 + 6;
  ASSERT_EQ(bytes[descriptor], 0x2C);
  // Two colours fit in one bit, but the value written is 2, the smallest minimum code size the GIF
  // format allows.
  EXPECT_EQ(bytes[descriptor + 10], 2);
}

// Damaged files may hold indexes beyond their colours; the reader keeps them, and the
// writer writes them as they are, widening the code size where the colours' is short.
TEST(Writer, PixelsBeyondTheColoursAreWrittenAsTheyAre) {
  // Each case gives a 2x1 frame whose second pixel lies outside what the document's colours cover.
  struct Case {
    const char* name;
    int globalColors, localColors;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"beyond the local colours, inside their table", 0, 3, {0, 3}},
      {"beyond the local table", 0, 2, {1, 7}},
      {"beyond the global table", 2, 0, {0, 200}},
      {"no colour table at all", 0, 0, {255, 4}},
  };
  for (const Case& c : cases) {
    // Every case is run through both encoders, each time on a fresh document.
    for (CompressionMethod method : {CompressLZW, CompressRLE}) {
      TGifDocument document;
      document.ImageCompression = method;
      SetGlobalColors(document, c.globalColors);
      AddFrame(document, 0, 0, 2, 1, c.pixels, c.localColors);
      EXPECT_EQ(ErrorOf(document), "") << c.name;
      TGifDocument back;
      LoadBytes(back, SaveBytes(document));
      ASSERT_EQ(back.FrameItems().ItemCount(), 1) << c.name;
      EXPECT_EQ(Pixels(back.FrameItems().FrameAt(0)), c.pixels) << c.name;
      // A local map reads back with 1 << BitsForColors(n) entries, the padded table size; a frame
      // saved without a local map reads back with none.
      EXPECT_EQ(back.FrameItems().FrameAt(0)->OwnColorMap().ColorCount(), c.localColors ? 1 << BitsForColors(c.localColors) : 0)
          << c.name;
    }
  }
}

TEST(Writer, CommentLinesAreCutInto255ByteBlocks) {
  TGifDocument document;
  SetGlobalColors(document, 2);
  TGifFrame* frame = AddFrame(document, 0, 0, 1, 1, {0});
  auto comment = std::make_unique<TGifCommentExtension>(frame);
  comment->CommentLines = {std::string(600, 'c'), ""};
  frame->FrameExtensions().AppendItem(std::move(comment));
  Bytes bytes = SaveBytes(document);
  // The comment extension sits at 19, after the 13-byte header and the two-entry table, ahead of
  // its frame's image descriptor.
  const size_t at = 13 + 6;
  ASSERT_EQ(bytes[at], 0x21);
  ASSERT_EQ(bytes[at + 1], 0xFE);
  // Each sub-block is a length byte plus that many bytes, so the lengths sit at at+2, at+2+256 and
  // at+2+512. The 600 characters split as 255 + 255 + 90.
  EXPECT_EQ(bytes[at + 2], 255);
  EXPECT_EQ(bytes[at + 2 + 256], 255);
  EXPECT_EQ(bytes[at + 2 + 512], 90);
  // Right after the 90-byte block comes the zero terminator: the empty second line adds no
  // sub-block.
  EXPECT_EQ(bytes[at + 2 + 512 + 91], 0) << "the empty line writes nothing";

  TGifDocument back;
  LoadBytes(back, bytes);
  auto* read = dynamic_cast<TGifCommentExtension*>(back.FrameItems().FrameAt(0)->FrameExtensions().ItemAt(0));
  ASSERT_NE(read, nullptr);
  // Each sub-block reads back as its own line, so the single 600-character line returns as three
  // lines and the empty line is gone.
  EXPECT_EQ(read->CommentLines, (TTextLines{std::string(255, 'c'), std::string(255, 'c'), std::string(90, 'c')}));
}

// A text block with no text keeps one data sub-block (a zero byte): giflib cannot read
// a comment without any.
TEST(Writer, TextBlockWithoutTextKeepsOneSubBlock) {
  // No lines, one empty line and two empty lines must all produce the same bytes.
  for (const TTextLines& lines : {TTextLines{}, TTextLines{""}, TTextLines{"", ""}}) {
    TGifDocument document;
    SetGlobalColors(document, 2);
    TGifFrame* frame = AddFrame(document, 0, 0, 1, 1, {0});
    auto comment = std::make_unique<TGifCommentExtension>(frame);
    comment->CommentLines = lines;
    frame->FrameExtensions().AppendItem(std::move(comment));
    const Bytes bytes = SaveBytes(document);
    const size_t at = 13 + 6;
    // Introducer 0x21, comment label 0xFE, one sub-block of length 1 holding a zero byte, then the
    // terminator.
    EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + 5), (Bytes{0x21, 0xFE, 1, 0, 0})) << lines.size();
    TGifDocument back;
    LoadBytes(back, bytes);
    // Reading these bytes and saving again gives the same bytes, so the one-byte sub-block neither
    // grows nor vanishes across round trips.
    EXPECT_EQ(SaveBytes(back), bytes) << "and so it stays";
  }
}

TEST(Writer, ExtensionBlocksRoundTrip) {
  TGifDocument document;
  SetGlobalColors(document, 4);
  TGifFrame* frame = AddFrame(document, 1, 2, 2, 2, {0, 1, 2, 3});
  auto loop = std::make_unique<TGifLoopExtension>(frame);
  loop->LoopCount = 7;
  loop->BufferBytes = 123456;
  frame->FrameExtensions().AppendItem(std::move(loop));
  auto gce = std::make_unique<TGifGraphicControlExtension>(frame);
  gce->SetDisposalMode(DisposalPrevious);
  gce->SetWaitsForInput(true);
  gce->SetDelayHundredths(300);
  frame->FrameExtensions().AppendItem(std::move(gce));
  auto text = std::make_unique<TGifTextExtension>(frame);
  text->TextGridLeft = 300;
  text->CellWidth = 8;
  text->TextForegroundIndex = 2;
  text->TextLines = {"hello"};
  frame->FrameExtensions().AppendItem(std::move(text));
  auto app = std::make_unique<TGifUnknownAppExtension>(frame);
  app->SetAppIdentifier("XMP Data");
  app->SetAppAuthCode("XMP");
  app->RawSubBlocks = {TGifBlock{{1, 2, 3}}, TGifBlock{{4}}};
  frame->FrameExtensions().AppendItem(std::move(app));
  // AppendFrame returns the new frame's index, which FrameAt turns back into a pointer. The frame
  // gets no bounds or pixels and carries only the comment; it is checked as blank after reading.
  TGifFrame* closing = document.FrameItems().FrameAt(document.AppendFrame(document.NewFrame()));
  auto comment = std::make_unique<TGifCommentExtension>(closing);
  comment->CommentLines = {"end"};
  closing->FrameExtensions().AppendItem(std::move(comment));

  Bytes bytes = SaveBytes(document);
  TGifDocument back;
  LoadBytes(back, bytes);
  ASSERT_EQ(back.FrameItems().ItemCount(), 2);
  TGifFrame* f = back.FrameItems().FrameAt(0);
  // The four extensions come back in the order appended; index 1, the graphic control, is reached
  // through ControlExtension rather than by a cast.
  ASSERT_EQ(f->FrameExtensions().ItemCount(), 4);
  auto* l = dynamic_cast<TGifLoopExtension*>(f->FrameExtensions().ItemAt(0));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->LoopCount, 7);
  EXPECT_EQ(l->BufferBytes, 123456u);
  ASSERT_NE(f->ControlExtension(), nullptr);
  EXPECT_EQ(f->ControlExtension()->DisposalMode(), DisposalPrevious);
  EXPECT_TRUE(f->ControlExtension()->WaitsForInput());
  EXPECT_EQ(f->ControlExtension()->DelayHundredths(), 300);
  auto* t = dynamic_cast<TGifTextExtension*>(f->FrameExtensions().ItemAt(2));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TextGridLeft, 300);
  EXPECT_EQ(t->CellWidth, 8);
  EXPECT_EQ(t->TextLines, TTextLines{"hello"});
  auto* u = dynamic_cast<TGifUnknownAppExtension*>(f->FrameExtensions().ItemAt(3));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->AppIdentifier(), "XMP Data");
  ASSERT_EQ(u->RawSubBlocks.size(), 2u);
  EXPECT_EQ(u->RawSubBlocks[0].BlockBytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(back.FrameItems().FrameAt(1)->IsBlank());
  // Saving the document that was read must reproduce the file byte for byte.
  EXPECT_EQ(SaveBytes(back), bytes) << "writing what was read gives the same bytes";
}

// The descriptor's table bits follow the local map; the interlace flag and the
// reserved bits stay as the frame has them.
TEST(Writer, InterlaceFlagStaysWithALocalColourMap) {
  for (int local : {0, 2}) {
    TGifDocument document;
    SetGlobalColors(document, 2);
    TGifFrame* frame = AddFrame(document, 0, 0, 2, 3, {0, 1, 1, 0, 0, 1}, local);
    // Interlacing is switched on after the pixels are in place; the frame's own flag is checked
    // after saving, so the save must leave it set.
    frame->SetInterlaced(true);
    TGifDocument back;
    LoadBytes(back, SaveBytes(document));
    EXPECT_TRUE(frame->IsInterlaced()) << local;
    EXPECT_TRUE(back.FrameItems().FrameAt(0)->IsInterlaced()) << local;
    // 0x40 is the interlace bit. With a two-entry local map the local-table flag 0x80 is added and
    // the size field is 0 (2^(0+1) = 2), giving 0xC0.
    EXPECT_EQ(back.FrameItems().FrameAt(0)->ImagePackedFields(), local ? 0xC0 : 0x40) << local;
    EXPECT_EQ(Pixels(back.FrameItems().FrameAt(0)), Pixels(frame)) << local;
  }
}

// Both encoders, many depths and shapes: the reader gets back every pixel.
TEST(Writer, EncodersRoundTrip) {
  // A fixed seed keeps the generated pixels the same from run to run, so a failure names a case
  // that can be repeated.
  std::mt19937 random(42);
  struct Shape { int width, height; bool interlaced; };
  // 2 encoders x 8 depths x 4 shapes x 4 contents gives 256 documents, each saved and read back.
  for (CompressionMethod method : {CompressLZW, CompressRLE})
    for (int bits = 1; bits <= 8; ++bits)
      for (Shape shape : {Shape{1, 1, false}, {7, 5, true}, {300, 40, false}, {64, 64, true}})
        for (const char* content : {"noise", "runs", "flat", "ramp"}) {
          TGifDocument document;
          document.ImageCompression = method;
          int colors = 1 << bits;
          SetGlobalColors(document, colors);
          std::vector<uint8_t> pixels(size_t(shape.width * shape.height));
          for (size_t i = 0; i < pixels.size(); ++i) {
            // The content is picked by its leading letters: 'n' noise, 'ru' runs, 'f' flat,
            // anything else the ramp. For "runs" a new divisor is drawn for each pixel.
            if (content[0] == 'n') pixels[i] = uint8_t(random() % colors);
            else if (content[0] == 'r' && content[1] == 'u') pixels[i] = uint8_t((i / (1 + random() % 300)) % colors);
            else if (content[0] == 'f') pixels[i] = uint8_t(colors - 1);
            else pixels[i] = uint8_t(i % colors);
          }
          TGifFrame* frame = AddFrame(document, 0, 0, shape.width, shape.height, pixels);
          frame->SetInterlaced(shape.interlaced);
          TGifDocument back;
          WarningLog log;
          // The log is attached before loading, so warnings raised while decoding are caught.
          log.Attach(back);
          LoadBytes(back, SaveBytes(document));
          std::string name = std::string(method == CompressLZW ? "LZW" : "RLE") + " bits " +
                             std::to_string(bits) + " " + std::to_string(shape.width) + "x" +
                             std::to_string(shape.height) + " " + content;
          ASSERT_EQ(back.FrameItems().ItemCount(), 1) << name;
          EXPECT_EQ(Pixels(back.FrameItems().FrameAt(0)), pixels) << name;
          EXPECT_TRUE(log.messages.empty()) << name;
        }
}

// Once the codes have widened, the end code's high bits are zeros a decoder fills in
// itself: a byte holding only those is not written, and the file reads back quietly.
TEST(Writer, EndCodeTakesNoByteOfZeros) {
  TGifDocument document;
  SetGlobalColors(document, 4);
  AddFrame(document, 0, 0, 8, 8, std::vector<uint8_t>(64, 0));
  const Bytes file = SaveBytes(document);
  size_t data = 0;
  // Only one frame is saved, so the single ImageData block's byte count ends up in data.
  for (const TGifBlockSize& block : GifBlockSizes(file.data(), file.size()))
    if (block.Kind == TGifBlockKind::ImageData) data = block.Bytes;
  // Code size, one sub-block of 6 bytes (the codes 4 0 6 .. 14 13 and the end code's
  // low bits), terminator.
  EXPECT_EQ(data, 1u + 1 + 6 + 1);
  TGifDocument back;
  WarningLog log;
  log.Attach(back);
  LoadBytes(back, file);
  EXPECT_EQ(Pixels(back.FrameItems().FrameAt(0)), std::vector<uint8_t>(64, 0));
  EXPECT_TRUE(log.messages.empty());
}

// Past a full string table each clear policy writes other codes; the reader gets the
// same pixels from all of them, and the policy the writer picks is never longer than
// clearing at once.
TEST(Writer, LzwClearPoliciesRoundTripAndTheChoiceIsShortest) {
  std::mt19937 random(7);
  struct Content {
    const char* name;
    std::vector<uint8_t> pixels;
  };
  const int width = 400, height = 300;
  std::vector<uint8_t> texture(size_t(width * height)), noise(texture.size()), drift(texture.size());
  for (size_t i = 0; i < texture.size(); ++i) {
    // A tile of noise repeated: the full table goes on matching it.
    const uint32_t cell = uint32_t((i % size_t(width)) % 23 * 31 + (i / size_t(width)) % 17 * 7);
    // The 32-bit product shifted right by 26 keeps 6 bits, so every texture value lies in 0..63,
    // inside the 64-entry table.
    texture[i] = uint8_t(cell * 2654435761u >> 26);
    noise[i] = uint8_t(random() % 64);         // fills the table again and again
    // The first half repeats the texture and the second half is noise.
    drift[i] = uint8_t(i < texture.size() / 2 ? texture[i] : noise[i]);  // the strings stop paying
  }
  const Content contents[] = {{"texture", texture}, {"noise", noise}, {"texture then noise", drift}};
  // The encoder is taken by value, so every call starts from a fresh one. The frame is passed as
  // not interlaced, with height before width.
  auto encode = [&](TLZWEncoder encoder, const std::vector<uint8_t>& pixels) {
    TMemoryStream stream;
    encoder.CompressFrame(stream, 6, 64, pixels.data(), false, height, width);
    return stream.TakeBytes();
  };
  for (const Content& c : contents) {
    SCOPED_TRACE(c.name);
    // A default-constructed encoder uses the writer's own clearing choice; every explicit policy
    // is compared against it.
    const Bytes chosen = encode(TLZWEncoder(), c.pixels);
    for (TClearPolicy policy : {TClearPolicy::WhenFull, TClearPolicy::WhenItStopsPaying, TClearPolicy::Never}) {
      const Bytes data = encode(TLZWEncoder(policy), c.pixels);
      TGifDocument back;
      // The raw image data is wrapped in a minimal file: a 64-entry screen, a descriptor with no
      // local table and no interlace, then the trailer.
      LoadBytes(back, Cat({ScreenBytes(width, height, 6), DescriptorBytes(0, 0, width, height), data, {0x3B}}));
      ASSERT_EQ(back.FrameItems().ItemCount(), 1) << int(policy);
      EXPECT_EQ(Pixels(back.FrameItems().FrameAt(0)), c.pixels) << int(policy);
      EXPECT_LE(chosen.size(), data.size()) << int(policy);
    }
  }
  // On the repeating texture the default must be strictly shorter than clearing when full, so it
  // cannot simply behave as WhenFull there.
  EXPECT_LT(encode(TLZWEncoder(), texture).size(), encode(TLZWEncoder(TClearPolicy::WhenFull), texture).size());
}

// Runs are matched through the table's run strings instead of a lookup per pixel: the
// bytes written are those of the plain path, for every policy, across rows, clears
// and interlacing.
TEST(Writer, LzwRunShortcutWritesTheSameBytes) {
  std::mt19937 random(11);
  const int width = 257, height = 211;
  const size_t count = size_t(width) * height;
  std::vector<uint8_t> flat(count, 5), runs(count), mixed(count), stripes(count);
  // run counts down each pixel. When it reaches zero, a new length of 1 to 900 and a value of 0 to
  // 3 are drawn; with rows of 257 pixels, most runs cross a row end.
  for (size_t i = 0, run = 0, value = 0; i < count; ++i, --run) {
    if (run == 0) run = 1 + random() % 900, value = random() % 4;
    runs[i] = uint8_t(value);  // runs of many lengths, most crossing rows
    // Every third group of 37 pixels is noise in 0..63; the rest follow the run values.
    mixed[i] = uint8_t(i / 37 % 3 == 0 ? random() % 64 : value);
    // The first 200 columns of each row are 0; the remaining columns alternate between 1 and 2 by
    // pixel index.
    stripes[i] = uint8_t(i % size_t(width) < 200 ? 0 : 1 + i % 2);
  }
  struct Content {
    const char* name;
    // A reference into the vectors above, which live for the whole test.
    const std::vector<uint8_t>& pixels;
  };
  const Content contents[] = {{"flat", flat}, {"runs", runs}, {"runs and noise", mixed}, {"stripes", stripes}};
  auto encode = [&](TLZWEncoder encoder, const std::vector<uint8_t>& pixels, bool interlaced, bool shortcut) {
    encoder.SetRunShortcut(shortcut);
    TMemoryStream stream;
    encoder.CompressFrame(stream, 6, 64, pixels.data(), interlaced, height, width);
    return stream.TakeBytes();
  };
  for (const Content& c : contents)
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interlaced ? " interlaced" : ""));
      // With the default policy, the encoder must write identical bytes whether the run shortcut
      // is on or off.
      EXPECT_EQ(encode(TLZWEncoder(), c.pixels, interlaced, true), encode(TLZWEncoder(), c.pixels, interlaced, false));
      for (TClearPolicy policy : {TClearPolicy::WhenFull, TClearPolicy::WhenItStopsPaying, TClearPolicy::Never}) {
        const Bytes fast = encode(TLZWEncoder(policy), c.pixels, interlaced, true);
        EXPECT_EQ(fast, encode(TLZWEncoder(policy), c.pixels, interlaced, false)) << int(policy);
        TGifDocument back;
        // The descriptor's 0x40 marks the data as interlaced, so the reader puts rows back in
        // order before comparing.
        LoadBytes(back, Cat({ScreenBytes(width, height, 6), DescriptorBytes(0, 0, width, height, interlaced ? 0x40 : 0), fast,
                             {0x3B}}));
        ASSERT_EQ(back.FrameItems().ItemCount(), 1) << int(policy);
        EXPECT_EQ(Pixels(back.FrameItems().FrameAt(0)), c.pixels) << int(policy);
      }
    }
}

// The code size follows the highest index the frame shows, not the size of its map.
TEST(Writer, CodeSizeFollowsTheHighestIndexShown) {
  TGifDocument document;
  SetGlobalColors(document, 256);
  // The map has 256 colours, but the highest index shown is 5, which needs 3 bits.
  AddFrame(document, 0, 0, 4, 1, {0, 5, 2, 1});
  const Bytes bytes = SaveBytes(document);
  // 13 header bytes, the 768-byte table (256 x 3) and the 10-byte descriptor come before the
  // code-size byte.
  EXPECT_EQ(bytes[13 + 768 + 10], 3);
}

TEST(Writer, RunLengthOutputSizes) {
  auto encodedSize = [](const std::vector<uint8_t>& pixels, int width) {
    TGifDocument document;
    document.ImageCompression = CompressRLE;
    SetGlobalColors(document, 256);
    AddFrame(document, 0, 0, width, int(pixels.size()) / width, pixels);
    // Subtracts header, table, descriptor and code-size byte, leaving the sub-blocks, their
    // terminator and the trailer.
    return SaveBytes(document).size() - (13 + 768 + 10 + 1);
  };
  // A flat frame takes a handful of codes; one with no equal neighbours one code
  // (of at most 9 bits, with periodic clears) per pixel.
  EXPECT_LT(encodedSize(std::vector<uint8_t>(10000, 7), 100), 200u);
  std::vector<uint8_t> alternating(10000);
  // Neighbouring pixels alternate between 3 and 200, so there are no runs to exploit.
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = uint8_t(i % 2 ? 3 : 200);
  size_t size = encodedSize(alternating, 100);
  EXPECT_GT(size, 10000u);
  // The upper bound works out as 11250 + 78 + 100 = 11428 bytes.
  EXPECT_LT(size, 10000u * 9 / 8 + 10000u / 254 * 2 + 100);
}

TEST(Writer, SavingDoesNotTouchTheOldFileWhenItFails) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / "reelcraft-writer-test.gif";
  {
    // The inner scope closes the stream, so the old contents are on disk before the save starts.
    std::ofstream old(path, std::ios::binary);
    old << "old contents";
  }
  // A save that fails part-way: a progress handler gives up after the first frame.
  TGifDocument document;
  SetGlobalColors(document, 2);
  AddFrame(document, 0, 0, 1, 1, {1});
  AddFrame(document, 0, 0, 1, 1, {0});
  // The handler throws on the first ProgressRunning notice it gets, so the save stops part-way.
  document.OnProgress = [](TPersistent*, TProgressStage stage, int, bool, const TRect&, const std::string&) {
    if (stage == ProgressRunning) throw EGifError("given up");
  };
  EXPECT_THROW(document.SaveToFile(path.string()), EGifError);
  std::ifstream in(path, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file must still hold what it held before, so a failed save must leave the target
  // untouched.
  EXPECT_EQ(kept, "old contents");
  std::filesystem::remove(path);
}

}  // namespace
