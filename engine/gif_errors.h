// Every error and warning text of the engine, in one place. Tests compare against
// these constants; the texts are the program's own words and stay as they are.
#pragma once

#include <stdexcept>
#include <string>

namespace GifText {
// Document model
inline constexpr const char* ObjectNotSupported = "Object type not supported for operation";
inline constexpr const char* WidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* HeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* ExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* InvalidBitsPerPixel = "Invalid Bits Per Pixel value";
inline constexpr const char* NoColorTable = "No global or local color table defined";
inline constexpr const char* InvalidPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* ImageIsEmpty = "Image is empty";
// Only reported as a warning, by the graphic control block, when a transparent index lies beyond a
// non-empty colour table; index 0 is then stored.
inline constexpr const char* InvalidColorIndex = "Invalid color index";
inline constexpr const char* ColorTableEmpty = "Color table is empty";
inline constexpr const char* ColorTableOverflow = "Color table overflow";
inline constexpr const char* UnsupportedClipboardFormat = "Unsupported clipboard format";
inline constexpr const char* ClipboardStoreFailed = "Failed to store GIF on clipboard";

// Reading
inline constexpr const char* InvalidSignature = "Invalid GIF signature";
// Used twice: as the fixed message of EGifCutShort, and as a mere warning when a graphic control
// body is short, after which loading goes on.
inline constexpr const char* PrematureEnd = "Premature end of data";
// Warned when an unregistered label is kept as an unknown block (only if the caller asks), and
// raised when a registered class has no factory.
inline constexpr const char* UnknownExtensionType = "Unknown extension type";
// Raised when an extension's own load finds no 0x21, but only warned when the list loader meets a
// byte other than 0x21, 0x2C or 0x3B, where the list just stops.
inline constexpr const char* InvalidExtensionIntroducer = "Invalid extension introducer";
// The list loader picks the class from this same label byte, so reaching this means a class's
// label and its registration disagree.
inline constexpr const char* ExtensionLabelMismatch =
    "Internal error: Extension Instance does not match Extension Label";
// Raised for an application block whose size byte is under 10, and when the generic application
// class is left to read the block's data.
inline constexpr const char* UnsupportedAppBlockSize = "Unsupported Application Extension block size";
// Among its uses: a looping sub-block too short for the loop count or buffer size its id
// announces.
inline constexpr const char* InvalidGifData = "Invalid GIF data";
inline constexpr const char* CircularDecoderEntry = "Circular decoder table entry";
inline constexpr const char* UnknownBlockType = "Unknown GIF block type";
inline constexpr const char* BitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* InvalidTrailer = "Invalid Image trailer";
// Our own guard against hostile files (see TEngineSettings::MaxDocumentPixels).
inline constexpr const char* PixelBudgetExceeded = "Image too large: the frames exceed the pixel budget";
inline constexpr const char* ScreenBudgetExceeded = "Image too large: the logical screen exceeds the pixel budget";
inline constexpr const char* InvalidCodeSize = "Invalid GIF data: LZW code size above 12 bits";

// Writing
inline constexpr const char* UnsupportedVersion = "Unsupported GIF version";
// Raised by the frame encoder when a row holds an index at or above the colour limit; a limit of
// 256 or more skips the check.
inline constexpr const char* ColorNotInTable = "Color not in color table";
inline constexpr const char* InvalidStreamOperation = "Invalid stream operation";

// Optimizing
inline constexpr const char* InvalidReductionMethod = "Invalid reduction method";

// Fitting to a size
inline constexpr const char* ClipTooLarge = "Animation too large to search for a size: its frames exceed the memory budget";
inline constexpr const char* TargetTooSmall = "Even the smallest candidate is larger than the target size";
inline constexpr const char* SearchCancelled = "Optimize to size was cancelled";

// Progress messages
inline constexpr const char* Loading = "Loading...";
inline constexpr const char* Saving = "Saving...";
inline constexpr const char* Converting = "Converting...";
inline constexpr const char* Rendering = "Rendering...";
inline constexpr const char* Copying = "Copying...";
inline constexpr const char* Optimizing = "Optimizing...";

// Bitmaps and DIBs
inline constexpr const char* UnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* InvalidImageDimensions = "Invalid image dimensions";
inline constexpr const char* ImageHasNoDIB = "Image has no DIB";
inline constexpr const char* DIBAllocFailed = "Failed to allocate memory for GIF DIB";
inline constexpr const char* ScanLineOutOfRange = "Scan line index out of range";
inline constexpr const char* BitmapNotValid = "Bitmap image is not valid";

// Frame ranges and whole-animation transforms
inline constexpr const char* InvalidFrameRange = "Frame range outside the animation";
inline constexpr const char* LastFrameKept = "An animation keeps at least one frame";
// 655.35 seconds is 65535 hundredths, the largest value the 16-bit delay of a graphic control
// block holds.
inline constexpr const char* InvalidDelay = "Delay outside 0 to 655.35 seconds";
inline constexpr const char* InvalidSpeed = "Speed must be above 0 %";
inline constexpr const char* InvalidDuration = "Duration must be above 0 seconds";
inline constexpr const char* InvalidFrameStep = "Every Nth frame needs N of 2 or more";
inline constexpr const char* InvalidTransformSize = "Size outside 1 to 65535 pixels";
inline constexpr const char* EmptyCrop = "Crop rectangle holds no pixel of the screen";
inline constexpr const char* InvalidRotation = "Rotation must be 90, 180 or 270 degrees";
}  // namespace GifText

// The engine's one error class.
class EGifError : public std::runtime_error {
public:
  // Derives from std::runtime_error, so a handler for the standard type also catches engine
  // errors; what() returns the text passed in.
  explicit EGifError(const std::string& message) : std::runtime_error(message) {}
};
// "Premature end of data": the file ends inside a block. The frames before the cut
// are whole, so the reader keeps them.
class EGifCutShort : public EGifError {
public:
  // Derives from EGifError, so a handler for it must come before one for EGifError, which would
  // otherwise catch it first.
  EGifCutShort() : EGifError(GifText::PrematureEnd) {}
};

// Small stand-ins for the errors the picture toolkit raises on its own.
class EListError : public std::out_of_range {
public:
  // Puts the index into its message: index 5 gives "List index out of bounds (5)". It derives from
  // std::out_of_range, not from EGifError.
  explicit EListError(int index)
      : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};
class ECannotAssign : public std::runtime_error {
public:
  // Both names are inserted as given, each after "a", whatever word follows.
  ECannotAssign(const std::string& from, const std::string& to)
      : std::runtime_error("Cannot assign a " + from + " to a " + to) {}
};
class EOutOfResources : public std::runtime_error {
public:
  // The message is optional; without it the default text is used.
  explicit EOutOfResources(const std::string& message = "Out of system resources")
      : std::runtime_error(message) {}
};
class EStreamError : public std::runtime_error {
public:
  explicit EStreamError(const std::string& message) : std::runtime_error(message) {}
};
// A silent abort: callers that catch it stop quietly.
class EAbort : public std::runtime_error {
public:
  // Not derived from EGifError, so handlers for engine errors let it pass through to outer
  // callers.
  EAbort() : std::runtime_error("Operation aborted") {}
};

// Marked [[noreturn]]: callers use it as a guard and go straight on to code that assumes the check
// passed, and a function may end in it without returning a value.
[[noreturn]] void RaiseEngineError(const std::string& message);
