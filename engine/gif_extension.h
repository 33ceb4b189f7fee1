// Extension blocks: graphic control, plain text, comment and application extensions
// (looping and unknown application data), and the registries that map a label or an
// application record to the class that reads it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gif_item.h"

class TGifFrame;
class TGifExtension;

// A class of extension: how to make one for a frame and how to pick a more specific
// class from the bytes ahead in the stream.
struct TGifExtensionClass {
  const char* Name;
  std::unique_ptr<TGifExtension> (*Create)(TGifFrame* frame);
  // Returns the class that should read the block at the stream position (the stream
  // position is restored by the caller); returning itself ends the search.
  const TGifExtensionClass* (*ResolveClass)(TStream& stream);
};

class TGifExtension : public TGifItem {
public:
  explicit TGifExtension(TGifFrame* frame);
  ~TGifExtension() override = default;

  TGifFrame* OwnerFrame() const { return frame_; }
  GIFVersion RequiredVersion() const override { return Version89a; }
  virtual uint8_t ExtensionLabel() const = 0;
  virtual const TGifExtensionClass& Class() const = 0;
  // Reads the introducer and the label and checks they belong to this class.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  static const TGifExtensionClass ClassInfo;

protected:
  virtual void LoadBody(TStream& stream) = 0;
  virtual void SaveBody(TStream& stream) = 0;

  TGifFrame* frame_;
};

class TGifGraphicControlExtension : public TGifExtension {
public:
  explicit TGifGraphicControlExtension(TGifFrame* frame);
  ~TGifGraphicControlExtension() override;

  uint8_t ExtensionLabel() const override { return 0xF9; }
  const TGifExtensionClass& Class() const override { return ClassInfo; }
  static const TGifExtensionClass ClassInfo;

  int DisposalMode() const { return (packed_ >> 2) & 7; }
  void SetDisposalMode(int mode);
  bool WaitsForInput() const { return packed_ & 0x02; }
  void SetWaitsForInput(bool on);
  bool TransparencyOn() const { return packed_ & 0x01; }
  void SetTransparencyOn(bool on);
  int TransparentIndex() const { return transparentIndex_; }
  void SetTransparentIndex(int index);
  // Puts back an index this block held before, unchecked: as read from a file, it may
  // lie past the colour map (pixels of that index are transparent all the same).
  void RestoreTransparentIndex(uint8_t index) { transparentIndex_ = index; }
  TColor TransparentColorValue() const;
  int DelayHundredths() const { return delay_; }
  void SetDelayHundredths(int delay) { delay_ = uint16_t(delay); }
  uint8_t BlockSize() const { return blockSize_; }
  uint8_t PackedFields() const { return packed_; }

protected:
  void LoadBody(TStream& stream) override;
  void SaveBody(TStream& stream) override;

private:
  uint8_t blockSize_ = 4;
  uint8_t packed_ = 0;
  uint16_t delay_ = 0;
  uint8_t transparentIndex_ = 0;
  uint8_t terminator_ = 0;
};

// Lines of text held in data sub-blocks.
using TTextLines = std::vector<std::string>;

class TGifTextExtension : public TGifExtension {
public:
  explicit TGifTextExtension(TGifFrame* frame) : TGifExtension(frame) {}
  uint8_t ExtensionLabel() const override { return 0x01; }
  const TGifExtensionClass& Class() const override { return ClassInfo; }
  static const TGifExtensionClass ClassInfo;

  uint16_t TextGridLeft = 0, TextGridTop = 0, TextGridWidth = 0, TextGridHeight = 0;
  uint8_t CellWidth = 0, CellHeight = 0, TextForegroundIndex = 0, TextBackgroundIndex = 0;
  TTextLines TextLines;

protected:
  void LoadBody(TStream& stream) override;
  void SaveBody(TStream& stream) override;

private:
  uint8_t blockSize_ = 12;
};

class TGifCommentExtension : public TGifExtension {
public:
  explicit TGifCommentExtension(TGifFrame* frame) : TGifExtension(frame) {}
  uint8_t ExtensionLabel() const override { return 0xFE; }
  const TGifExtensionClass& Class() const override { return ClassInfo; }
  static const TGifExtensionClass ClassInfo;

  TTextLines CommentLines;

protected:
  void LoadBody(TStream& stream) override;
  void SaveBody(TStream& stream) override;
};

// The 8-byte identifier and 3-byte authentication code of an application block.
using TAppRecord = std::array<uint8_t, 11>;
TAppRecord MakeAppRecord(const char* identifier, const char* authCode);

class TGifApplicationExtension : public TGifExtension {
public:
  explicit TGifApplicationExtension(TGifFrame* frame) : TGifExtension(frame) { record_.fill(0); }
  uint8_t ExtensionLabel() const override { return 0xFF; }
  const TGifExtensionClass& Class() const override { return ClassInfo; }
  static const TGifExtensionClass ClassInfo;

  std::string AppIdentifier() const { return std::string(record_.begin(), record_.begin() + 8); }
  std::string AppAuthCode() const { return std::string(record_.begin() + 8, record_.end()); }
  void SetAppIdentifier(const std::string& id);
  void SetAppAuthCode(const std::string& code);
  const TAppRecord& AppRecord() const { return record_; }

protected:
  void LoadBody(TStream& stream) override;
  void SaveBody(TStream& stream) override;
  virtual void ReadAppData(TStream& stream);
  virtual void WriteAppData(TStream& stream);

  TAppRecord record_;
  bool shortRecord_ = false;  // read with a block size of 10
};

class TGifLoopExtension : public TGifApplicationExtension {
public:
  explicit TGifLoopExtension(TGifFrame* frame);
  const TGifExtensionClass& Class() const override { return ClassInfo; }
  static const TGifExtensionClass ClassInfo;

  uint16_t LoopCount = 0;     // 0 loops for ever
  uint32_t BufferBytes = 0;   // 0 is not written

protected:
  void ReadAppData(TStream& stream) override;
  void WriteAppData(TStream& stream) override;
};

// What a user counts is how many times the animation plays. The stored count is the
// number of repeats after the first play (0 for ever), as NETSCAPE2.0 has it, so a
// looping block with count n plays n + 1 times and one play needs no block at all.
inline constexpr int MaxLoopPlays = 65536;
// Plays for a stored count: count + 1, or 0 for ever.
inline int PlaysOfLoopCount(uint16_t count) { return count == 0 ? 0 : count + 1; }
// The count to store for a number of plays: none for one play (no looping block),
// 0 for 0 (for ever), else plays - 1 (plays above MaxLoopPlays hold MaxLoopPlays).
inline std::optional<uint16_t> LoopCountOfPlays(int plays) {
  if (plays == 1) return std::nullopt;
  return plays <= 0 ? uint16_t(0) : uint16_t(std::min(plays, MaxLoopPlays) - 1);
}

struct TGifBlock {
  std::vector<uint8_t> BlockBytes;
  int BlockLength() const { return int(BlockBytes.size()); }
};

class TGifUnknownAppExtension : public TGifApplicationExtension {
public:
  explicit TGifUnknownAppExtension(TGifFrame* frame) : TGifApplicationExtension(frame) {}
  const TGifExtensionClass& Class() const override { return ClassInfo; }
  static const TGifExtensionClass ClassInfo;

  std::vector<TGifBlock> RawSubBlocks;

protected:
  void ReadAppData(TStream& stream) override;
  void WriteAppData(TStream& stream) override;
};

// A block whose label no registered class claims. GIF89a asks decoders to pass over
// such blocks; the label and the data sub-blocks are kept as read, so a save writes
// the block back as it was.
class TGifUnknownExtension : public TGifExtension {
public:
  explicit TGifUnknownExtension(TGifFrame* frame, uint8_t label = 0) : TGifExtension(frame), label_(label) {}
  uint8_t ExtensionLabel() const override { return label_; }
  const TGifExtensionClass& Class() const override { return ClassInfo; }
  static const TGifExtensionClass ClassInfo;
  // Takes the label as it comes.
  void LoadFromStream(TStream& stream) override;

  std::vector<TGifBlock> RawSubBlocks;

protected:
  void LoadBody(TStream& stream) override;
  void SaveBody(TStream& stream) override;

private:
  uint8_t label_;
};

class TGifExtensionList : public TGifList<TGifExtension> {
public:
  explicit TGifExtensionList(TGifDocument* owner) : TGifList(owner) {}
  // Reads consecutive extensions of the parent frame. An unknown label is passed over
  // with a warning; a copy read from the frame's own bytes warns no second time.
  void LoadFromStream(TStream& stream, TGifFrame* parent, bool warnUnknown = true);
  void SaveToStream(TStream& stream);
};

// Registries: a later registration of the same label or record wins.
void RegisterExtensionClass(uint8_t label, const TGifExtensionClass* cls);
const TGifExtensionClass* FindExtensionClass(uint8_t label);
void RegisterAppExtensionClass(const TAppRecord& record, const TGifExtensionClass* cls);
const TGifExtensionClass* FindAppExtensionClass(const TAppRecord& record);

// Sub-block text: each size byte and its bytes make one line (cut at a zero byte).
void ReadTextSubBlocks(TStream& stream, TTextLines& lines);
void WriteTextSubBlocks(TStream& stream, const TTextLines& lines);
// Reads exactly count bytes or raises "Premature end of data" (EGifCutShort).
void ReadExact(TStream& stream, void* buffer, size_t count);
