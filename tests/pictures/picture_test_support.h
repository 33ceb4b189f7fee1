// Helpers for the picture tests: one pixel comparison used by every test, source
// pictures with known pixels, and the outside tools that make test files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bitmap.h"

// How two bitmaps must agree.
enum class TMatch {
  Colors,   // every pixel's colour, and the mask
  Indexes,  // also: both indexed, same indexes, and the expected palette a prefix of the actual
  Psnr      // same size; colour PSNR (dB) at least the floor; the mask is not compared
};

// Empty when `actual` matches `expected`; else a description of the first difference.
std::string CompareBitmaps(const TBitmap& actual, const TBitmap& expected, TMatch match, double psnrFloor = 0);
// Peak signal-to-noise ratio over red, green and blue of two bitmaps of one size.
double Psnr(const TBitmap& a, const TBitmap& b);

// Known pictures. Palettes are scrambled (not sorted, no repeats) so that a reader
// that reorders or rebuilds the palette shows.
TBitmap PalettePicture(int width, int height, int bits, int colors);
TBitmap ColorPicture(int width, int height);                  // many colours, 24 bits
TBitmap GrayPicture(int width, int height);                   // 24 bits, r = g = b
TBitmap SmoothPicture(int width, int height);                 // gradients, for lossy formats
void PunchHoles(TBitmap& bitmap);                             // sets a mask with a few shapes

// Netpbm files, which every tool reads exactly: P6 for colours, P7 RGB_ALPHA when
// the bitmap has a mask (transparent pixels get alpha 0).
void WriteNetpbm(const TBitmap& bitmap, const std::filesystem::path& path);

// A fresh folder, removed when the object goes.
class TTempFolder {
public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// Runs a shell command; returns its exit status, with its output in `output`.
int RunCommand(const std::string& command, std::string* output = nullptr);
bool ToolExists(const std::string& program);

std::vector<uint8_t> LoadBytes(const std::filesystem::path& path);
void SaveBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The fixed text of the error reading raises, or "" when it returned a picture.
std::string ErrorOf(const std::function<TBitmap()>& read);
