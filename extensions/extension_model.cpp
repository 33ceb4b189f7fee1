/*
 * Turns a GIF document's extension blocks into what the extensions explorer shows, and turns its
 * edits back into block fields. The readers (BlockNodeOf, BlockRows, ReadEasyValues) pick a
 * block's class with dynamic_cast and format its fields as text. The writers (SaveBlockRows, and
 * ApplyEasyValues after CheckEasyValues) parse and range-check each field before assigning any of
 * them. ParseWholeNumber is the one text-to-number step that both pages share, and
 * FramePaletteSize sets the bound for a transparent index. FrameBytesOf saves the document to
 * memory and matches the measured blocks back to the frames in order, which gives the byte counts
 * the tree shows.
 */
#include "extension_model.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "gif_block_sizes.h"
#include "gif_document.h"

// The first cast that matches decides. Because the looping test comes before the application test,
// a looping block that also cast to the application class would still read as looping. A block of
// any other class gets picture 1.
TBlockNode BlockNodeOf(const TGifExtension& block) {
  if (dynamic_cast<const TGifGraphicControlExtension*>(&block)) return {"Graphic Control Extension", 2};
  if (dynamic_cast<const TGifTextExtension*>(&block)) return {"Text extension", 3};
  if (dynamic_cast<const TGifCommentExtension*>(&block)) return {"Comment Extension", 4};
  if (dynamic_cast<const TGifLoopExtension*>(&block)) return {"Netscape Loop Extension", 5};
  if (dynamic_cast<const TGifApplicationExtension*>(&block)) return {"Application Extension", 6};
  return {"Unknown extension", 1};
}

std::string FrameNodeText(int frame) { return "Frame " + std::to_string(frame); }

// Only the first space counts. "Frame 12" gives 12, while "Frame", "Frame x" and "Frame " all give
// -1. The field name is empty because the error text is thrown away here.
int FrameNumberOf(const std::string& nodeText) {
  const size_t space = nodeText.find(' ');
  if (space == std::string::npos) return -1;
  std::optional<int> value;
  if (!ParseWholeNumber("", nodeText.substr(space + 1), value).empty() || !value) return -1;
  return *value;
}

// Built once on first use. The position in the list is the disposal mode number, which
// SaveBlockRows and the easy page's combo both rely on.
const std::vector<std::string>& DisposalNames() {
  static const std::vector<std::string> names = {"None specified", "Do not dispose", "Background", "Previuos"};
  return names;
}

// Modes 0 to 3 index the name list. Any other value, negatives included, reads as text: 5 gives
// "Reserved 5".
std::string DisposalName(int mode) {
  if (mode >= 0 && mode < int(DisposalNames().size())) return DisposalNames()[size_t(mode)];
  return "Reserved " + std::to_string(mode);
}

namespace {
const char* YesNo(bool on) { return on ? "Yes" : "No"; }
}  // namespace

// Rows come in a fixed order, and SaveBlockRows reads them back by position (0 delay, 1
// transparent flag, 2 index, 3 wait, 4 disposal). Reordering them would break saving. The delay is
// held in hundredths and shown in milliseconds, so 25 shows as "250".
TPropertyRows BlockRows(const TGifExtension& block) {
  if (auto* gce = dynamic_cast<const TGifGraphicControlExtension*>(&block))
    return {{"Delay", std::to_string(gce->DelayHundredths() * 10)},
            {"Transparent", YesNo(gce->TransparencyOn())},
            {"TransparentColor", std::to_string(gce->TransparentIndex())},
            {"Whait for user input", YesNo(gce->WaitsForInput())},
            {"Disposal", DisposalName(gce->DisposalMode())}};
  // Text blocks are only shown; SaveBlockRows leaves them unchanged.
  if (auto* text = dynamic_cast<const TGifTextExtension*>(&block))
    return {{"Left", std::to_string(text->TextGridLeft)},
            {"Top", std::to_string(text->TextGridTop)},
            {"Grid width", std::to_string(text->TextGridWidth)},
            {"Grid height", std::to_string(text->TextGridHeight)},
            {"Char width", std::to_string(text->CellWidth)},
            {"Char height", std::to_string(text->CellHeight)},
            {"Background color", std::to_string(text->TextBackgroundIndex)},
            {"Foreground color", std::to_string(text->TextForegroundIndex)}};
  // The row shows plays rather than the stored count, through PlaysOfLoopCount.
  if (auto* loop = dynamic_cast<const TGifLoopExtension*>(&block))
    return {{"Loops", std::to_string(PlaysOfLoopCount(loop->LoopCount))}};
  // Comment blocks, and any class not tested above, get no rows and fall through to the empty
  // list.
  if (auto* app = dynamic_cast<const TGifUnknownAppExtension*>(&block))
    return {{"Identifier", app->AppIdentifier()},
            {"Authentication", app->AppAuthCode()},
            {"Data Blocks", std::to_string(app->RawSubBlocks.size())}};
  return {};
}

TPropertyRows ColorMapRows(const TGifColorMap& map) {
  // 32 bytes hold "%d bits" for any int.
  char bits[32];
  std::snprintf(bits, sizeof bits, "%d bits", map.RequiredBits());
  return {{"Count", std::to_string(map.ColorCount())}, {"Optimized", YesNo(map.IsSortedByUse())}, {"BitsPerPixel", bits}};
}

std::string HexDump(const std::vector<TGifBlock>& blocks) {
  std::string out;
  char line[64];
  for (size_t k = 0; k < blocks.size(); ++k) {
    const std::vector<uint8_t>& bytes = blocks[k].BlockBytes;
    // "%.2d" and "%.3d" pad with zeros to at least two and three digits: block 3 of 7 bytes prints
    // "Block: 03   Size: 007 bytes".
    std::snprintf(line, sizeof line, "Block: %.2d   Size: %.3d bytes\n", int(k), blocks[k].BlockLength());
    out += line;
    out += std::string(65, '-') + "\n";
    for (size_t start = 0; start < bytes.size(); start += 16) {
      const size_t end = std::min(bytes.size(), start + 16);
      std::string chars;
      for (size_t i = start; i < end; ++i) {
        std::snprintf(line, sizeof line, "%02X ", bytes[i]);
        out += line;
        const uint8_t b = bytes[i];
        chars += (b >= 32 && b <= 90) || (b >= 97 && b <= 122) ? char(b) : '.';
      }
      // Pads a short last line so the character column lines up. With 4 bytes left, 12 missing
      // bytes times 3 gives 36 spaces.
      out += std::string((16 - (end - start)) * 3, ' ');
      out += " " + chars + "\n";
    }
    out += "\n";
  }
  return out;
}

// The frame's own map wins when it has colours. A frame with no colours of its own and no owner
// document gives 0.
int FramePaletteSize(TGifFrame& frame) {
  if (frame.OwnColorMap().ColorCount() > 0) return frame.OwnColorMap().ColorCount();
  TGifDocument* document = frame.OwnerDocument();
  return document ? document->ScreenColorMap().ColorCount() : 0;
}

// The value is cleared first, so blank or all-space/tab text returns no error and leaves it unset.
// from_chars reads base 10 only, so "1.5", "0x10", "12abc" and numbers beyond int are all errors.
// A leading minus is accepted, and range checks are left to the callers.
std::string ParseWholeNumber(const std::string& field, const std::string& text, std::optional<int>& value) {
  value.reset();
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // from_chars does not take a plus sign, so one is skipped here. A lone "+" then leaves begin
  // equal to end, which the test below rejects.
  if (*begin == '+') ++begin;
  int number = 0;
  auto [stop, error] = std::from_chars(begin, end, number);
  if (error != std::errc{} || stop != end || begin == end)
    return field + ": \"" + text + "\" is not a whole number.";
  value = number;
  return {};
}

namespace {
const char* const OnePlayText =
    "1 play needs no loop extension; delete the extension, or give 0 to play for ever or 2 and more.";

std::string OutOfRange(const std::string& field, long long value, long long low, long long high) {
  return field + ": " + std::to_string(value) + " is outside " + std::to_string(low) + " to " +
         std::to_string(high) + ".";
}

// With no colours anywhere, the bound falls back to MaxColors - 1. With a 16-colour palette the
// range is 0 to 15, so 16 is refused and the message adds "The frame's palette has 16 colors."
std::string CheckTransparentIndex(TGifFrame& frame, const std::string& field, int index) {
  const int colors = FramePaletteSize(frame);
  const int high = (colors > 0 ? colors : TGifColorMap::MaxColors) - 1;
  if (index < 0 || index > high)
    return OutOfRange(field, index, 0, high) + (colors > 0 ? " The frame's palette has " + std::to_string(colors) +
                                                                 " colors."
                                                           : std::string());
  return {};
}

// Milliseconds as the row holds them, kept in hundredths (rounded half to even).
int RowDelayHundredths(int milliseconds) { return int(std::nearbyint(milliseconds / 10.0)); }
}  // namespace

// Rows are read by position. The lambda gives a shared empty row for a missing index, so a short
// list reads as blank fields, and a blank delay or index fails with "a whole number is needed".
// Each check runs before the first setter, so an error leaves the block untouched.
std::string SaveBlockRows(TGifExtension& block, const TPropertyRows& rows) {
  auto row = [&rows](size_t i) -> const TPropertyRow& {
    static const TPropertyRow empty;
    return i < rows.size() ? rows[i] : empty;
  };
  if (auto* gce = dynamic_cast<TGifGraphicControlExtension*>(&block)) {
    std::optional<int> delay, index;
    if (auto error = ParseWholeNumber(row(0).Name, row(0).Value, delay); !error.empty()) return error;
    if (!delay) return row(0).Name + ": a whole number is needed.";
    // For example, 125 ms is 12.5 hundredths, which rounds to 12; 655355 ms is 65535.5, which
    // rounds to 65536 and is refused.
    if (RowDelayHundredths(*delay) < 0 || RowDelayHundredths(*delay) > 65535)
      return OutOfRange(row(0).Name, *delay, 0, 655350);
    if (auto error = ParseWholeNumber(row(2).Name, row(2).Value, index); !error.empty()) return error;
    if (!index) return row(2).Name + ": a whole number is needed.";
    if (auto error = CheckTransparentIndex(*gce->OwnerFrame(), row(2).Name, *index); !error.empty()) return error;

    gce->SetDelayHundredths(RowDelayHundredths(*delay));
    // Only the exact text "Yes" turns a flag on; anything else turns it off.
    gce->SetTransparencyOn(row(1).Value == "Yes");
    gce->SetTransparentIndex(*index);
    gce->SetWaitsForInput(row(3).Value == "Yes");
    // The disposal is matched by name. A value not in the list, such as "Reserved 5", leaves the
    // mode as it was.
    for (size_t mode = 0; mode < DisposalNames().size(); ++mode)
      if (row(4).Value == DisposalNames()[mode]) gce->SetDisposalMode(int(mode));
    return {};
  }
  if (auto* loop = dynamic_cast<TGifLoopExtension*>(&block)) {
    std::optional<int> loops;
    if (auto error = ParseWholeNumber(row(0).Name, row(0).Value, loops); !error.empty()) return error;
    if (!loops) return row(0).Name + ": a whole number is needed.";
    if (*loops < 0 || *loops > MaxLoopPlays) return OutOfRange(row(0).Name, *loops, 0, MaxLoopPlays);
    // One play is what a file without a looping block does; the block cannot say it.
    if (*loops == 1) return row(0).Name + ": " + OnePlayText;
    // Only 0 and 2 to MaxLoopPlays reach this line, and the optional from LoopCountOfPlays is
    // dereferenced without a check.
    loop->LoopCount = *LoopCountOfPlays(*loops);
    return {};
  }
  return {};
}

// Fields with no block to fill them stay empty, so the page shows blanks. If a frame holds several
// control blocks, the last one's values win.
TEasyValues ReadEasyValues(const TGifFrame& frame) {
  TEasyValues values;
  for (const auto& block : frame.FrameExtensions()) {
    if (auto* gce = dynamic_cast<const TGifGraphicControlExtension*>(block.get())) {
      values.DelayMilliseconds = gce->DelayHundredths() * 10;
      values.TransparentIndex = gce->TransparentIndex();
      values.Transparent = gce->TransparencyOn();
      values.WaitForInput = gce->WaitsForInput();
      values.Disposal = gce->DisposalMode();
    } else if (auto* loop = dynamic_cast<const TGifLoopExtension*>(block.get())) {
      values.Loops = PlaysOfLoopCount(loop->LoopCount);
    }
  }
  return values;
}

// The delay uses truncating division, the same as WriteControl, so 655359 ms gives 65535 and
// passes. One play passes here; ApplyEasyValues deals with it by dropping the looping block.
std::string CheckEasyValues(TGifFrame& frame, const TEasyValues& values) {
  if (values.DelayMilliseconds && (*values.DelayMilliseconds < 0 || *values.DelayMilliseconds / 10 > 65535))
    return OutOfRange("Delay", *values.DelayMilliseconds, 0, 655359);
  if (values.TransparentIndex)
    if (auto error = CheckTransparentIndex(frame, "Transparent", *values.TransparentIndex); !error.empty())
      return error;
  if (values.Loops && (*values.Loops < 0 || *values.Loops > MaxLoopPlays))
    return OutOfRange("Loops", *values.Loops, 0, MaxLoopPlays);
  return {};
}

namespace {
// Empty optional fields keep the block's value. The two flags come from checkboxes that always
// have a state, so they are always written. 125 ms is stored as 12 hundredths.
void WriteControl(TGifGraphicControlExtension& gce, const TEasyValues& values) {
  if (values.DelayMilliseconds) gce.SetDelayHundredths(*values.DelayMilliseconds / 10);
  if (values.TransparentIndex) gce.SetTransparentIndex(*values.TransparentIndex);
  gce.SetTransparencyOn(values.Transparent);
  gce.SetWaitsForInput(values.WaitForInput);
  if (values.Disposal) gce.SetDisposalMode(*values.Disposal);
}
}  // namespace

void ApplyEasyValues(TGifFrame& frame, int frameIndex, const TEasyValues& values) {
  // "Loops" counts plays: one play is the animation without a looping block.
  const bool onePlay = values.Loops && *values.Loops == 1;
  bool hasControl = false, hasLoop = false;
  std::vector<int> dropped;
  // Every control and looping block in the frame is updated, not only the first of each.
  for (int i = 0; i < frame.FrameExtensions().ItemCount(); ++i) {
    TGifExtension* block = frame.FrameExtensions().ItemAt(i);
    if (auto* gce = dynamic_cast<TGifGraphicControlExtension*>(block)) {
      WriteControl(*gce, values);
      hasControl = true;
    } else if (auto* loop = dynamic_cast<TGifLoopExtension*>(block)) {
      if (onePlay)
        dropped.push_back(i);
      else if (values.Loops)
        loop->LoopCount = *LoopCountOfPlays(*values.Loops);
      hasLoop = true;
    }
  }
  // Deletes from the highest index down, so deleting an earlier block cannot shift the indices
  // still waiting.
  for (auto i = dropped.rbegin(); i != dropped.rend(); ++i) frame.FrameExtensions().DeleteItem(*i);
  if (!hasControl) {
    auto gce = std::make_unique<TGifGraphicControlExtension>(&frame);
    WriteControl(*gce, values);
    frame.FrameExtensions().AppendItem(std::move(gce));
  }
  // Only frame 0 gains a new looping block. With Loops empty, the new block keeps whatever count
  // its constructor gives.
  if (frameIndex == 0 && !hasLoop && !onePlay) {
    auto loop = std::make_unique<TGifLoopExtension>(&frame);
    if (values.Loops) loop->LoopCount = *LoopCountOfPlays(*values.Loops);
    frame.FrameExtensions().AppendItem(std::move(loop));
  }
}

// Each enum value has a case; nullptr is returned only for a value outside the enum.
std::unique_ptr<TGifExtension> NewExtension(TExtensionKind kind, TGifFrame& frame) {
  switch (kind) {
    case TExtensionKind::Comment: return std::make_unique<TGifCommentExtension>(&frame);
    case TExtensionKind::GraphicControl: return std::make_unique<TGifGraphicControlExtension>(&frame);
    case TExtensionKind::Loop: return std::make_unique<TGifLoopExtension>(&frame);
  }
  return nullptr;
}

// Any exception while saving gives an empty result, and the tree then shows no sizes.
std::vector<TFrameBytes> FrameBytesOf(TGifDocument& document) {
  std::vector<uint8_t> file;
  try {
    TMemoryStream stream;
    document.SaveToStream(stream);
    file = stream.Bytes();
  } catch (const std::exception&) {
    return {};
  }
  // The file holds each frame's blocks in the document's order, then its image.
  const std::vector<TGifBlockSize> blocks = GifBlockSizes(file.data(), file.size());
  size_t next = 0;
  // Skips the file-level blocks wherever they come up, then takes the next block only if `wanted`
  // accepts its kind. Otherwise it returns null without moving on.
  auto take = [&](auto wanted) -> const TGifBlockSize* {
    while (next < blocks.size() && (blocks[next].Kind == TGifBlockKind::Header ||
                                    blocks[next].Kind == TGifBlockKind::ScreenDescriptor ||
                                    blocks[next].Kind == TGifBlockKind::GlobalColorMap))
      ++next;
    if (next < blocks.size() && wanted(blocks[next].Kind)) return &blocks[next++];
    return nullptr;
  };
  auto isExtension = [](TGifBlockKind kind) {
    // Relies on the extension kinds lying in one contiguous range of the enum, from GraphicControl
    // to UnknownExtension.
    return kind >= TGifBlockKind::GraphicControl && kind <= TGifBlockKind::UnknownExtension;
  };
  std::vector<TFrameBytes> frames;
  for (const auto& frame : document.FrameItems()) {
    TFrameBytes bytes;
    for (int e = 0; e < frame->FrameExtensions().ItemCount(); ++e) {
      const TGifBlockSize* block = take(isExtension);
      // A missing or unexpected block means the file no longer lines up with the frames, so the
      // whole result is dropped rather than giving sizes to the wrong frames.
      if (!block) return {};
      bytes.Blocks.push_back(block->Bytes);
      bytes.Total += block->Bytes;
    }
    // Blank frames add only their extension blocks. A local map may be absent, but a descriptor or
    // image data may not. For example, blocks of 8 and 19 bytes, a 10-byte descriptor and 500
    // bytes of data give Blocks {8, 19}, LocalMap 0 and Total 537.
    if (!frame->IsBlank()) {
      for (TGifBlockKind kind : {TGifBlockKind::ImageDescriptor, TGifBlockKind::LocalColorMap, TGifBlockKind::ImageData}) {
        const TGifBlockSize* block = take([kind](TGifBlockKind k) { return k == kind; });
        if (!block && kind != TGifBlockKind::LocalColorMap) return {};
        if (!block) continue;
        if (kind == TGifBlockKind::LocalColorMap) bytes.LocalMap = block->Bytes;
        bytes.Total += block->Bytes;
      }
    }
    frames.push_back(std::move(bytes));
  }
  return frames;
}

std::string BytesText(size_t bytes) {
  std::string digits = std::to_string(bytes);
  // Commas are inserted from the right: "1234567" gets one at 4 and then at 1, giving "1,234,567".
  // A value of 1 reads "1 byte".
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
  return digits + (bytes == 1 ? " byte" : " bytes");
}
