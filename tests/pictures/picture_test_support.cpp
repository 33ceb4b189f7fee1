/*
 * Implements the shared picture-test helpers: a bitmap comparison that reports the first
 * difference, deterministic source pictures, a Netpbm writer, a self-removing temporary folder,
 * and shell and file helpers. The generators seed their random engines with fixed values, so every
 * run builds the same pixels and palettes. That lets a reader's output be compared with the
 * picture an outside tool was given. CompareBitmaps checks size first, then PSNR or the palette
 * depending on the match mode, then the mask and the pixels, and returns at the first mismatch.
 */
#include "picture_test_support.h"


#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {
std::string Describe(TRGB c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}
std::string At(int x, int y) { return " at (" + std::to_string(x) + "," + std::to_string(y) + ")"; }
}  // namespace

// Walks a's size and reads b at the same points; CompareBitmaps calls it only after checking that
// the sizes match. Identical pictures give 99 dB instead of infinity. Example: for one 1 x 1 pixel
// off by 3 in red only, mse is 9/3 = 3 and the result is 10·log10(65025/3) ≈ 43.4 dB.
double Psnr(const TBitmap& a, const TBitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      TRGB p = a.ColorAt(x, y), q = b.ColorAt(x, y);
      sum += (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
    }
  double mse = sum / (3.0 * a.Width() * a.Height());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::string CompareBitmaps(const TBitmap& actual, const TBitmap& expected, TMatch match, double psnrFloor) {
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
    return "size " + std::to_string(actual.Width()) + "x" + std::to_string(actual.Height()) + ", expected " +
           std::to_string(expected.Width()) + "x" + std::to_string(expected.Height());
  // PSNR mode returns here, so masks and exact colours are never compared in that mode.
  if (match == TMatch::Psnr) {
    double psnr = Psnr(actual, expected);
    return psnr >= psnrFloor ? "" : "PSNR " + std::to_string(psnr) + " dB below " + std::to_string(psnrFloor);
  }
  if (match == TMatch::Indexes) {
    if (!actual.IsIndexed()) return "not indexed (" + std::to_string(actual.BitsPerPixel()) + " bits)";
    // The actual palette may be longer; only its first expected.Palette().size() entries must
    // match, in order.
    if (actual.Palette().size() < expected.Palette().size())
      return "palette of " + std::to_string(actual.Palette().size()) + " entries, expected at least " +
             std::to_string(expected.Palette().size());
    for (size_t i = 0; i < expected.Palette().size(); ++i)
      if (!(actual.Palette()[i] == expected.Palette()[i]))
        return "palette entry " + std::to_string(i) + " is " + Describe(actual.Palette()[i]) + ", expected " +
               Describe(expected.Palette()[i]);
  }
  if (actual.Transparent() != expected.Transparent())
    return actual.Transparent() ? "has a mask, expected none" : "has no mask, expected one";
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x) {
      if (actual.MaskAt(x, y) != expected.MaskAt(x, y))
        return std::string(actual.MaskAt(x, y) ? "transparent" : "opaque") + At(x, y);
      if (expected.MaskAt(x, y)) continue;  // hidden colours are free
      // In Indexes mode a visible pixel must match both by index and by its resolved colour.
      if (match == TMatch::Indexes && actual.IndexAt(x, y) != expected.IndexAt(x, y))
        return "index " + std::to_string(actual.IndexAt(x, y)) + ", expected " +
               std::to_string(expected.IndexAt(x, y)) + At(x, y);
      if (!(actual.ColorAt(x, y) == expected.ColorAt(x, y)))
        return "colour " + Describe(actual.ColorAt(x, y)) + ", expected " + Describe(expected.ColorAt(x, y)) +
               At(x, y);
    }
  return "";
}

TBitmap PalettePicture(int width, int height, int bits, int colors) {
  TBitmap bitmap(width, height, bits);
  TPalette palette;
  // The seed depends on bits and colours, so each pair gets its own repeatable palette; for
  // example, 8 bits with 60 colours seeds 8060.
  std::mt19937 random(uint32_t(bits * 1000 + colors));
  // Repeated draws are discarded, so the palette ends with exactly colors distinct entries in draw
  // order, never sorted.
  while (int(palette.size()) < colors) {
    TRGB c{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    bool repeated = false;
    for (const TRGB& p : palette) repeated |= p == c;
    if (!repeated) palette.push_back(c);
  }
  bitmap.SetPalette(palette);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetIndexAt(x, y, (x * 7 + y * 13 + x * y) % colors);
  return bitmap;
}

TBitmap ColorPicture(int width, int height) {
  TBitmap bitmap(width, height, 24);
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetColorAt(x, y, TRGB{uint8_t(random()), uint8_t(random()), uint8_t(random())});
  return bitmap;
}

TBitmap GrayPicture(int width, int height) {
  TBitmap bitmap(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The gray level steps by 37 across and by 11 down, wrapping at 256, so even a small picture
      // holds many levels.
      uint8_t v = uint8_t((x * 37 + y * 11) % 256);
      bitmap.SetColorAt(x, y, TRGB{v, v, v});
    }
  return bitmap;
}

TBitmap SmoothPicture(int width, int height) {
  TBitmap bitmap(width, height, 24);
  // Red rises across and green rises down, while blue follows a sine of x + y between 28 and 228;
  // lossy formats are judged on this content by PSNR.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap.SetColorAt(x, y, TRGB{uint8_t(x * 255 / width), uint8_t(y * 255 / height),
                                   uint8_t(128 + 100 * std::sin((x + y) / 23.0))});
  return bitmap;
}

void PunchHoles(TBitmap& bitmap) {
  // A mask byte of 1 marks a transparent pixel. The holes are the top-left block, a third wide and
  // half high, plus every pixel whose x + y is divisible by 5.
  std::vector<uint8_t> mask(size_t(bitmap.Width()) * bitmap.Height(), 0);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      mask[size_t(y) * bitmap.Width() + x] = (x < bitmap.Width() / 3 && y < bitmap.Height() / 2) || (x + y) % 5 == 0;
  bitmap.SetMask(mask);
}

void WriteNetpbm(const TBitmap& bitmap, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  // Masked bitmaps are written as P7 with alpha and the others as P6. Transparent pixels still
  // write their colour, with alpha 0.
  const bool alpha = bitmap.Transparent();
  if (alpha)
    out << "P7\nWIDTH " << bitmap.Width() << "\nHEIGHT " << bitmap.Height()
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  else
    out << "P6\n" << bitmap.Width() << " " << bitmap.Height() << "\n255\n";
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      TRGB c = bitmap.ColorAt(x, y);
      out.put(char(c.r)).put(char(c.g)).put(char(c.b));
      if (alpha) out.put(bitmap.MaskAt(x, y) ? char(0) : char(255));
    }
}

TTempFolder::TTempFolder() {
  // mkdtemp replaces the trailing XXXXXX in the buffer itself and creates the folder, so the
  // changed pattern is the folder's path.
  std::string pattern = (fs::temp_directory_path() / "reelcraft-pictures-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TTempFolder::~TTempFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

int RunCommand(const std::string& command, std::string* output) {
  // stderr is merged into the captured text, and everything is read up to end of file before
  // pclose collects the status.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  int status = pclose(pipe);
  if (output) *output = text;
  // A command ended by a signal gives -1, the same value as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only checks that the path exists, so tools must be named by full path.
bool ToolExists(const std::string& program) { return fs::exists(program); }

std::vector<uint8_t> LoadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void SaveBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
