// An animated GIF picture in memory: the logical screen with its global colour map
// and the frames, each with its own extension blocks.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bitmap.h"
#include "gif_frame.h"
#include "gif_header.h"
#include "gif_stream.h"
#include "gif_types.h"

class TGifPainter;

class TGifDocument : public TGraphic {
public:
  explicit TGifDocument(const TEngineSettings& settings = {});
  ~TGifDocument() override;
  TGifDocument(const TGifDocument&) = delete;
  TGifDocument& operator=(const TGifDocument&) = delete;

  // Picture
  int Width() const override { return header_.ScreenWidth(); }
  int Height() const override { return header_.ScreenHeight(); }
  bool Empty() const override { return frames_.ItemCount() == 0; }
  const char* ClassName() const override { return "TGifDocument"; }
  void SetWidth(int width);
  void SetHeight(int height);

  void ClearDocument();
  // The list takes the frame over; returns its index.
  int AppendFrame(std::unique_ptr<TGifFrame> frame);
  // A new frame filled from a picture (freed again when that fails); returns its index.
  int AppendFrame(const TBitmap& picture);
  // Makes a new frame of this document (not yet in the list).
  std::unique_ptr<TGifFrame> NewFrame() { return std::make_unique<TGifFrame>(this); }

  TGifFrameList& FrameItems() { return frames_; }
  const TGifFrameList& FrameItems() const { return frames_; }
  TGifHeader& ScreenHeader() { return header_; }
  const TGifHeader& ScreenHeader() const { return header_; }
  TGifGlobalColorMap& ScreenColorMap() { return header_.GlobalColorMap(); }

  GIFVersion RequiredVersion() const;
  int ColorResolutionBits() const;
  int MaxBitsPerPixel() const;
  TColor ScreenBackgroundColor() { return header_.ScreenBackgroundColor(); }
  void SetScreenBackgroundColor(TColor color) { header_.SetScreenBackgroundColor(color); }

  // What the document was made with (a copy takes its source's).
  const TEngineSettings& Settings() const { return settings_; }

  TPaintOptions PaintOptions() const { return paintOptions_; }
  void SetPaintOptions(TPaintOptions options);
  int ConversionBits() const { return conversionBits_; }
  void SetConversionBits(int bits);
  // Whether frames are dithered for display (palette displays only, by default).
  bool DithersForDisplay() const;

  ReductionMethod ConversionReduction;
  DitherMode ConversionDither;
  CompressionMethod ImageCompression;
  TThreadPriority PainterPriority;
  int PlaybackSpeed;
  TColor BackdropColor = clNone;

  TWarningEvent OnWarningMessage;
  void ReportWarning(TPersistent* sender, WarningSeverity severity, const std::string& message);

  // The picture palette (cached) and its replacement.
  TPaletteHandle Palette();
  void SetPalette(TPaletteHandle palette);
  TPaletteHandle CachedPalette() const { return palette_; }
  // The first frame on the logical screen (cached); none for an empty document.
  TBitmap* ScreenBitmap();
  void DiscardScreenBitmap();
  void ReleaseRenderCaches();

  // Reading and writing (the whole GIF stream).
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  // Writes the whole file beside the target, then replaces it.
  void SaveToFile(const std::string& fileName);

  // Copy of another document; nullptr empties this one.
  void Assign(const TGifDocument* source);
  // The document becomes one frame made from the picture.
  void AssignBitmap(const TBitmap& picture);

  // --- Painters (gif_painter.h / gif_painter.cpp own this section) ---
  // (class-key names below declare the canvas, synchronizer and clock types of
  // canvas.h, synchronizer.h and gif_painter.h without including them here)
  using TPainterEvent = std::function<void(TGifPainter& painter)>;
  // Copied into every painter this document makes.
  TPainterEvent OnPlayStart, OnFramePaint, OnFramePainted, OnPassStart, OnPlayEnd;

  // Draws the document onto the canvas rectangle: one frame at once, an animation
  // through the document's own draw painter.
  void Draw(class TCanvas& canvas, const TRect& rect);
  // A painter for the canvas rectangle. An asynchronous one is returned for the
  // caller to start, and *reference (when given) refers to it until it ends. A
  // synchronous one plays everything before this returns (an error that ended it is
  // thrown here) and the result is nullptr.
  TGifPainter* CreatePainter(TGifPainter** reference, TCanvas& canvas, TPaintOptions options,
                             const TRect& rect);
  // Stops every painter: each one ends before this returns (its OnPlayEnd runs here),
  // but one whose own event handler called this, which ends as that handler returns.
  // Nothing else runs meanwhile: no events are processed.
  void StopAllPainters();
  // Ends the draw painter the same way and frees the screen bitmap.
  void StopDrawPainter();
  TGifPainter* DrawPainter();
  int PainterCount();
  // What runs the steps of asynchronous painters (none by default: such a painter
  // then paints its first frame and holds it until it is stopped or advanced by
  // hand); it must outlive every painter of this document.
  void SetSynchronizer(class TSynchronizer* synchronizer);
  TSynchronizer* Synchronizer() const { return synchronizer_; }
  // The clock new painters time with (the steady clock by default).
  void SetPainterClock(class TPainterClock* clock) { painterClock_ = clock; }
  // --- end of painters ---

  // Pixel budget accounting (see TEngineSettings::MaxDocumentPixels).
  void ReservePixels(uint64_t count);
  uint64_t PixelsHeld() const { return pixelsHeld_; }
  // Raises the budget's error (or `message`) when `count` more bytes of pixels, beside
  // those the frames hold, would pass it: for pictures and copies made of the frames.
  void CheckPixelBudget(uint64_t count, const char* message = nullptr) const;
  void ReleasePixels(uint64_t count) { pixelsHeld_ -= std::min(pixelsHeld_, count); }
  // While a file is read: the memory set aside for its next frame, when it is `bytes`.
  TPixelMemory TakePlannedPixels(size_t bytes) { return loadPlan_.Take(bytes); }

  void NotifyChange() { Changed(); }
  void ReportProgress(TPersistent* sender, TProgressStage stage, int percent, bool redrawNow,
                      const std::string& message) {
    CheckStop();
    Progress(sender, stage, percent, redrawNow, message);
  }

  // Stopping long work from another thread: reading, writing, reducing and optimizing
  // this document look at the flag at least once per frame (at every progress report
  // and every frame written, sizes measured included) and end with EAbort once it is
  // raised. Work that stops part-way leaves this document half done: it is meant for
  // a copy, or a new document, that is dropped then. Copies made with Assign do not
  // take the flag over.
  using TStopFlag = std::shared_ptr<const std::atomic<bool>>;
  void SetStopFlag(TStopFlag flag) { stopFlag_ = std::move(flag); }
  const TStopFlag& StopFlag() const { return stopFlag_; }
  void CheckStop() const;

private:
  TGifHeader header_;
  TGifFrameList frames_;
  TEngineSettings settings_;
  TPaintOptions paintOptions_;
  int conversionBits_;
  TPaletteHandle palette_;
  std::unique_ptr<TBitmap> screenBitmap_;
  bool paletteRequest_ = false;
  uint64_t pixelsHeld_ = 0;
  TPixelPlan loadPlan_;
  TStopFlag stopFlag_;
  // --- painter state (gif_painter.cpp) ---
  friend class TGifPainter;
  std::mutex paintersLock_;
  std::vector<TGifPainter*> painters_;
  TGifPainter* drawPainter_ = nullptr;
  TCanvas* drawCanvas_ = nullptr;
  TRect drawRect_;
  std::shared_ptr<TCanvas> screenCanvas_;
  bool drawing_ = false;
  TSynchronizer* synchronizer_ = nullptr;
  TPainterClock* painterClock_ = nullptr;
  // Destroyed first of all members: painters still listed then lose their document.
  struct TPainterListGuard {
    TGifDocument* document;
    ~TPainterListGuard();
  } painterListGuard_{this};
  // --- end of painter state ---
};

// The 216-colour web-safe palette: entry r*36 + g*6 + b is (r*51, g*51, b*51).
TPaletteHandle WebSafePaletteHandle();
