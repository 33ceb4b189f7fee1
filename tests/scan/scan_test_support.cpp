/*
 * Sets SANE up for the scanning tests and makes reference scans with SANE's command-line tool to
 * compare against. UseSaneBackends writes a dll.conf that lists only the given backends and sets
 * SANE_CONFIG_DIR to that folder, so SANE reads no other configuration. ColorPattern gives the
 * option set for a colour test picture at 50 dpi. ScanimagePicture builds a shell command that
 * runs scanimage into a PNM file in a temporary folder, then ReadPnm turns the binary PNM into a
 * 24-bit TBitmap.
 */
#include "scan_test_support.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

void UseSaneBackends(const fs::path& folder, const std::string& backends) {
  std::ofstream(folder / "dll.conf") << backends << "\n";
  setenv("SANE_CONFIG_DIR", folder.c_str(), 1);  // no trailing ':': no system folders
}

TScanOptions ColorPattern() { return {{"mode", "Color"}, {"test-picture", "Color pattern"}, {"resolution", "50"}}; }

namespace {
// Binary PNM (P4, P5, P6; 8 or 16 bits per sample) as 24 bits, 16-bit samples cut to
// their high byte.
TBitmap ReadPnm(const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  // Returns the next header token. A '#' skips to the end of its line, and whitespace ends a
  // token. Only the one whitespace byte after the token is consumed, so after the last header
  // token, at points at the first raster byte.
  auto token = [&] {
    std::string text;
    while (at < bytes.size()) {
      const char c = char(bytes[at]);
      if (c == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(uint8_t(c))) {
        ++at;
        if (!text.empty()) break;
      } else {
        text += c;
        ++at;
      }
    }
    return text;
  };
  const std::string kind = token();
  const int width = std::stoi(token()), height = std::stoi(token());
  // P4 has no maximum field, so no token is read for it. A maximum above 255 means two bytes a
  // sample.
  const int maximum = kind == "P4" ? 1 : std::stoi(token());
  TBitmap picture(width, height, 24);
  const size_t sampleBytes = maximum > 255 ? 2 : 1;
  // Bytes per row: for P4 with width 10, (10+7)/8 = 2. For P6 with width 50 and 16-bit samples,
  // 50*3*2 = 300. For P5 it is width*sampleBytes.
  const size_t rowBytes = kind == "P4" ? size_t(width + 7) / 8 : size_t(width) * (kind == "P6" ? 3 : 1) * sampleBytes;
  if (at + rowBytes * height > bytes.size()) throw std::runtime_error("short PNM");
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bytes.data() + at + size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      if (kind == "P4") {
        // In P4 a set bit is black, and the first pixel is the top bit of each byte.
        const uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        picture.SetColorAt(x, y, TRGB{v, v, v});
      } else if (kind == "P5") {
        const uint8_t v = row[size_t(x) * sampleBytes];
        picture.SetColorAt(x, y, TRGB{v, v, v});
      } else {
        const uint8_t* p = row + size_t(x) * 3 * sampleBytes;
        // PNM stores 16-bit samples high byte first, so p[0], p[2] and p[4] are the high bytes of
        // red, green and blue. With 8-bit samples they are p[0], p[1] and p[2].
        picture.SetColorAt(x, y, TRGB{p[0], p[sampleBytes], p[2 * sampleBytes]});
      }
    }
  }
  return picture;
}
}  // namespace

TBitmap ScanimagePicture(const std::string& device, const TScanOptions& options) {
  TTempFolder folder;
  // The device and each option value go inside single quotes because the whole line runs through a
  // shell.
  std::string command = "scanimage -d '" + device + "' --format=pnm";
  for (const auto& [name, value] : options) command += " --" + name + "='" + value + "'";
  command += " > '" + (folder / "scan.pnm").string() + "'";
  std::string output;
  if (RunCommand(command, &output) != 0) throw std::runtime_error(command + ": " + output);
  return ReadPnm(LoadBytes(folder / "scan.pnm"));
}
