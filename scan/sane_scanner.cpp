/*
 * Lists SANE scanners, reads a device's scan-mode and resolution choices, and scans one picture
 * into a 24-bit bitmap, loading libsane only at run time. Each public function opens its own
 * sane_init/sane_exit session through TSaneSession and, where it needs a device, resolves an empty
 * name to the first listed device and holds the handle in TDeviceHandle, declared after the
 * session so the device closes before sane_exit. ScanPicture sets the requested options by name,
 * then TScanRun starts each frame, reads its bytes under size limits and cancellation checks, and
 * places them into the bitmap until the last frame. DefaultScanChoice turns what ReadScanSettings
 * found into options ScanPicture accepts.
 */
#include "sane_scanner.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sane/sane.h>

#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "scan_texts.h"

namespace {
// Bounds on what a device may declare, checked before the picture is made.
constexpr int MaxSide = 65535;
// 2^28 = 268,435,456 pixels, exactly a 16384 x 16384 picture.
constexpr uint64_t MaxPixels = uint64_t(1) << 28;

// The library's calls, loaded on first use rather than with the program: it brings
// the USB, udev and XML libraries along, which a run that never scans does not need.
struct TSaneLibrary {
  // Each member has the exact type of the SANE function bound to it, so calls through it are
  // type-checked.
  decltype(&::sane_init) Init = nullptr;
  decltype(&::sane_exit) Exit = nullptr;
  decltype(&::sane_get_devices) GetDevices = nullptr;
  decltype(&::sane_open) Open = nullptr;
  decltype(&::sane_close) Close = nullptr;
  decltype(&::sane_get_option_descriptor) GetOptionDescriptor = nullptr;
  decltype(&::sane_control_option) ControlOption = nullptr;
  decltype(&::sane_get_parameters) GetParameters = nullptr;
  decltype(&::sane_start) Start = nullptr;
  decltype(&::sane_read) Read = nullptr;
  decltype(&::sane_cancel) Cancel = nullptr;
  bool Loaded = false;
};

// A backend's reader thread that ends itself (pthread_exit) while the scan is being
// cancelled can die inside the C library's first load of its unwinder, holding the
// loader's lock, and the next dlclose (in sane_exit) then waits for ever. Ending one
// thread of our own that way first has the unwinder loaded before any backend runs.
void LoadThreadUnwinder() {
  pthread_t thread;
  // A thread that cannot be created is ignored and loading goes on.
  if (pthread_create(&thread, nullptr, [](void*) -> void* { pthread_exit(nullptr); }, nullptr) == 0)
    pthread_join(thread, nullptr);
}

const TSaneLibrary& Sane() {
  // A function-local static: the library is loaded once, on first use, and concurrent first calls
  // wait for that one initialization.
  static const TSaneLibrary library = [] {
    LoadThreadUnwinder();
    TSaneLibrary calls;
    // The SANE 1 interface; the library stays loaded for the rest of the run.
    void* handle = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    // Without the library every call stays null and Loaded false; TSaneSession checks Loaded
    // before calling anything.
    if (!handle) return calls;
    bool found = true;
    // dlsym's result is cast to the member's own pointer type; one missing symbol leaves Loaded
    // false though the others are bound.
    auto bind = [&](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(handle, name));
      found = found && call;
    };
    bind(calls.Init, "sane_init");
    bind(calls.Exit, "sane_exit");
    bind(calls.GetDevices, "sane_get_devices");
    bind(calls.Open, "sane_open");
    bind(calls.Close, "sane_close");
    bind(calls.GetOptionDescriptor, "sane_get_option_descriptor");
    bind(calls.ControlOption, "sane_control_option");
    bind(calls.GetParameters, "sane_get_parameters");
    bind(calls.Start, "sane_start");
    bind(calls.Read, "sane_read");
    bind(calls.Cancel, "sane_cancel");
    calls.Loaded = found;
    return calls;
  }();
  return library;
}

// sane_init .. sane_exit around one call; not started when the library is missing.
struct TSaneSession {
  bool Started = false;
  TSaneSession() {
    SANE_Int version = 0;
    // Init runs only when every symbol was found; a failed init leaves Started false, so the
    // destructor does not call Exit.
    Started = Sane().Loaded && Sane().Init(&version, nullptr) == SANE_STATUS_GOOD;
  }
  ~TSaneSession() {
    if (Started) Sane().Exit();
  }
};

struct TDeviceCloser {
  void operator()(void* handle) const { Sane().Close(handle); }
};
using TDeviceHandle = std::unique_ptr<void, TDeviceCloser>;

bool SetOption(SANE_Handle handle, const std::string& name, const std::string& value) {
  // The search starts at 1, the first option after the count option at 0, and ends when the
  // descriptor lookup returns null.
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* option = Sane().GetOptionDescriptor(handle, i);
    if (!option) return false;
    if (!option->name || name != option->name) continue;
    // The first option with the name decides: if it cannot be set now, no later one of the same
    // name is tried.
    if (!SANE_OPTION_IS_SETTABLE(option->cap) || !SANE_OPTION_IS_ACTIVE(option->cap)) return false;
    SANE_Int info = 0;
    SANE_Status status = SANE_STATUS_INVAL;
    try {
      switch (option->type) {
        case SANE_TYPE_BOOL: {
          // Any other text, "no" or empty included, sets false.
          SANE_Bool on = (value == "yes" || value == "1" || value == "true") ? SANE_TRUE : SANE_FALSE;
          status = Sane().ControlOption(handle, i, SANE_ACTION_SET_VALUE, &on, &info);
          break;
        }
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED: {
          // Only single-word numbers are set; array options are refused.
          if (option->size != sizeof(SANE_Word)) return false;
          // std::stol and std::stod throw on text without a number or out of range, caught below.
          SANE_Word word = option->type == SANE_TYPE_INT ? SANE_Word(std::stol(value)) : SANE_FIX(std::stod(value));
          status = Sane().ControlOption(handle, i, SANE_ACTION_SET_VALUE, &word, &info);
          break;
        }
        case SANE_TYPE_STRING: {
          // The buffer has the option's declared size, at least one byte, and the copy leaves its
          // last byte 0: with size 8 at most 7 characters are kept.
          std::vector<char> text(size_t(std::max<SANE_Int>(option->size, 1)), 0);
          std::strncpy(text.data(), value.c_str(), text.size() - 1);
          status = Sane().ControlOption(handle, i, SANE_ACTION_SET_VALUE, text.data(), &info);
          break;
        }
        default:
          return false;
      }
    } catch (const std::exception&) {
      return false;  // a number that is none
    }
    // info is not examined: a value the backend adjusted still counts as set.
    return status == SANE_STATUS_GOOD;
  }
}

// The first device's name when none is given; the failure's text otherwise.
const char* ResolveDevice(std::string& name) {
  // A given name is used as is, without checking that it is listed.
  if (!name.empty()) return nullptr;
  const SANE_Device** devices = nullptr;
  if (Sane().GetDevices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices) return ScanText::OpenManagerFailed;
  // A list that answered but is empty is told apart from a manager that did not answer.
  if (!devices[0] || !devices[0]->name) return ScanText::NoScanner;
  name = devices[0]->name;
  return nullptr;
}

// The usual resolutions a range is offered as.
constexpr int ResolutionSteps[] = {50, 75, 100, 150, 200, 300, 400, 600, 1200};

// With minimum 100, maximum 600 and quant 0, the steps 50 and 75 clamp to 100 and 1200 to 600,
// leaving 100, 150, 200, 300, 400, 600 once duplicates go.
std::vector<int> ResolutionsInRange(double minimum, double maximum, double quant) {
  std::vector<int> offered;
  for (int step : ResolutionSteps) {
    double value = step;
    // Snaps to the quantization grid from the minimum: minimum 75, quant 50 turns 100 into 75 +
    // round(25/50)*50 = 125.
    if (quant > 0) value = minimum + std::round((value - minimum) / quant) * quant;
    value = std::clamp(value, minimum, maximum);
    // Results under 1, such as a step snapped down to a minimum of 0, are dropped.
    if (value >= 1) offered.push_back(int(std::lround(value)));
  }
  // If no step survived but the maximum is usable, the range's own ends are offered.
  if (offered.empty() && maximum >= 1) offered = {int(std::ceil(std::max(minimum, 1.0))), int(maximum)};
  std::sort(offered.begin(), offered.end());
  offered.erase(std::unique(offered.begin(), offered.end()), offered.end());
  return offered;
}

void ReadModes(SANE_Handle handle, SANE_Int index, const SANE_Option_Descriptor& option, TScanSettings& settings) {
  // The size bound keeps the value buffer small; other constraint kinds give no mode list.
  if (option.type != SANE_TYPE_STRING || option.constraint_type != SANE_CONSTRAINT_STRING_LIST ||
      !option.constraint.string_list || option.size <= 0 || option.size > 4096)
    return;
  for (const SANE_String_Const* mode = option.constraint.string_list; *mode; ++mode) settings.Modes.push_back(*mode);
  // One byte past the declared size keeps the text terminated even when the backend fills the
  // whole size.
  std::vector<char> value(size_t(option.size) + 1, 0);
  if (Sane().ControlOption(handle, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD)
    settings.Mode = value.data();
}

void ReadResolutions(SANE_Handle handle, SANE_Int index, const SANE_Option_Descriptor& option,
                     TScanSettings& settings) {
  if ((option.type != SANE_TYPE_INT && option.type != SANE_TYPE_FIXED) || option.size != sizeof(SANE_Word)) return;
  auto number = [&option](SANE_Word word) {
    return option.type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
  };
  SANE_Word current = 0;
  // If the current value cannot be read, settings.Resolution keeps its default.
  if (Sane().ControlOption(handle, index, SANE_ACTION_GET_VALUE, &current, nullptr) == SANE_STATUS_GOOD)
    settings.Resolution = number(current);
  switch (option.constraint_type) {
    case SANE_CONSTRAINT_RANGE:
      if (const SANE_Range* range = option.constraint.range)
        settings.Resolutions = ResolutionsInRange(number(range->min), number(range->max), number(range->quant));
      break;
    case SANE_CONSTRAINT_WORD_LIST:
      if (const SANE_Word* list = option.constraint.word_list) {
        // list[0] holds the number of entries that follow; at most 256 are read, and values
        // outside 1 to 100000 are skipped.
        for (SANE_Word i = 1; i <= std::min<SANE_Word>(list[0], 256); ++i) {
          const double value = number(list[i]);
          if (value >= 1 && value <= 100000) settings.Resolutions.push_back(int(std::lround(value)));
        }
        std::sort(settings.Resolutions.begin(), settings.Resolutions.end());
        settings.Resolutions.erase(std::unique(settings.Resolutions.begin(), settings.Resolutions.end()),
                                   settings.Resolutions.end());
      }
      break;
    default:
      // Any other constraint kind offers every usual step, since clamping to 1..100000 changes
      // none of them.
      settings.Resolutions = ResolutionsInRange(1, 100000, 0);
      break;
  }
}

// One sample of a row: 1-bit samples are 1 for black.
uint8_t Sample(const uint8_t* row, int depth, int index) {
  switch (depth) {
    // Bits are read most significant first: index 10 is bit 0x20 of byte 1; a set bit gives 0, a
    // clear one 255.
    case 1: return (row[index >> 3] & (0x80 >> (index & 7))) ? 0 : 255;
    case 16: {
      uint16_t value;
      // memcpy reads the two bytes without assuming alignment; only the high byte is kept, so
      // 0xABCD gives 0xAB.
      std::memcpy(&value, row + 2 * index, 2);
      return uint8_t(value >> 8);
    }
    // Depth 8 is the only other depth ReadFrame lets through.
    default: return row[index];
  }
}

class TScanRun {
public:
  TScanRun(SANE_Handle handle, const std::atomic<bool>& cancel, const std::function<void(int)>& progress)
      : handle_(handle), cancel_(cancel), progress_(progress) {}
  TScanResult Run();

private:
  // Reads one frame's bytes; false when cancelled or failed (result_ says which).
  bool ReadFrame(const SANE_Parameters& parameters, std::vector<uint8_t>& bytes);
  bool PlaceFrame(const SANE_Parameters& parameters, const std::vector<uint8_t>& bytes);

  SANE_Handle handle_;
  const std::atomic<bool>& cancel_;
  // cancel_ and progress_ are references, so the caller's objects must outlive Run.
  const std::function<void(int)>& progress_;
  // Collects the error, cancellation and picture across frames and is moved out once at the end.
  TScanResult result_;
};

TScanResult TScanRun::Run() {
  for (;;) {
    // Each pass starts one frame; a three-pass scan, one frame per colour, loops until last_frame.
    const SANE_Status started = Sane().Start(handle_);
    if (started == SANE_STATUS_CANCELLED) {
      result_.Cancelled = true;
      return std::move(result_);
    }
    SANE_Parameters parameters;
    if (started != SANE_STATUS_GOOD || Sane().GetParameters(handle_, &parameters) != SANE_STATUS_GOOD) {
      result_.Error = ScanText::SourceFailed;
      return std::move(result_);
    }
    std::vector<uint8_t> bytes;
    // A failure while reading or placing drops any partly built picture; the error or cancellation
    // is already in result_.
    if (!ReadFrame(parameters, bytes) || !PlaceFrame(parameters, bytes)) {
      Sane().Cancel(handle_);
      result_.Picture = TBitmap();
      return std::move(result_);
    }
    if (parameters.last_frame) break;
  }
  Sane().Cancel(handle_);  // ends the scan; the device is ready for the next one
  return std::move(result_);
}

bool TScanRun::ReadFrame(const SANE_Parameters& parameters, std::vector<uint8_t>& bytes) {
  const int channels = parameters.format == SANE_FRAME_RGB ? 3 : 1;
  // Refuses parameters the placement cannot handle: a width of 1 to 65535, at most 65535 lines,
  // depth 1, 8 or 16, and rows long enough for their samples, e.g. 1000 RGB pixels at depth 16
  // need (1000*3*16 + 7)/8 = 6000 bytes.
  if (parameters.pixels_per_line <= 0 || parameters.pixels_per_line > MaxSide || parameters.lines > MaxSide ||
      parameters.bytes_per_line < (int64_t(parameters.pixels_per_line) * channels * parameters.depth + 7) / 8 ||
      (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16) ||
      (parameters.lines > 0 && uint64_t(parameters.pixels_per_line) * uint64_t(parameters.lines) > MaxPixels)) {
    result_.Error = ScanText::SourceFailed;
    return false;
  }
  // Hand scanners do not know their height (lines < 0): rows come until the end.
  const uint64_t expected = parameters.lines > 0 ? uint64_t(parameters.bytes_per_line) * parameters.lines : 0;
  // The byte ceiling keeps rows under 65535 and under MaxPixels divided by the width: 10000 pixels
  // wide allows 26843 rows.
  const uint64_t limit = uint64_t(parameters.bytes_per_line) *
                         std::min<uint64_t>(MaxSide, MaxPixels / uint64_t(parameters.pixels_per_line));
  if (expected) bytes.reserve(expected);
  std::vector<uint8_t> buffer(size_t(1) << 16);
  int reported = -1;
  for (;;) {
    // Cancellation takes effect between reads, not during one.
    if (cancel_) {
      result_.Cancelled = true;
      return false;
    }
    SANE_Int length = 0;
    const SANE_Status status = Sane().Read(handle_, buffer.data(), SANE_Int(buffer.size()), &length);
    if (status == SANE_STATUS_EOF) break;
    if (status == SANE_STATUS_CANCELLED) {
      result_.Cancelled = true;
      return false;
    }
    // A chunk that would carry the frame past limit fails the scan instead of growing the buffer
    // without bound.
    if (status != SANE_STATUS_GOOD || length < 0 || bytes.size() + size_t(length) > limit) {
      result_.Error = ScanText::SourceFailed;
      return false;
    }
    bytes.insert(bytes.end(), buffer.data(), buffer.data() + length);
    if (progress_ && expected) {
      // Progress is per frame, so a three-pass scan counts to 100 three times; 3000 of 12000 bytes
      // gives 25, reported only when it changes.
      const int percent = int(std::min<uint64_t>(100, bytes.size() * 100 / expected));
      if (percent != reported) progress_(reported = percent);
    }
  }
  return true;
}

bool TScanRun::PlaceFrame(const SANE_Parameters& parameters, const std::vector<uint8_t>& bytes) {
  const int width = parameters.pixels_per_line;
  // Only whole rows are placed: 10,050 bytes at 1000 a row gives 10 lines and the rest is dropped.
  const int lines = int(bytes.size() / size_t(parameters.bytes_per_line));
  if (lines == 0) return true;  // nothing transferred
  // The first frame with data fixes the picture's size; later frames must match it.
  if (result_.Picture.Empty()) {
    result_.Picture = TBitmap(width, lines, 24);
  } else if (result_.Picture.Width() != width || result_.Picture.Height() != lines) {
    result_.Error = ScanText::SourceFailed;  // passes of a three-pass scan disagree
    return false;
  }
  TBitmap& picture = result_.Picture;
  const int depth = parameters.depth;
  for (int y = 0; y < lines; ++y) {
    const uint8_t* row = bytes.data() + size_t(y) * parameters.bytes_per_line;
    uint8_t* out = picture.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // Pixels are written three bytes each in red, green, blue order; a single-colour frame fills
      // only its own byte.
      switch (parameters.format) {
        case SANE_FRAME_RGB:
          for (int c = 0; c < 3; ++c) out[3 * x + c] = Sample(row, depth, 3 * x + c);
          break;
        case SANE_FRAME_RED: out[3 * x] = Sample(row, depth, x); break;
        case SANE_FRAME_GREEN: out[3 * x + 1] = Sample(row, depth, x); break;
        case SANE_FRAME_BLUE: out[3 * x + 2] = Sample(row, depth, x); break;
        // Grey frames, and any other format, copy one sample into all three bytes.
        default: out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = Sample(row, depth, x); break;
      }
    }
  }
  return true;
}
}  // namespace

std::string TScanDevice::Title() const {
  std::string title = Vendor;
  if (!Model.empty()) title += (title.empty() ? "" : " ") + Model;
  // Vendor "A", model "B", name "n" gives "A B (n)"; with vendor and model both empty only the
  // name is returned.
  return title.empty() ? Name : title + " (" + Name + ")";
}

TDeviceList ListScanDevices() {
  TDeviceList list;
  TSaneSession session;
  if (!session.Started) {
    list.Error = ScanText::LoadManagerFailed;
    return list;
  }
  const SANE_Device** devices = nullptr;
  if (Sane().GetDevices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices) {
    list.Error = ScanText::OpenManagerFailed;
    return list;
  }
  // The device array ends with a null entry; each entry's fields are copied into strings while the
  // session is open, null ones as empty text.
  for (const SANE_Device** d = devices; *d; ++d) {
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    list.Devices.push_back(TScanDevice{text((*d)->name), text((*d)->vendor), text((*d)->model), text((*d)->type)});
  }
  return list;
}

TScanResult ScanPicture(const std::string& deviceName, const TScanOptions& options,
                        const std::atomic<bool>& cancel, const std::function<void(int)>& progress) {
  TScanResult result;
  TSaneSession session;
  if (!session.Started) {
    result.Error = ScanText::LoadManagerFailed;
    return result;
  }
  std::string name = deviceName;
  if (const char* error = ResolveDevice(name)) {
    result.Error = error;
    return result;
  }
  SANE_Handle raw = nullptr;
  if (Sane().Open(name.c_str(), &raw) != SANE_STATUS_GOOD || !raw) {
    result.Error = ScanText::SourceFailed;
    return result;
  }
  TDeviceHandle handle(raw);
  // Options are set in the given order; the first one refused ends the call before any scan
  // starts.
  for (const auto& [option, value] : options)
    if (!SetOption(raw, option, value)) {
      result.Error = ScanText::SourceFailed;
      return result;
    }
  // A cancel requested while options were being set stops before sane_start.
  if (cancel) {
    result.Cancelled = true;
    return result;
  }
  // The device handle closes after Run returns, and the session exits after that.
  return TScanRun(raw, cancel, progress).Run();
}

TScanSettings ReadScanSettings(const std::string& deviceName) {
  TScanSettings settings;
  TSaneSession session;
  if (!session.Started) {
    settings.Error = ScanText::LoadManagerFailed;
    return settings;
  }
  std::string name = deviceName;
  if (const char* error = ResolveDevice(name)) {
    settings.Error = error;
    return settings;
  }
  SANE_Handle raw = nullptr;
  if (Sane().Open(name.c_str(), &raw) != SANE_STATUS_GOOD || !raw) {
    settings.Error = ScanText::SourceFailed;
    return settings;
  }
  TDeviceHandle handle(raw);
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* option = Sane().GetOptionDescriptor(raw, i);
    if (!option) break;
    // Read-only and inactive options are skipped, so a mode or resolution the device will not let
    // change leaves its list empty.
    if (!option->name || !SANE_OPTION_IS_SETTABLE(option->cap) || !SANE_OPTION_IS_ACTIVE(option->cap)) continue;
    if (std::strcmp(option->name, SANE_NAME_SCAN_MODE) == 0) ReadModes(raw, i, *option, settings);
    if (std::strcmp(option->name, SANE_NAME_SCAN_RESOLUTION) == 0) ReadResolutions(raw, i, *option, settings);
  }
  return settings;
}

TScanOptions DefaultScanChoice(const TScanSettings& settings) {
  TScanOptions choice;
  for (const std::string& mode : settings.Modes) {
    std::string lower = mode;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The first mode named "color" in any letter case is chosen and passed on in the device's own
    // spelling; without one no mode is set.
    if (lower == "color") {
      choice.emplace_back(SANE_NAME_SCAN_MODE, mode);
      break;
    }
  }
  if (!settings.Resolutions.empty()) {
    // The resolution closest to 100 wins; in a sorted list a tie keeps the lower, so with 75 and
    // 125, both 25 away, 75 is chosen.
    const int nearest = *std::min_element(settings.Resolutions.begin(), settings.Resolutions.end(),
                                          [](int a, int b) { return std::abs(a - 100) < std::abs(b - 100); });
    choice.emplace_back(SANE_NAME_SCAN_RESOLUTION, std::to_string(nearest));
  }
  return choice;
}
