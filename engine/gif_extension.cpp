/*
 * Reads and writes GIF extension blocks (graphic control, plain text, comment, application,
 * looping and unknown ones) and decides which class loads each block. Two registries map a label
 * byte, or an 11-byte application record, to a class descriptor holding a factory and a resolver;
 * searches run newest-first, so a later registration shadows a built-in one. While a list loads,
 * ResolveExtensionClass peeks at the label and lets each resolver hand over to a more specific
 * class, always restoring the stream position; the chosen factory then builds the object, whose
 * LoadFromStream rereads introducer and label before its body. Saving writes introducer and label,
 * then each class's body with its own terminator. The graphic control block keeps its frame's
 * control pointer and transparency flag in step with itself.
 */
#include "gif_extension.h"

#include <cstring>
#include <mutex>

#include "gif_document.h"
#include "gif_errors.h"
#include "gif_frame.h"
#include "gif_stream.h"

// A short read throws EGifCutShort, so a file cut inside fixed fields fails as a premature end
// instead of leaving part of the buffer unfilled.
void ReadExact(TStream& stream, void* buffer, size_t count) {
  if (stream.Read(buffer, count) != count) throw EGifCutShort();
}

// Each sub-block becomes one line, read until a zero size byte; a negative ReadByte result (no
// more data) also ends the list without an error. strnlen cuts a line at its first zero byte, so a
// sub-block holding one zero byte gives one empty line, as WriteTextSubBlocks expects.
void ReadTextSubBlocks(TStream& stream, TTextLines& lines) {
  lines.clear();
  char block[256];
  int size;
  while ((size = stream.ReadByte()) > 0) {
    ReadExact(stream, block, size_t(size));
    lines.emplace_back(block, strnlen(block, size_t(size)));
  }
}

void WriteTextSubBlocks(TStream& stream, const TTextLines& lines) {
  bool any = false;
  for (const std::string& line : lines) {
    // A line is cut into sub-blocks of at most 255 bytes, the most a size byte can hold: a
    // 600-byte line gives 255, 255 and 90. An empty line writes no sub-block at all.
    for (size_t at = 0; at < line.size(); at += 255) {
      size_t n = std::min<size_t>(255, line.size() - at);
      stream.WriteByte(uint8_t(n));
      stream.Write(line.data() + at, n);
      any = true;
    }
  }
  // Text blocks without any data sub-block trip up other readers (giflib reads past
  // the terminator): a block with no text, such as a comment that was one zero byte,
  // is written as that byte, which reads back as one empty line.
  if (!any) {
    const uint8_t nul[2] = {1, 0};
    stream.Write(nul, 2);
  }
  // The zero size byte is the block terminator.
  stream.WriteByte(0);
}

// Fills the 11-byte record: up to 8 identifier bytes, then up to 3 authentication bytes at 8 to
// 10, each stopping at its string's end; bytes not reached stay zero from the value-initialised
// record.
TAppRecord MakeAppRecord(const char* identifier, const char* authCode) {
  TAppRecord record{};
  for (size_t i = 0; i < 8 && identifier[i]; ++i) record[i] = uint8_t(identifier[i]);
  for (size_t i = 0; i < 3 && authCode[i]; ++i) record[8 + i] = uint8_t(authCode[i]);
  return record;
}

// Registries

namespace {
// Stored as a descriptor's Create: builds a T attached to the given frame, with the caller owning
// the result.
template <class T>
std::unique_ptr<TGifExtension> CreateExtension(TGifFrame* frame) {
  return std::make_unique<T>(frame);
}

// A resolver that names its own class, which ResolveExtensionClass takes as the end of the
// hand-over walk.
const TGifExtensionClass* ResolveToSelf(const TGifExtensionClass* self) { return self; }

// Both lists are guarded by one mutex. The constructor seeds the built-in entries; registrations
// append, and searches run from the back, so the newest entry for a key wins.
struct TRegistries {
  std::mutex lock;
  std::vector<std::pair<uint8_t, const TGifExtensionClass*>> labels;
  std::vector<std::pair<TAppRecord, const TGifExtensionClass*>> records;
  TRegistries() {
    // The GIF89a labels: 0x01 plain text, 0xF9 graphic control, 0xFE comment, 0xFF application.
    labels = {{0x01, &TGifTextExtension::ClassInfo},
              {0xF9, &TGifGraphicControlExtension::ClassInfo},
              {0xFE, &TGifCommentExtension::ClassInfo},
              {0xFF, &TGifApplicationExtension::ClassInfo}};
    // Both records load as the looping class; its LoadBody reads the record from the file into
    // record_, so an ANIMEXTS1.0 block is written back with that record.
    records = {{MakeAppRecord("NETSCAPE", "2.0"), &TGifLoopExtension::ClassInfo},
               {MakeAppRecord("ANIMEXTS", "1.0"), &TGifLoopExtension::ClassInfo}};
  }
};

TRegistries& Registries() {
  // C++ initialises a function-local static once, even when several threads arrive together, so
  // the built-ins are in place before any registration or search.
  static TRegistries registries;  // made on first use
  return registries;
}

// Runs with the stream just past the 0xFF label, so the first byte is the block size. Size 10
// skips the record and yields the unknown-application class; size 11 looks the record up, falling
// back to that class. A short 11-byte read yields the generic class; no size byte at all yields
// null, which the list loader turns into EGifCutShort. Any other size yields the generic
// application class, whose load raises UnsupportedAppBlockSize.
const TGifExtensionClass* ResolveApplication(TStream& stream) {
  int size = stream.ReadByte();
  if (size == 10) {
    uint8_t skip[10];
    if (stream.Read(skip, 10) != 10) return nullptr;
    return &TGifUnknownAppExtension::ClassInfo;
  }
  if (size == 11) {
    TAppRecord record;
    if (stream.Read(record.data(), 11) != 11) return &TGifApplicationExtension::ClassInfo;
    const TGifExtensionClass* found = FindAppExtensionClass(record);
    return found ? found : &TGifUnknownAppExtension::ClassInfo;
  }
  if (size < 0) return nullptr;
  return &TGifApplicationExtension::ClassInfo;
}
}  // namespace

// No factory and no resolver: a label mapped to this descriptor makes the list loader raise
// UnknownExtensionType.
const TGifExtensionClass TGifExtension::ClassInfo = {"TGifExtension", nullptr, nullptr};
const TGifExtensionClass TGifGraphicControlExtension::ClassInfo = {
    "TGifGraphicControlExtension", CreateExtension<TGifGraphicControlExtension>,
    [](TStream&) { return ResolveToSelf(&TGifGraphicControlExtension::ClassInfo); }};
const TGifExtensionClass TGifTextExtension::ClassInfo = {
    "TGifTextExtension", CreateExtension<TGifTextExtension>,
    [](TStream&) { return ResolveToSelf(&TGifTextExtension::ClassInfo); }};
const TGifExtensionClass TGifCommentExtension::ClassInfo = {
    "TGifCommentExtension", CreateExtension<TGifCommentExtension>,
    [](TStream&) { return ResolveToSelf(&TGifCommentExtension::ClassInfo); }};
// The only resolver that reads past the label, choosing a class from the block size and record.
const TGifExtensionClass TGifApplicationExtension::ClassInfo = {
    "TGifApplicationExtension", CreateExtension<TGifApplicationExtension>, ResolveApplication};
const TGifExtensionClass TGifLoopExtension::ClassInfo = {
    "TGifLoopExtension", CreateExtension<TGifLoopExtension>,
    [](TStream&) { return ResolveToSelf(&TGifLoopExtension::ClassInfo); }};
const TGifExtensionClass TGifUnknownAppExtension::ClassInfo = {
    "TGifUnknownAppExtension", CreateExtension<TGifUnknownAppExtension>,
    [](TStream&) { return ResolveToSelf(&TGifUnknownAppExtension::ClassInfo); }};
const TGifExtensionClass TGifUnknownExtension::ClassInfo = {
    "TGifUnknownExtension", CreateExtension<TGifUnknownExtension>,
    [](TStream&) { return ResolveToSelf(&TGifUnknownExtension::ClassInfo); }};

// Appends without removing anything: a second class for a label shadows the first, built-ins
// included, and both stay in the list.
void RegisterExtensionClass(uint8_t label, const TGifExtensionClass* cls) {
  TRegistries& r = Registries();
  std::lock_guard guard(r.lock);
  r.labels.emplace_back(label, cls);
}

const TGifExtensionClass* FindExtensionClass(uint8_t label) {
  TRegistries& r = Registries();
  std::lock_guard guard(r.lock);
  for (auto it = r.labels.rbegin(); it != r.labels.rend(); ++it)
    if (it->first == label) return it->second;
  return nullptr;
}

void RegisterAppExtensionClass(const TAppRecord& record, const TGifExtensionClass* cls) {
  TRegistries& r = Registries();
  std::lock_guard guard(r.lock);
  r.records.emplace_back(record, cls);
}

// The whole record is compared, identifier and authentication code together.
const TGifExtensionClass* FindAppExtensionClass(const TAppRecord& record) {
  TRegistries& r = Registries();
  std::lock_guard guard(r.lock);
  for (auto it = r.records.rbegin(); it != r.records.rend(); ++it)
    if (it->first == record) return it->second;
  return nullptr;
}

// Base extension

TGifExtension::TGifExtension(TGifFrame* frame)
    : TGifItem(frame ? frame->OwnerDocument() : nullptr), frame_(frame) {}

// Expects the stream at the 0x21 introducer; the list loader seeks back over it before calling. A
// label other than this class's own is an error, not a reason to switch class.
void TGifExtension::LoadFromStream(TStream& stream) {
  uint8_t head[2];
  ReadExact(stream, head, 2);
  if (head[0] != 0x21) RaiseEngineError(GifText::InvalidExtensionIntroducer);
  if (head[1] != ExtensionLabel()) RaiseEngineError(GifText::ExtensionLabelMismatch);
  LoadBody(stream);
}

// Only the introducer and label are written here; each SaveBody ends with its own terminator.
void TGifExtension::SaveToStream(TStream& stream) {
  uint8_t head[2] = {0x21, ExtensionLabel()};
  stream.Write(head, 2);
  SaveBody(stream);
}

// Graphic control

TGifGraphicControlExtension::TGifGraphicControlExtension(TGifFrame* frame) : TGifExtension(frame) {
  // The first graphic control made for a frame becomes its control; later ones do not replace it.
  if (frame_ && !frame_->control_) frame_->control_ = this;
}

// The frame's transparency flag is cleared whenever this block had transparency on, whether or not
// it is the frame's control; the control pointer is cleared only if it points here.
TGifGraphicControlExtension::~TGifGraphicControlExtension() {
  if (!frame_) return;
  if (TransparencyOn()) frame_->hasTransparency_ = false;
  if (frame_->control_ == this) frame_->control_ = nullptr;
}

void TGifGraphicControlExtension::SetDisposalMode(int mode) {
  // Disposal mode sits in bits 2 to 4 (mask 0x1C), the other bits kept: mode 2 sets 0x08, and mode
  // 9 becomes 1 through the & 7.
  packed_ = uint8_t((packed_ & ~0x1C) | ((mode & 7) << 2));
}

void TGifGraphicControlExtension::SetWaitsForInput(bool on) {
  // Bit 1 is the user-input flag.
  packed_ = on ? (packed_ | 0x02) : (packed_ & ~0x02);
}

void TGifGraphicControlExtension::SetTransparencyOn(bool on) {
  // Bit 0 is the transparency flag, mirrored into the frame so the frame need not read the block.
  packed_ = on ? (packed_ | 0x01) : (packed_ & ~0x01);
  if (frame_) frame_->hasTransparency_ = on;
}

// The index is checked only when there is a frame and its colour table is not empty: with 16
// colours, index 20 brings a warning and 0 is stored instead.
void TGifGraphicControlExtension::SetTransparentIndex(int index) {
  if (frame_) {
    TGifColorMap& map = frame_->EffectiveColorMap();
    if (map.ColorCount() > 0 && index >= map.ColorCount()) {
      ReportWarning(SeverityWarning, GifText::InvalidColorIndex);
      index = 0;
    }
  }
  transparentIndex_ = uint8_t(index);
}

TColor TGifGraphicControlExtension::TransparentColorValue() const {
  // Needs a frame: frame_ is dereferenced without a check.
  return frame_->EffectiveColorMap().ColorAt(transparentIndex_);
}

// Six bytes: block size, packed flags, delay as a little-endian 16-bit count of hundredths of a
// second, transparent index and terminator. Unlike the other blocks, a short body only warns and
// leaves every field as it was.
void TGifGraphicControlExtension::LoadBody(TStream& stream) {
  uint8_t body[6];
  if (stream.Read(body, 6) != 6) {
    ReportWarning(SeverityWarning, GifText::PrematureEnd);
    return;
  }
  blockSize_ = body[0];
  packed_ = body[1];
  delay_ = uint16_t(body[2] | (body[3] << 8));
  transparentIndex_ = body[4];
  terminator_ = body[5];
  // A body with the flag off leaves a frame flag set earlier as it is.
  if (TransparencyOn() && frame_) frame_->hasTransparency_ = true;
}

void TGifGraphicControlExtension::SaveBody(TStream& stream) {
  // The block size is always written as 4: another value read from a damaged file
  // would make other readers misplace the fields that follow.
  uint8_t body[6] = {4, packed_, uint8_t(delay_ & 0xFF), uint8_t(delay_ >> 8),
                     transparentIndex_, 0};
  // The trailing zero is the block terminator, written as zero whatever byte was read.
  stream.Write(body, 6);
}

// Plain text

void TGifTextExtension::LoadBody(TStream& stream) {
  // Thirteen fixed bytes: block size, grid left, top, width and height as little-endian 16-bit
  // values, cell width and height, then the two colour indices; a short read throws EGifCutShort.
  uint8_t b[13];
  ReadExact(stream, b, 13);
  blockSize_ = b[0];
  TextGridLeft = uint16_t(b[1] | (b[2] << 8));
  TextGridTop = uint16_t(b[3] | (b[4] << 8));
  TextGridWidth = uint16_t(b[5] | (b[6] << 8));
  TextGridHeight = uint16_t(b[7] | (b[8] << 8));
  CellWidth = b[9];
  CellHeight = b[10];
  TextForegroundIndex = b[11];
  TextBackgroundIndex = b[12];
  ReadTextSubBlocks(stream, TextLines);
}

void TGifTextExtension::SaveBody(TStream& stream) {
  uint8_t b[13] = {12,  // the fixed size of this block, whatever was read
                   uint8_t(TextGridLeft), uint8_t(TextGridLeft >> 8),
                   uint8_t(TextGridTop), uint8_t(TextGridTop >> 8),
                   uint8_t(TextGridWidth), uint8_t(TextGridWidth >> 8),
                   uint8_t(TextGridHeight), uint8_t(TextGridHeight >> 8),
                   CellWidth, CellHeight, TextForegroundIndex, TextBackgroundIndex};
  stream.Write(b, 13);
  WriteTextSubBlocks(stream, TextLines);
}

// Comment

void TGifCommentExtension::LoadBody(TStream& stream) { ReadTextSubBlocks(stream, CommentLines); }
void TGifCommentExtension::SaveBody(TStream& stream) { WriteTextSubBlocks(stream, CommentLines); }

// Application

void TGifApplicationExtension::SetAppIdentifier(const std::string& id) {
  // Pads with zeros or truncates to exactly 8 bytes: "NET" becomes N, E, T and five zeros.
  for (size_t i = 0; i < 8; ++i) record_[i] = i < id.size() ? uint8_t(id[i]) : 0;
}

void TGifApplicationExtension::SetAppAuthCode(const std::string& code) {
  // The same for the 3 authentication bytes at 8 to 10.
  for (size_t i = 0; i < 3; ++i) record_[8 + i] = i < code.size() ? uint8_t(code[i]) : 0;
}

// A negative size byte means the data ended; under 10 is an error. All 11 record bytes are read
// even for size 10, so the record is whole, and then the stream is stepped back one byte. Bytes
// past 11 are read and dropped, so the stream must also be seekable for short records.
void TGifApplicationExtension::LoadBody(TStream& stream) {
  int size = stream.ReadByte();
  if (size < 0) throw EGifCutShort();
  if (size < 10) RaiseEngineError(GifText::UnsupportedAppBlockSize);
  ReadExact(stream, record_.data(), 11);
  shortRecord_ = size == 10;
  if (size == 10) {
    // A 10-byte record: the byte after it is only peeked at, as the third byte of
    // the authentication code.
    stream.Seek(-1, SeekOrigin::Current);
  } else if (size > 11) {
    std::vector<uint8_t> rest(size_t(size - 11));
    ReadExact(stream, rest.data(), rest.size());
  }
  ReadAppData(stream);
}

void TGifApplicationExtension::SaveBody(TStream& stream) {
  // A short record is written out to the full 11 bytes, unless the full record would
  // then name a registered block (the peeked byte completing "NETSCAPE2.0", say):
  // its data would be read back as that block's and the file would no longer load.
  if (shortRecord_ && FindAppExtensionClass(record_)) {
    stream.WriteByte(10);
    stream.Write(record_.data(), 10);
  } else {
    // The full record, including a byte that was only peeked at when the block was read.
    stream.WriteByte(11);
    stream.Write(record_.data(), 11);
  }
  WriteAppData(stream);
}

// A block that no registered record claims and that did not resolve to the unknown
// application class (for instance one with an oversized block) cannot be kept.
void TGifApplicationExtension::ReadAppData(TStream&) {
  RaiseEngineError(GifText::UnsupportedAppBlockSize);
}

// No data sub-blocks, only the terminator.
void TGifApplicationExtension::WriteAppData(TStream& stream) { stream.WriteByte(0); }

// Looping

TGifLoopExtension::TGifLoopExtension(TGifFrame* frame) : TGifApplicationExtension(frame) {
  // Gives a loop block made in code the NETSCAPE2.0 record; loading replaces it with the record
  // read from the file.
  record_ = MakeAppRecord("NETSCAPE", "2.0");
}

// Each sub-block starts with an id whose low three bits select its field: 1 is a 16-bit loop
// count, 2 a 32-bit buffer size, both little-endian, and any other id is skipped. For example, 03
// 01 00 00 is size 3, id 1 and loop count 0, leaving nothing to skip. A size too small for its
// field raises InvalidGifData; a zero or negative size byte ends the list.
void TGifLoopExtension::ReadAppData(TStream& stream) {
  int size;
  uint8_t buffer[256];
  while ((size = stream.ReadByte()) > 0) {
    int id = stream.ReadByte();
    if (id < 0) throw EGifCutShort();
    int left = size - 1;
    switch (id & 7) {
      case 1:
        if (size < 3) RaiseEngineError(GifText::InvalidGifData);
        ReadExact(stream, buffer, 2);
        LoopCount = uint16_t(buffer[0] | (buffer[1] << 8));
        left = size - 3;
        break;
      case 2:
        if (size < 5) RaiseEngineError(GifText::InvalidGifData);
        ReadExact(stream, buffer, 4);
        BufferBytes = uint32_t(buffer[0]) | (uint32_t(buffer[1]) << 8) | (uint32_t(buffer[2]) << 16) |
                      (uint32_t(buffer[3]) << 24);
        left = size - 5;
        break;
      default:
        break;
    }
    // Whatever the field did not use, at most 254 bytes, fits the 256-byte buffer.
    if (left > 0) ReadExact(stream, buffer, size_t(left));
  }
}

// The loop count is always written; the buffer size only when it is not zero, so a zero one read
// from a file is not written back.
void TGifLoopExtension::WriteAppData(TStream& stream) {
  uint8_t loop[4] = {3, 1, uint8_t(LoopCount & 0xFF), uint8_t(LoopCount >> 8)};
  stream.Write(loop, 4);
  if (BufferBytes != 0) {
    uint8_t buffer[6] = {5, 2, uint8_t(BufferBytes), uint8_t(BufferBytes >> 8),
                         uint8_t(BufferBytes >> 16), uint8_t(BufferBytes >> 24)};
    stream.Write(buffer, 6);
  }
  stream.WriteByte(0);
}

// Data sub-blocks kept as they are

namespace {
// Keeps each sub-block's bytes as read, so saving writes the same sub-blocks back.
void ReadRawSubBlocks(TStream& stream, std::vector<TGifBlock>& blocks) {
  blocks.clear();
  int size;
  while ((size = stream.ReadByte()) > 0) {
    TGifBlock block;
    block.BlockBytes.resize(size_t(size));
    ReadExact(stream, block.BlockBytes.data(), block.BlockBytes.size());
    blocks.push_back(std::move(block));
  }
  if (size < 0) throw EGifCutShort();  // no terminator: the file ends inside the block
}

void WriteRawSubBlocks(TStream& stream, const std::vector<TGifBlock>& blocks) {
  for (const TGifBlock& block : blocks) {
    stream.WriteByte(uint8_t(block.BlockLength()));
    stream.Write(block.BlockBytes.data(), block.BlockBytes.size());
  }
  stream.WriteByte(0);
}
}  // namespace

void TGifUnknownAppExtension::ReadAppData(TStream& stream) { ReadRawSubBlocks(stream, RawSubBlocks); }
void TGifUnknownAppExtension::WriteAppData(TStream& stream) { WriteRawSubBlocks(stream, RawSubBlocks); }

// Takes the label from the stream instead of checking it, so this one class can carry any label.
void TGifUnknownExtension::LoadFromStream(TStream& stream) {
  uint8_t head[2];
  ReadExact(stream, head, 2);
  if (head[0] != 0x21) RaiseEngineError(GifText::InvalidExtensionIntroducer);
  label_ = head[1];
  LoadBody(stream);
}

void TGifUnknownExtension::LoadBody(TStream& stream) { ReadRawSubBlocks(stream, RawSubBlocks); }
void TGifUnknownExtension::SaveBody(TStream& stream) { WriteRawSubBlocks(stream, RawSubBlocks); }

// Extension list

namespace {
// Finds the class for the block at the stream position, leaving the position as it was.
const TGifExtensionClass* ResolveExtensionClass(TStream& stream) {
  // The caller's position is just past the 0x21 introducer; it is restored at the end so the label
  // can be read again.
  int64_t start = stream.Position();
  const TGifExtensionClass* cls = nullptr;
  int label = stream.ReadByte();
  if (label >= 0) cls = FindExtensionClass(uint8_t(label));
  // Each class may hand over to a more specific one; a bounded walk guards against
  // registrations that point at each other.
  for (int hops = 0; cls && cls->ResolveClass && hops < 16; ++hops) {
    // Each resolver is called from just past the label and the position is restored after it, so
    // every resolver in the walk starts at the same byte; a null result ends the walk with no
    // class.
    int64_t here = stream.Position();
    const TGifExtensionClass* next = cls->ResolveClass(stream);
    stream.SetPosition(here);
    if (next == cls) break;
    cls = next;
  }
  stream.SetPosition(start);
  return cls;
}
}  // namespace

// Reads blocks until an image separator (0x2C) or trailer (0x3B), which is left unread for the
// caller. Any other byte than 0x21 brings a warning and stops the list at that byte. The stream
// must be seekable, and an end of data returns without stepping back.
void TGifExtensionList::LoadFromStream(TStream& stream, TGifFrame* parent, bool warnUnknown) {
  int b = stream.ReadByte();
  if (b < 0) return;
  while (b != 0x2C && b != 0x3B) {
    if (b != 0x21) {
      ReportWarning(SeverityWarning, GifText::InvalidExtensionIntroducer);
      break;
    }
    const TGifExtensionClass* cls = ResolveExtensionClass(stream);
    if (!cls) {
      // The label is read again to tell a block that was cut short from an unregistered one.
      const int label = stream.ReadByte();
      // No label, or a registered block that ends before its class could be told.
      if (label < 0 || FindExtensionClass(uint8_t(label))) throw EGifCutShort();
      stream.Seek(-1, SeekOrigin::Current);
      // Any other label: its data sub-blocks are passed over and kept, as GIF89a asks.
      if (warnUnknown) ReportWarning(SeverityWarning, GifText::UnknownExtensionType);
      cls = &TGifUnknownExtension::ClassInfo;
    }
    if (!cls->Create) RaiseEngineError(GifText::UnknownExtensionType);
    // Steps back over the introducer so the extension's own LoadFromStream reads introducer and
    // label itself.
    stream.Seek(-1, SeekOrigin::Current);
    std::unique_ptr<TGifExtension> extension = cls->Create(parent);
    extension->LoadFromStream(stream);  // on an error the new extension is freed
    // The list takes ownership only after the block loaded in full.
    AppendItem(std::move(extension));
    b = stream.ReadByte();
    if (b < 0) return;
  }
  // Leaves the stopping byte (0x2C, 0x3B or the stray one) as the next byte to read.
  stream.Seek(-1, SeekOrigin::Current);
}

void TGifExtensionList::SaveToStream(TStream& stream) {
  // Blocks are written in list order; the caller writes whatever follows them.
  for (const auto& extension : items_) extension->SaveToStream(stream);
}
