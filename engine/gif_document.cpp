/*
 * Holds an animated GIF in memory as the header's logical screen plus the frame list, with
 * defaults taken from the engine settings. Size changes are refused when a frame would no longer
 * fit, and a pixel budget counts the pixels the frames hold. A palette and a screen bitmap are
 * cached, and most edits drop the bitmap and then call Changed. Assign rebuilds the document frame
 * by frame, reporting progress through handlers it borrows from the source only for the copy.
 */
#include "gif_document.h"

#include <algorithm>

#include "gif_errors.h"
#include "palettes.h"

// Each call builds a new shared palette, so callers never share one instance.
TPaletteHandle WebSafePaletteHandle() { return std::make_shared<const TPalette>(MakeWebSafePalette()); }

TGifDocument::TGifDocument(const TEngineSettings& settings)
    : header_(this), frames_(this), settings_(settings) {
  const TEngineSettings& s = settings_;
  paintOptions_ = s.DefaultPaintOptions;
  ConversionReduction = s.DefaultReduction;
  // Stored directly, so the 3 to 8 range check of SetConversionBits does not apply to the settings
  // default.
  conversionBits_ = s.DefaultReductionBits;
  ConversionDither = s.DefaultDither;
  ImageCompression = s.DefaultCompression;
  PainterPriority = s.DefaultPainterPriority;
  PlaybackSpeed = s.DefaultPlaybackSpeed;
}

TGifDocument::~TGifDocument() {
  // Painters are stopped while the handlers are still set, and the handlers are cleared before
  // ClearDocument, so its palette reset notifies no one.
  StopAllPainters();
  OnWarningMessage = nullptr;
  OnChange = nullptr;
  OnProgress = nullptr;
  ClearDocument();
}

void TGifDocument::ReportWarning(TPersistent* sender, WarningSeverity severity,
                                 const std::string& message) {
  if (OnWarningMessage) OnWarningMessage(sender, severity, message);
}

void TGifDocument::ReservePixels(uint64_t count) {
  // Example: with a limit of 1000 and 900 held, a request for 200 raises and leaves the count at
  // 900.
  if (pixelsHeld_ + count > settings_.MaxDocumentPixels)
    RaiseEngineError(GifText::PixelBudgetExceeded);
  pixelsHeld_ += count;
}

void TGifDocument::CheckPixelBudget(uint64_t count, const char* message) const {
  // The min keeps the subtraction from wrapping when more than the limit is held; with 1200 held
  // and a limit of 1000 the room is 0, so any positive count raises.
  if (count > settings_.MaxDocumentPixels - std::min(pixelsHeld_, settings_.MaxDocumentPixels))
    RaiseEngineError(message ? message : GifText::PixelBudgetExceeded);
}

void TGifDocument::SetWidth(int width) {
  // The frame check runs before the equality test, so even the current width raises if a frame
  // reaches past it.
  for (const auto& frame : frames_)
    if (frame->FrameLeft() + frame->FrameWidth() > width) RaiseEngineError(GifText::WidthTooSmall);
  if (width == Width()) return;
  header_.SetScreenSize(width, Height());
  DiscardScreenBitmap();
  Changed();
}

void TGifDocument::SetHeight(int height) {
  for (const auto& frame : frames_)
    if (frame->FrameTop() + frame->FrameHeight() > height) RaiseEngineError(GifText::HeightTooSmall);
  if (height == Height()) return;
  header_.SetScreenSize(Width(), height);
  DiscardScreenBitmap();
  Changed();
}

void TGifDocument::ClearDocument() {
  StopAllPainters();
  DiscardScreenBitmap();
  frames_.ClearItems();
  ScreenColorMap().ClearColors();
  header_.SetScreenSize(0, 0);
  header_.PrepareScreenFlags();
  SetPalette(nullptr);
}

int TGifDocument::AppendFrame(std::unique_ptr<TGifFrame> frame) {
  if (!frame) RaiseEngineError(GifText::ObjectNotSupported);
  int index = frames_.AppendItem(std::move(frame));
  DiscardScreenBitmap();
  Changed();
  return index;
}

GIFVersion TGifDocument::RequiredVersion() const {
  GIFVersion version = VersionUnknown;
  for (const auto& frame : frames_) {
    GIFVersion v = frame->RequiredVersion();
    if (v > version) version = v;
    // Scanning stops once Version89a is reached.
    if (version == Version89a) break;
  }
  return version;
}

int TGifDocument::ColorResolutionBits() const {
  int bits = header_.GlobalColorResolution();
  // Resolution is stored as bits minus one: a map needing 8 bits gives 7.
  for (const auto& frame : frames_) bits = std::max(bits, frame->OwnColorMap().RequiredBits() - 1);
  return bits;
}

int TGifDocument::MaxBitsPerPixel() const {
  int bits = header_.GlobalBitsPerPixel();
  for (const auto& frame : frames_) bits = std::max(bits, frame->OwnColorMap().RequiredBits());
  return bits;
}

void TGifDocument::SetPaintOptions(TPaintOptions options) {
  if (options == paintOptions_) return;
  StopDrawPainter();
  paintOptions_ = options;
  ReleaseRenderCaches();
  Changed();
}

void TGifDocument::SetConversionBits(int bits) {
  if (bits < 3 || bits > 8) RaiseEngineError(GifText::InvalidBitsPerPixel);
  conversionBits_ = bits;
}

bool TGifDocument::DithersForDisplay() const {
  if (!(paintOptions_ & PaintDither)) return false;
  // Auto dithering applies only when the settings report a palette display.
  if (paintOptions_ & PaintAutoDither) return settings_.PaletteDisplay;
  return true;
}

TPaletteHandle TGifDocument::Palette() {
  // A nested call made while a palette is being resolved raises instead of recursing. The guard
  // clears the flag on every exit, exceptions included.
  if (paletteRequest_) RaiseEngineError(GifText::NoColorTable);
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(paletteRequest_);
  // The screen bitmap's palette wins, returned as a fresh copy that is not cached.
  if (screenBitmap_ && !screenBitmap_->Palette().empty())
    return std::make_shared<const TPalette>(screenBitmap_->Palette());
  if (palette_) return palette_;
  TPaletteHandle palette;
  if (DithersForDisplay()) {
    palette = WebSafePaletteHandle();
  } else if (ScreenColorMap().ColorCount() > 0) {
    palette = ScreenColorMap().MakePaletteHandle();
  } else {
    // Not cached: it belongs to the first frame.
    return frames_.ItemCount() > 0 ? frames_.FrameAt(0)->FramePalette() : nullptr;
  }
  palette_ = palette;
  return palette;
}

void TGifDocument::SetPalette(TPaletteHandle palette) {
  if (palette == palette_) return;
  palette_ = std::move(palette);
  // The bitmap is dropped, and the change reported, only when the palette is cleared or differs
  // from the bitmap's own.
  if (screenBitmap_ && (!palette_ || screenBitmap_->Palette() != *palette_)) {
    screenBitmap_.reset();
    PaletteModified = true;
    Changed();
  }
}

void TGifDocument::DiscardScreenBitmap() {
  StopDrawPainter();
  screenBitmap_.reset();
}

void TGifDocument::ReleaseRenderCaches() {
  DiscardScreenBitmap();
  SetPalette(nullptr);
  for (const auto& frame : frames_) {
    frame->DiscardFrameBitmap();
    frame->SetFramePalette(nullptr);
  }
  // A lone frame with no global map has its local map moved into the global one.
  if (ScreenColorMap().ColorCount() == 0 && frames_.ItemCount() == 1) {
    TGifFrame* only = frames_.FrameAt(0);
    ScreenColorMap().Assign(only->OwnColorMap());
    only->OwnColorMap().ClearColors();
  }
}

void TGifDocument::Assign(const TGifDocument* source) {
  StopAllPainters();
  // Painters are stopped even when copying onto itself.
  if (source == this) return;
  if (!source) {
    ClearDocument();
    return;
  }
  ClearDocument();
  // The source's handlers are borrowed so the copy's progress reaches its listeners. Both exit
  // paths clear them again.
  OnProgress = source->OnProgress;
  OnWarningMessage = source->OnWarningMessage;
  try {
    Progress(this, ProgressStarted, 0, false, GifText::Copying);
    header_.Assign(source->header_);
    // Settings are replaced after ClearDocument, which therefore ran under the old ones.
    settings_ = source->settings_;
    PainterPriority = source->PainterPriority;
    BackdropColor = source->BackdropColor;
    paintOptions_ = source->paintOptions_;
    ConversionReduction = source->ConversionReduction;
    ConversionDither = source->ConversionDither;
    // The copy is what gets saved: it writes with the compression chosen for the original.
    ImageCompression = source->ImageCompression;
    int count = source->frames_.ItemCount();
    for (int i = 0; i < count; ++i) {
      auto frame = NewFrame();
      frame->Assign(*source->frames_.FrameAt(i));
      AppendFrame(std::move(frame));
      // With 3 frames the reports are 33, 66 and 100 percent.
      Progress(this, ProgressRunning, (i + 1) * 100 / count, false, GifText::Copying);
    }
    Progress(this, ProgressEnded, 100, true, GifText::Copying);
  } catch (...) {
    // After a failure the ended stage is reported at 0 percent and the error goes on. The frames
    // copied so far stay in the document.
    Progress(this, ProgressEnded, 0, true, GifText::Copying);
    OnProgress = nullptr;
    OnWarningMessage = nullptr;
    throw;
  }
  OnProgress = nullptr;
  OnWarningMessage = nullptr;
}

void TGifDocument::LoadFromFile(const std::string& fileName) {
  TFileReader file(fileName);
  LoadFromStream(file);
}

void TGifDocument::SaveToFile(const std::string& fileName) {
  // The whole stream is built in memory first, so an error while encoding leaves the target file
  // as it was.
  TMemoryStream bytes;
  SaveToStream(bytes);
  WriteFileReplacing(fileName, bytes.Bytes());
}

void TGifDocument::CheckStop() const {
  // Throws EAbort once a flag has been set and raised.
  if (stopFlag_ && stopFlag_->load(std::memory_order_relaxed)) throw EAbort();
}
