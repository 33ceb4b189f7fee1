// Shared engine types: colours, enumerations, the picture base class, progress and
// warning events, and the engine-wide settings new documents start from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// 0x00BBGGRR: red in the low byte.
using TColor = uint32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
// The system window colour, used as a backdrop when nothing else is known.
inline constexpr TColor clWindow = 0xFFFFFF;

struct TRGB {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const TRGB&, const TRGB&) = default;
};

inline constexpr TColor RGBToColor(uint8_t r, uint8_t g, uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
inline constexpr TColor RGBToColor(TRGB c) { return RGBToColor(c.r, c.g, c.b); }
inline constexpr TRGB ColorToRGB(TColor c) {
  return TRGB{uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF)};
}

struct TRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

enum GIFVersion { VersionUnknown = 0, Version87a = 1, Version89a = 2 };
enum WarningSeverity { SeverityInfo = 0, SeverityWarning = 1, SeverityError = 2 };
enum DisposalMethod {
  DisposalUnspecified = 0,
  DisposalKeep = 1,
  DisposalBackground = 2,
  DisposalPrevious = 3
};
enum ReductionMethod {
  ReductionNone = 0,
  ReductionWindowsSystem = 1,
  ReductionWindowsHalftone = 2,
  ReductionWindowsGray = 3,
  ReductionMonochrome = 4,
  ReductionGrayScale = 5,
  ReductionNetscape = 6,
  ReductionOptimized = 7,
  ReductionOptimizedWindows = 8,
  ReductionPalette = 9,
  // Beyond the designed methods: numbered after them so stored settings keep their meaning.
  ReductionBestQuality = 10
};
enum DitherMode {
  DitherNearest = 0,
  DitherFloydSteinberg = 1,
  DitherStucki = 2,
  DitherSierra = 3,
  DitherJaJuNi = 4,
  DitherSteveArche = 5,
  DitherBurkes = 6
};
enum CompressionMethod { CompressLZW = 0, CompressRLE = 1 };

using TPaintOptions = uint16_t;
enum PaintOption : TPaintOptions {
  PaintAsync = 0x0001,
  PaintTransparent = 0x0002,
  PaintAnimate = 0x0004,
  PaintLoop = 0x0008,
  PaintLoopForever = 0x0010,
  PaintValidateCanvas = 0x0020,
  PaintDirect = 0x0040,
  PaintClearOnLoop = 0x0080,
  PaintTile = 0x0100,
  PaintDither = 0x0200,
  PaintAutoDither = 0x0400
};

enum class TThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

// Root of every engine object that can be a sender of events.
class TPersistent {
public:
  virtual ~TPersistent() = default;
};

enum TProgressStage { ProgressStarted, ProgressRunning, ProgressEnded };

using TProgressEvent = std::function<void(TPersistent* sender, TProgressStage stage, int percent,
                                          bool redrawNow, const TRect& rect,
                                          const std::string& message)>;
using TNotifyEvent = std::function<void(TPersistent* sender)>;
using TWarningEvent =
    std::function<void(TPersistent* sender, WarningSeverity severity, const std::string& message)>;

// The picture base class: anything with a size that can be drawn, copied and
// loaded or saved through streams (bitmaps, GIF documents, other formats).
class TGraphic : public TPersistent {
public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const = 0;
  virtual const char* ClassName() const = 0;

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;
  bool PaletteModified = false;

protected:
  void Changed() {
    if (OnChange) OnChange(this);
  }
  void Progress(TPersistent* sender, TProgressStage stage, int percent, bool redrawNow,
                const std::string& message) {
    if (OnProgress) OnProgress(sender, stage, percent, redrawNow, TRect{}, message);
  }
};

// The settings a document is made with (TGifDocument's constructor takes them; the
// defaults here are the program's own). A copy of a document keeps its settings.
struct TEngineSettings {
  TPaintOptions DefaultPaintOptions = 0x060F;
  ReductionMethod DefaultReduction = ReductionOptimized;
  int DefaultReductionBits = 8;
  DitherMode DefaultDither = DitherNearest;
  CompressionMethod DefaultCompression = CompressLZW;
  TThreadPriority DefaultPainterPriority = TThreadPriority::Normal;
  int DefaultPlaybackSpeed = 100;
  // A true-colour display is assumed; a palette display turns on automatic dithering.
  bool PaletteDisplay = false;
  bool RenderOnLoad = false;
  bool OptimizeOnStore = false;
  TColor ReservedTransparentColor = RGBToColor(1, 1, 1);
  // Upper bound of frame pixels (one byte each) a single document may hold. A file
  // that declares more is refused with a clear error rather than exhausting memory:
  // a few bytes of GIF can declare hundreds of 65535 x 65535 frames.
  uint64_t MaxDocumentPixels = uint64_t(1) << 31;
};

// 0 for n = 0, else the smallest b >= 1 with 2^b >= n.
int BitsForColors(int n);
// (w * bits + alignment - 1) rounded down to a multiple of alignment, divided by 8.
int RowBytes(int width, int bits, int alignment);
