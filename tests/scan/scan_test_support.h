// SANE set-up for the tests and the reference scans of SANE's own command-line tool.
#pragma once

#include <filesystem>
#include <string>

#include "bitmap.h"
#include "picture_test_support.h"
#include "sane_scanner.h"

// Writes dll.conf (one backend a line) into folder and points SANE_CONFIG_DIR at it
// alone.
void UseSaneBackends(const std::filesystem::path& folder, const std::string& backends);

// The test device's colour pattern at 50 dpi (its default resolution scans one pixel).
TScanOptions ColorPattern();

// The same scan through `scanimage` (PNM), read as 24 bits.
TBitmap ScanimagePicture(const std::string& device, const TScanOptions& options);
