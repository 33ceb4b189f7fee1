// What the extensions explorer shows of a block and how its edits reach the block:
// node texts and pictures, property rows, the hex dump of application data, the easy
// page's values, and checked writes that never leave a block half changed or out of
// the range its field can hold.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gif_color_map.h"
#include "gif_document.h"
#include "gif_extension.h"
#include "gif_frame.h"

struct TBlockNode {
  std::string Text;
  int Picture = 1;
};
// By class, the first match deciding: control, text, comment, looping, any other
// application block, anything else.
TBlockNode BlockNodeOf(const TGifExtension& block);
inline const char* const LocalPaletteText = "Local Palette";
inline constexpr int LocalPalettePicture = 4;
inline constexpr int FramePicture = 2;
// "Frame " + n; and back: the number after the first space, -1 without one.
std::string FrameNodeText(int frame);
int FrameNumberOf(const std::string& nodeText);

struct TPropertyRow {
  std::string Name;
  std::string Value;
};
using TPropertyRows = std::vector<TPropertyRow>;

// "None specified", "Do not dispose", "Background", "Previuos"; the values GIF89a
// reserves (4 to 7) read "Reserved " + value.
std::string DisposalName(int mode);
const std::vector<std::string>& DisposalNames();

TPropertyRows BlockRows(const TGifExtension& block);
TPropertyRows ColorMapRows(const TGifColorMap& map);

// Per raw sub-block: "Block: NN   Size: NNN bytes", 65 hyphens, 16 bytes a line in
// hexadecimal and as characters (32..90 and 97..122 as themselves, others "."),
// an empty line.
std::string HexDump(const std::vector<TGifBlock>& blocks);

// The colours a frame's transparent index must fall in: its own map when it has one,
// else the global map; 0 when neither has colours.
int FramePaletteSize(TGifFrame& frame);

// A looping block's "Loops" row counts plays (stored count + 1, 0 for ever), as the
// option grid and the New GIF wizard do.
// Writes the rows of a control or looping block. Every field is checked first (a
// whole number within what its field holds, a transparent index within the frame's
// colours); the first bad one is described ("Delay: ...") and nothing changes.
// Other blocks are left alone. Returns the error text, empty on success.
std::string SaveBlockRows(TGifExtension& block, const TPropertyRows& rows);

// The easy page: empty fields leave what the block holds.
struct TEasyValues {
  std::optional<int> DelayMilliseconds;
  std::optional<int> TransparentIndex;
  std::optional<int> Loops;  // plays, as the option grid counts them: 0 for ever, 1 without a looping block
  std::optional<int> Disposal;
  bool Transparent = false;
  bool WaitForInput = false;
};
// The page as the frame's blocks fill it.
TEasyValues ReadEasyValues(const TGifFrame& frame);
// Reads a field's text: empty is no value; else a whole number or an error text.
std::string ParseWholeNumber(const std::string& field, const std::string& text, std::optional<int>& value);
// Whether the values fit the frame's fields; the error text or empty.
std::string CheckEasyValues(TGifFrame& frame, const TEasyValues& values);
// Writes the values into the frame's control block (made when it has none) and, for
// frame 0, its looping block (made when it has none). Check first.
void ApplyEasyValues(TGifFrame& frame, int frameIndex, const TEasyValues& values);

// The bytes each frame takes in the file the document saves to: its blocks in order,
// its local map, and the frame in all (blocks, descriptor, local map, image data).
// Empty when the document cannot be saved.
struct TFrameBytes {
  std::vector<size_t> Blocks;
  size_t LocalMap = 0;
  size_t Total = 0;
};
std::vector<TFrameBytes> FrameBytesOf(TGifDocument& document);
// "1,234 bytes"
std::string BytesText(size_t bytes);

enum class TExtensionKind { Comment, GraphicControl, Loop };
std::unique_ptr<TGifExtension> NewExtension(TExtensionKind kind, TGifFrame& frame);
