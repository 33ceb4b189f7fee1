// What the explorer shows of blocks and how edits reach them: node texts, rows, the
// hex dump, checked writes and the easy page.
#include <gtest/gtest.h>

#include "extension_model.h"
#include "gif_document.h"

namespace {

// A one-frame document of 4x4 pixels with a 4-colour global map.
struct SmallDocument {
  TGifDocument document;
  TGifFrame* frame;
  SmallDocument() {
    // Four red levels, 0, 60, 120 and 180, so valid transparent indexes run from 0 to 3.
    for (int i = 0; i < 4; ++i) document.ScreenColorMap().AppendColor(RGBToColor(uint8_t(i * 60), 0, 0));
    auto f = document.NewFrame();
    f->SetFrameBounds(0, 0, 4, 4);
    // Taken before the move empties f; the pointer stays valid for as long as `document` owns the
    // frame.
    frame = f.get();
    document.AppendFrame(std::move(f));
    document.SetWidth(4);
    document.SetHeight(4);
  }
  // Appends a new control block to the frame and returns it; the raw pointer is taken before
  // ownership moves into the extension list.
  TGifGraphicControlExtension& AddControl() {
    auto gce = std::make_unique<TGifGraphicControlExtension>(frame);
    auto* raw = gce.get();
    frame->FrameExtensions().AppendItem(std::move(gce));
    return *raw;
  }
};

TEST(ExtensionModel, NodeTextsAndPicturesByClass) {
  SmallDocument d;
  TGifFrame* f = d.frame;
  struct Case {
    std::unique_ptr<TGifExtension> block;
    const char* text;
    int picture;
  };
  Case cases[] = {
      {std::make_unique<TGifGraphicControlExtension>(f), "Graphic Control Extension", 2},
      {std::make_unique<TGifTextExtension>(f), "Text extension", 3},
      {std::make_unique<TGifCommentExtension>(f), "Comment Extension", 4},
      {std::make_unique<TGifLoopExtension>(f), "Netscape Loop Extension", 5},
      {std::make_unique<TGifUnknownAppExtension>(f), "Application Extension", 6},
  };
  // Each block class has its own node text and a picture number from 2 to 6.
  for (const Case& c : cases) {
    const TBlockNode node = BlockNodeOf(*c.block);
    EXPECT_EQ(node.Text, c.text);
    EXPECT_EQ(node.Picture, c.picture) << c.text;
  }
  // A frame's node text gives back its number; text without a number gives -1.
  EXPECT_EQ(FrameNumberOf(FrameNodeText(12)), 12);
  EXPECT_EQ(FrameNumberOf("Frame"), -1);
}

TEST(ExtensionModel, ControlRowsShowMillisecondsAndNames) {
  SmallDocument d;
  TGifGraphicControlExtension& gce = d.AddControl();
  gce.SetDelayHundredths(7);
  gce.SetTransparencyOn(true);
  gce.SetTransparentIndex(3);
  gce.SetDisposalMode(3);
  // 7 hundredths show as 70 milliseconds, disposal 3 as "Previuos" and an unlisted 5 as "Reserved
  // 5". Names and values are compared with their exact spelling, so these strings must match what
  // BlockRows writes.
  const TPropertyRows rows = BlockRows(gce);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].Name, "Delay");
  EXPECT_EQ(rows[0].Value, "70");
  EXPECT_EQ(rows[1].Value, "Yes");
  EXPECT_EQ(rows[2].Value, "3");
  EXPECT_EQ(rows[3].Name, "Whait for user input");
  EXPECT_EQ(rows[3].Value, "No");
  EXPECT_EQ(rows[4].Value, "Previuos");
  gce.SetDisposalMode(5);
  EXPECT_EQ(BlockRows(gce)[4].Value, "Reserved 5");
}

TEST(ExtensionModel, HexDumpOfKnownBlock) {
  std::vector<uint8_t> bytes;
  // 20 bytes, 'A' to 'P' then 91 to 94; three are overwritten so the dump shows 0 and 200 as dots
  // and 'z' as itself, while 91 to 94 come out as dots too.
  for (int i = 0; i < 20; ++i) bytes.push_back(uint8_t(i < 16 ? 'A' + i : 91 + (i - 16)));
  bytes[1] = 0;     // below 32
  bytes[2] = 200;   // above 122
  bytes[3] = 'z';
  const std::string dump = HexDump({TGifBlock{bytes}, TGifBlock{{0x61}}});
  // Each block gets a header with a two-digit number and a three-digit size, 65 dashes, and lines
  // of up to 16 bytes. The hex column is padded to 48 characters (4 bytes take 12, plus 36 spaces)
  // before one space and the text; a blank line ends each block.
  const std::string expected =
      "Block: 00   Size: 020 bytes\n" + std::string(65, '-') + "\n" +
      "41 00 C8 7A 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  A..zEFGHIJKLMNOP\n" +
      "5B 5C 5D 5E " + std::string(36, ' ') + " ....\n" +
      "\n" +
      "Block: 01   Size: 001 bytes\n" + std::string(65, '-') + "\n" +
      "61 " + std::string(45, ' ') + " a\n" + "\n";
  EXPECT_EQ(dump, expected);
}

TEST(ExtensionModel, SavingControlRowsChecksEveryFieldFirst) {
  struct Case {
    const char* name;
    TPropertyRows rows;
    // The save must leave this delay; 5 is the starting value, so failed cases expect it
    // unchanged.
    const char* errorStart;  // empty: saved
    int delay;               // hundredths after the save
  };
  // Every field differs from a fresh block's, so a successful save shows in each one.
  auto rows = [](const char* delay, const char* index, const char* disposal = "Background") {
    return TPropertyRows{{"Delay", delay}, {"Transparent", "Yes"}, {"TransparentColor", index},
                         {"Whait for user input", "Yes"}, {"Disposal", disposal}};
  };
  // Milliseconds become hundredths rounded half to even: 75 gives 7.5, rounded to 8, and 65 gives
  // 6.5, rounded to 6. 655350 ms is 65535 hundredths, the most the field holds, so 655360 is
  // refused.
  const Case cases[] = {
      {"half_rounds_to_even_up", rows("75", "2"), "", 8},
      {"half_rounds_to_even_down", rows("65", "2"), "", 6},
      {"largest_delay", rows("655350", "2"), "", 65535},
      {"delay_above_field", rows("655360", "2"), "Delay: 655360 is outside", 5},
      {"negative_delay", rows("-10", "2"), "Delay: -10 is outside", 5},
      {"delay_not_whole", rows("7.5", "2"), "Delay: \"7.5\" is not a whole number.", 5},
      {"index_beyond_palette", rows("70", "4"), "TransparentColor: 4 is outside 0 to 3.", 5},
      {"index_not_whole", rows("70", "x"), "TransparentColor: \"x\" is not a whole number.", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallDocument d;
    TGifGraphicControlExtension& gce = d.AddControl();
    gce.SetDelayHundredths(5);
    const std::string error = SaveBlockRows(gce, c.rows);
    if (*c.errorStart) {
      // rfind at position 0 returns 0 only when the error text begins with the expected prefix.
      EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
      // Nothing written: not even the fields before the bad one.
      EXPECT_FALSE(gce.TransparencyOn());
      EXPECT_FALSE(gce.WaitsForInput());
      EXPECT_EQ(gce.DisposalMode(), 0);
    } else {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(gce.TransparencyOn());
      EXPECT_EQ(gce.TransparentIndex(), 2);
      EXPECT_TRUE(gce.WaitsForInput());
      // "Background" is stored as disposal 2.
      EXPECT_EQ(gce.DisposalMode(), 2);
    }
    EXPECT_EQ(gce.DelayHundredths(), c.delay);
  }
}

TEST(ExtensionModel, SavingLoopRowsRefusesWhatTheFieldCannotHold) {
  SmallDocument d;
  auto loop = std::make_unique<TGifLoopExtension>(d.frame);
  // Out-of-range counts are refused with a message and change nothing.
  EXPECT_EQ(SaveBlockRows(*loop, {{"Loops", "65537"}}), "Loops: 65537 is outside 0 to 65536.");
  EXPECT_EQ(loop->LoopCount, 0);
  EXPECT_EQ(SaveBlockRows(*loop, {{"Loops", "-1"}}), "Loops: -1 is outside 0 to 65536.");
  loop->LoopCount = 5;
  // One play is refused because it needs no loop extension, and the stored count stays 5.
  EXPECT_EQ(SaveBlockRows(*loop, {{"Loops", "1"}}).rfind("Loops: 1 play needs no loop extension", 0), 0u);
  EXPECT_EQ(loop->LoopCount, 5) << "a refused row changes nothing";
}

// "Loops" counts plays, as the option grid's "Loop GIF" does: the stored NETSCAPE
// count is the repeats after the first play, 0 for ever.
TEST(ExtensionModel, LoopsCountPlaysOnBothPages) {
  struct Case {
    int plays;
    int stored;
  };
  // Plays against the stored count: 0 means for ever and stays 0, any other count is stored as
  // plays - 1, so 65536 plays are 65535.
  const Case cases[] = {{0, 0}, {2, 1}, {3, 2}, {65536, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plays);
    SmallDocument d;
    auto owned = std::make_unique<TGifLoopExtension>(d.frame);
    TGifLoopExtension& loop = *owned;
    d.frame->FrameExtensions().AppendItem(std::move(owned));
    // Written through the block rows, then read back through both the rows and the easy page.
    ASSERT_EQ(SaveBlockRows(loop, {{"Loops", std::to_string(c.plays)}}), "");
    EXPECT_EQ(loop.LoopCount, c.stored);
    EXPECT_EQ(BlockRows(loop)[0].Value, std::to_string(c.plays));
    EXPECT_EQ(ReadEasyValues(*d.frame).Loops, c.plays);

    // Overwritten with a value no case stores, so the easy page must write the count itself.
    loop.LoopCount = 77;
    TEasyValues values;
    values.Loops = c.plays;
    ASSERT_EQ(CheckEasyValues(*d.frame, values), "");
    ApplyEasyValues(*d.frame, 0, values);
    EXPECT_EQ(loop.LoopCount, c.stored);
  }
  // One play is a file without a looping block: the easy page takes it away, and
  // adds none.
  SmallDocument d;
  auto loop = std::make_unique<TGifLoopExtension>(d.frame);
  loop->LoopCount = 4;
  d.frame->FrameExtensions().AppendItem(std::move(loop));
  TEasyValues once;
  once.Loops = 1;
  ApplyEasyValues(*d.frame, 0, once);
  // Applied a second time to show that, with no loop block left, nothing is added back.
  ApplyEasyValues(*d.frame, 0, once);
  for (const auto& block : d.frame->FrameExtensions())
    EXPECT_EQ(dynamic_cast<TGifLoopExtension*>(block.get()), nullptr);
  EXPECT_FALSE(ReadEasyValues(*d.frame).Loops.has_value());
}

TEST(ExtensionModel, EasyValuesTruncateDelayAndAddMissingBlocks) {
  SmallDocument d;
  auto second = d.document.NewFrame();
  second->SetFrameBounds(0, 0, 4, 4);
  TGifFrame* frame1 = second.get();
  d.document.AppendFrame(std::move(second));

  TEasyValues values;
  values.DelayMilliseconds = 75;
  values.TransparentIndex = 1;
  values.Loops = 4;
  values.Transparent = true;
  values.Disposal = 2;
  ASSERT_EQ(CheckEasyValues(*d.frame, values), "");
  // Frame 0 has no control block yet, so applying makes one; only frame index 0 gets a looping
  // block.
  ApplyEasyValues(*d.frame, 0, values);
  ApplyEasyValues(*frame1, 1, values);

  for (TGifFrame* f : {d.frame, frame1}) {
    TGifGraphicControlExtension* gce = f->ControlExtension();
    ASSERT_NE(gce, nullptr);
    // 75 ms becomes 7 hundredths here by truncation, where a row save would round it to 8.
    EXPECT_EQ(gce->DelayHundredths(), 7) << "the remainder is dropped";
    EXPECT_EQ(gce->TransparentIndex(), 1);
    EXPECT_EQ(gce->DisposalMode(), 2);
  }
  EXPECT_EQ(d.frame->FrameExtensions().ItemCount(), 2) << "frame 0 gets a looping block";
  EXPECT_EQ(frame1->FrameExtensions().ItemCount(), 1) << "only frame 0 loops";
  EXPECT_EQ(ReadEasyValues(*d.frame).Loops, 4);
  // The control block comes first and the looping block second.
  auto* loop = dynamic_cast<TGifLoopExtension*>(d.frame->FrameExtensions().ItemAt(1));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->LoopCount, 3) << "4 plays are 3 repeats after the first";

  // 9 is beyond the four-entry global map, and 700000 ms is beyond the 655350 ms the delay field
  // holds.
  values.TransparentIndex = 9;
  EXPECT_EQ(CheckEasyValues(*d.frame, values).rfind("Transparent: 9 is outside 0 to 3.", 0), 0u);
  values.TransparentIndex.reset();
  values.DelayMilliseconds = 700000;
  EXPECT_EQ(CheckEasyValues(*d.frame, values).rfind("Delay:", 0), 0u);
}

TEST(ExtensionModel, EditedBlocksWriteAFileThatReadsBack) {
  SmallDocument d;
  TGifGraphicControlExtension& gce = d.AddControl();
  ASSERT_EQ(SaveBlockRows(gce, {{"Delay", "120"}, {"Transparent", "Yes"}, {"TransparentColor", "3"},
                               {"Whait for user input", "No"}, {"Disposal", "Do not dispose"}}),
            "");
  auto comment = NewExtension(TExtensionKind::Comment, *d.frame);
  // A 300-character line goes past one 255-byte sub-block, and the empty line adds nothing.
  static_cast<TGifCommentExtension&>(*comment).CommentLines = {"first", "", std::string(300, 'x')};
  d.frame->FrameExtensions().AppendItem(std::move(comment));
  d.frame->AllocatePixels();

  TMemoryStream stream;
  d.document.SaveToStream(stream);
  stream.SetPosition(0);
  TGifDocument back;
  back.LoadFromStream(stream);
  TGifFrame* frame = back.FrameItems().FrameAt(0);
  ASSERT_NE(frame->ControlExtension(), nullptr);
  // 120 ms reads back as 12 hundredths, and "Do not dispose" as disposal 1.
  EXPECT_EQ(frame->ControlExtension()->DelayHundredths(), 12);
  EXPECT_EQ(frame->ControlExtension()->TransparentIndex(), 3);
  EXPECT_EQ(frame->ControlExtension()->DisposalMode(), 1);
  ASSERT_EQ(frame->FrameExtensions().ItemCount(), 2);
  auto* readComment = dynamic_cast<TGifCommentExtension*>(frame->FrameExtensions().ItemAt(1));
  ASSERT_NE(readComment, nullptr);
  std::string all;
  // Lines are joined before comparing, so only the text has to survive the round trip, not how it
  // is split into lines.
  for (const std::string& line : readComment->CommentLines) all += line;
  EXPECT_EQ(all, "first" + std::string(300, 'x'));
}

TEST(ExtensionModel, FrameBytesAddUpToTheSavedFile) {
  SmallDocument d;
  d.AddControl();
  d.frame->AllocatePixels();
  // A second frame with a local map and a comment, then a closing comment on its own.
  auto second = d.document.NewFrame();
  for (int i = 0; i < 3; ++i) second->OwnColorMap().AppendColor(RGBToColor(0, uint8_t(i * 80), 0));
  second->SetFrameBounds(1, 1, 2, 2);
  TGifFrame* frame = second.get();
  d.document.AppendFrame(std::move(second));
  auto comment = NewExtension(TExtensionKind::Comment, *frame);
  static_cast<TGifCommentExtension&>(*comment).CommentLines = {std::string(300, 'x')};
  frame->FrameExtensions().AppendItem(std::move(comment));
  auto closing = d.document.NewFrame();
  auto last = NewExtension(TExtensionKind::Comment, *closing);
  static_cast<TGifCommentExtension&>(*last).CommentLines = {"end"};
  closing->FrameExtensions().AppendItem(std::move(last));
  d.document.AppendFrame(std::move(closing));

  TMemoryStream stream;
  d.document.SaveToStream(stream);
  const std::vector<TFrameBytes> frames = FrameBytesOf(d.document);
  ASSERT_EQ(frames.size(), 3u);
  // A control block is 8 bytes: introducer, label, size byte, 4 data bytes and the terminator.
  EXPECT_EQ(frames[0].Blocks, std::vector<size_t>{8});
  // 2 bytes of introducer and label, then 300 characters as sub-blocks of 255 and 45, each with a
  // length byte, and a closing zero byte: 305 in all.
  EXPECT_EQ(frames[1].Blocks, std::vector<size_t>{2 + 1 + 255 + 1 + 45 + 1});
  // Three colours take a map of 4 entries of 3 bytes each, 12 bytes.
  EXPECT_EQ(frames[1].LocalMap, 3u * 4);
  EXPECT_EQ(frames[2].Blocks, std::vector<size_t>{2 + 1 + 3 + 1});
  // "end" takes 2 + 1 + 3 + 1 = 7 bytes; the closing frame has no image, so its total is that
  // block alone.
  EXPECT_EQ(frames[2].Total, frames[2].Blocks[0]);
  // Header, screen descriptor, a global map of 4 and the trailer are nobody's frame.
  size_t all = 6 + 7 + 12 + 1;
  for (const TFrameBytes& f : frames) all += f.Total;
  EXPECT_EQ(all, size_t(stream.Size()));
  // Thousands are grouped with commas.
  EXPECT_EQ(BytesText(1234567), "1,234,567 bytes");
}

}  // namespace
