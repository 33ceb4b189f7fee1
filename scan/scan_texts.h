// The scanning dialog's own words: captions and the messages of the acquisition
// kit, which keep the names of the system they were written for.
#pragma once

namespace ScanText {
inline constexpr const char* Caption = "Scanning frame";
inline constexpr const char* SelectScaner = "Select scaner";
inline constexpr const char* Scan = "Scan";
inline constexpr const char* Ok = "OK";
inline constexpr const char* Cancel = "Cancel";

inline constexpr const char* ErrorTitle = "TWAIN Error";
inline constexpr const char* LoadManagerFailed = "Unable to load Source Manager (TWAIN_32.DLL)";
inline constexpr const char* OpenManagerFailed = "Unable to open Source Manager (TWAIN_32.DLL)";
inline constexpr const char* SourceFailed = "TWAIN_ReportLastError: an error occurred";
// Said instead of the source's failure when there is nothing to scan from.
inline constexpr const char* NoScanner = "No scanner found";

// The settings offered before a scan.
inline constexpr const char* ModeLabel = "Mode:";
inline constexpr const char* ResolutionLabel = "Resolution:";
inline constexpr const char* DotsPerInch = "%1 dpi";

// The hand-over file the main window reads the scanned picture from, in a folder
// of its own that only this user can enter.
inline constexpr const char* HandOverFile = "gif.dat";
inline constexpr const char* HandOverFolder = "reelcraft-scan-XXXXXX";
}  // namespace ScanText
