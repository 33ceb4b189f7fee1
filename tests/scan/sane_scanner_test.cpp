// Scanning through SANE with its "test" device, against what SANE's own scanimage
// makes of the same device and options.
#include <gtest/gtest.h>

#include <thread>

#include "scan_test_support.h"
#include "scan_texts.h"

namespace {
TEST(SaneDevices, TheTestBackendsDevicesAreListed) {
  const TDeviceList list = ListScanDevices();
  ASSERT_EQ(list.Error, nullptr);
  ASSERT_GE(list.Devices.size(), 1u);
  // Only the first entry is checked; the list may hold more devices, and another test selects
  // test:1.
  EXPECT_EQ(list.Devices[0].Name, "test:0");
  EXPECT_EQ(list.Devices[0].Title(), "Noname frontend-tester (test:0)");
}

struct TFormatCase {
  const char* Name;
  TScanOptions Options;
};

// gtest finds this overload through argument-dependent lookup and prints the case's name in
// failure messages instead of raw bytes.
void PrintTo(const TFormatCase& c, std::ostream* os) { *os << c.Name; }

const TFormatCase formatCases[] = {
    {"Colour8", ColorPattern()},
    {"Colour16", {{"mode", "Color"}, {"depth", "16"}, {"test-picture", "Color pattern"}, {"resolution", "50"}}},
    {"Gray8", {{"mode", "Gray"}, {"test-picture", "Color pattern"}, {"resolution", "50"}}},
    {"Lineart", {{"mode", "Gray"}, {"depth", "1"}, {"test-picture", "Grid"}, {"resolution", "50"}}},
    {"ThreePass", {{"mode", "Color"}, {"three-pass", "yes"}, {"test-picture", "Color pattern"}, {"resolution", "50"}}},
    {"HandScanner", {{"mode", "Color"}, {"hand-scanner", "yes"}, {"test-picture", "Color pattern"}, {"resolution", "30"}}},
};

class SaneFormats : public testing::TestWithParam<TFormatCase> {};

TEST_P(SaneFormats, ThePictureIsWhatScanimageGets) {
  const TFormatCase& c = GetParam();
  std::atomic<bool> cancel{false};
  int lastPercent = -1;
  // The progress callback keeps only the latest percentage, so lastPercent ends as the last value
  // reported.
  const TScanResult result = ScanPicture("test:0", c.Options, cancel, [&](int percent) { lastPercent = percent; });
  ASSERT_EQ(result.Error, nullptr);
  ASSERT_FALSE(result.Cancelled);
  ASSERT_GT(result.Picture.Width(), 10);
  ASSERT_GT(result.Picture.Height(), 10);
  EXPECT_EQ(CompareBitmaps(result.Picture, ScanimagePicture("test:0", c.Options), TMatch::Colors), "");
  // The hand-scanner case is left out of the 100 % check; for it only the picture is compared.
  if (std::string(c.Name) != "HandScanner") {
    EXPECT_EQ(lastPercent, 100);
  }
}

// The generator turns each case's Name into the test's suffix, e.g.
// Formats/SaneFormats.ThePictureIsWhatScanimageGets/Colour8. gtest accepts only letters, digits
// and underscores there, so the names above contain nothing else.
INSTANTIATE_TEST_SUITE_P(Formats, SaneFormats, testing::ValuesIn(formatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SaneScan, DevicesThatCannotOpenOrTakeTheOptionsGiveTheSourceError) {
  struct Case {
    const char* Name;
    std::string Device;
    TScanOptions Options;
  } const cases[] = {
      {"no such device", "test:9", {}},
      {"no such option", "test:0", {{"brightness-of-the-moon", "3"}}},
      {"value out of the list", "test:0", {{"mode", "Infrared"}}},
      {"not a number", "test:0", {{"resolution", "fifty"}}},
      {"device reports a jam", "test:0", {{"resolution", "50"}, {"read-return-value", "SANE_STATUS_JAMMED"}}},
  };
  for (const Case& c : cases) {
    std::atomic<bool> cancel{false};
    const TScanResult result = ScanPicture(c.Device, c.Options, cancel);
    // Every case, from a missing device to a read failure, must give the same SourceFailed text
    // and no partial picture.
    EXPECT_STREQ(result.Error, ScanText::SourceFailed) << c.Name;
    EXPECT_TRUE(result.Picture.Empty()) << c.Name;
  }
}

TEST(SaneScan, ACancelledScanStopsAtTheNextReadWithoutPictureOrMessage) {
  // One byte per read, 200 ms apart: the scan would take hours.
  TScanOptions slow = ColorPattern();
  // read-delay-duration is in microseconds: 200000 is the 200 ms between one-byte reads.
  slow.insert(slow.end(), {{"read-limit", "yes"}, {"read-limit-size", "1"}, {"read-delay", "yes"},
                           {"read-delay-duration", "200000"}});
  std::atomic<bool> cancel{false};
  std::atomic<bool> started{false};
  TScanResult result;
  // started turns true at the first progress report, so cancel is set while reads are under way,
  // not before the scan begins.
  std::thread scan([&] { result = ScanPicture("test:0", slow, cancel, [&](int) { started = true; }); });
  // The 20 s deadline only bounds the wait if no progress is ever reported; cancel is set either
  // way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!started && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  cancel = true;
  // join returns once the scan has seen the flag at its next read, and it also makes result safe
  // to read on this thread.
  scan.join();
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(result.Error, nullptr);
  EXPECT_TRUE(result.Picture.Empty());
}
}  // namespace
