// Scanners and cameras through SANE: the list of devices and one scan into an engine
// bitmap. No Qt; every call here may run on a worker thread (one at a time).
//
// Failures come back as one of the kit's messages (scan_texts.h):
// - the library cannot start (sane_init): LoadManagerFailed;
// - the device list cannot be had (sane_get_devices): OpenManagerFailed;
// - no device at all: NoScanner;
// - the device cannot be opened, set up or started: SourceFailed.
// A scan the user cancelled gives neither picture nor message.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bitmap.h"

struct TScanDevice {
  std::string Name;  // what the library opens it by, "test:0"
  std::string Vendor, Model, Type;
  // "Vendor Model (Name)" for a list.
  std::string Title() const;
};

struct TDeviceList {
  std::vector<TScanDevice> Devices;
  const char* Error = nullptr;
};

// Option values set on the device before scanning, by option name ("resolution",
// "mode"); numbers as text. Empty: the device's current options.
using TScanOptions = std::vector<std::pair<std::string, std::string>>;

struct TScanResult {
  TBitmap Picture;  // 24 bits; empty when nothing was scanned
  const char* Error = nullptr;
  bool Cancelled = false;
};

// What a device offers of the two settings the dialog shows: its scan modes and
// resolutions, and what it is set to now.
struct TScanSettings {
  std::vector<std::string> Modes;  // empty: the device has no mode to choose
  std::string Mode;
  std::vector<int> Resolutions;    // dpi, ascending; empty: no resolution to choose
  double Resolution = 0;           // dpi; a device's default may be none that is offered
  const char* Error = nullptr;
};

// The modes and resolutions of the named device (the first device when the name is
// empty). A range of resolutions is offered as the usual steps within it.
TScanSettings ReadScanSettings(const std::string& deviceName);

// The options the dialog starts with for a device: colour when it scans in colour,
// and the offered resolution nearest to 100 dpi (a frame-sized picture from a page).
TScanOptions DefaultScanChoice(const TScanSettings& settings);

// The devices attached to this machine (network scanners too, if the configuration
// lists their backends).
TDeviceList ListScanDevices();

// Scans one picture from the named device (the first device when the name is empty).
// `cancel` is polled between reads; `progress` (optional) gets the percentage read.
TScanResult ScanPicture(const std::string& deviceName, const TScanOptions& options,
                        const std::atomic<bool>& cancel, const std::function<void(int)>& progress = {});
