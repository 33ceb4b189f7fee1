// Error-diffusion ditherers over a colour lookup. Rows run in a serpentine order:
// the first left to right, every NextRow reverses the direction. The caller reads
// the source pixel at CurrentColumn() and writes DitherPixel's index there.
//
// Every value is clamped to 0..255 before the lookup; the error of a channel is the
// clamped value minus the chosen entry's value. All arithmetic is integer, and the
// error rows carry margins so that the row ends need no bounds tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "color_lookup.h"
#include "gif_types.h"

// Plain nearest-colour mapping; the base of every ditherer.
class TDitherEngine {
public:
  TDitherEngine(int width, TColorLookup& lookup) : lookup_(lookup), width_(width) {}
  virtual ~TDitherEngine() = default;
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;

  int Width() const { return width_; }
  int RowDirection() const { return direction_; }
  int CurrentColumn() const { return column_; }

  // Index for the pixel at CurrentColumn(); moves on by RowDirection().
  virtual int DitherPixel(int red, int green, int blue, TRGB& actual);
  // Reverses the direction; CurrentColumn() becomes the new row's first pixel.
  virtual void NextRow();
  // Passes over a pixel that is not dithered (a transparent one). The error terms
  // stay as they are: what was carried along the row goes to the next pixel.
  void SkipPixel() { column_ += direction_; }

  // Dithers a whole row of red, green, blue bytes into its indexes, then NextRow.
  // Call it at the start of a row; it gives what DitherPixel would, pixel by pixel.
  virtual void DitherRow(const uint8_t* rgb, uint8_t* indexes);

protected:
  static int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

  TColorLookup& lookup_;
  int width_;
  int direction_ = 1;
  int column_ = 0;
};

// Floyd-Steinberg (7, 3, 5, 1 / 16) with the next row's errors in one array of
// width + 2 slots per channel and the current row's in running values.
class TFloydSteinbergDitherer final : public TDitherEngine {
public:
  TFloydSteinbergDitherer(int width, TColorLookup& lookup);
  int DitherPixel(int red, int green, int blue, TRGB& actual) override;
  void NextRow() override;
  void DitherRow(const uint8_t* rgb, uint8_t* indexes) override;

private:
  // Left-to-right rows use slots 0 .. width - 1, right-to-left rows width + 1 .. 2.
  int Slot() const { return column_ + (direction_ < 0 ? 2 : 0); }
  void ResetRunning();
  // The row loop for one lookup class; for a final class the lookup is inlined.
  template <class Lookup>
  void RowWith(Lookup& lookup, const uint8_t* rgb, uint8_t* indexes);

  std::vector<int> errors_;  // (width + 2) slots of red, green, blue
  int carried_[3] = {}, below_[3] = {}, belowPrevious_[3] = {};
};

// Kernels over the current row and the next two: rows of width + 4 slots per
// channel, column c at slot c + 2. Descendants spread the error.
class T5by3Ditherer : public TDitherEngine {
public:
  T5by3Ditherer(int width, TColorLookup& lookup, int divisor);
  int DitherPixel(int red, int green, int blue, TRGB& actual) override;
  void NextRow() override;

protected:
  // row0, row1 and row2 point at the current column's slot of one channel; "ahead"
  // is RowDirection(). Not called for an error of 0.
  virtual void SpreadError(int* row0, int* row1, int error, int* row2) = 0;

private:
  int divisor_;
  std::vector<int> rows_[3][3];  // [row][channel]
};

class TStuckiDitherer final : public T5by3Ditherer {
public:
  TStuckiDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup, 42) {}

protected:
  void SpreadError(int* row0, int* row1, int error, int* row2) override;
};

class TSierraDitherer final : public T5by3Ditherer {
public:
  TSierraDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup, 32) {}

protected:
  void SpreadError(int* row0, int* row1, int error, int* row2) override;
};

// Jarvis, Judice and Ninke.
class TJaJuNiDitherer final : public T5by3Ditherer {
public:
  TJaJuNiDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup, 48) {}

protected:
  void SpreadError(int* row0, int* row1, int error, int* row2) override;
};

// Burkes: the current row and one more, / 32.
class TBurkesDitherer final : public TDitherEngine {
public:
  TBurkesDitherer(int width, TColorLookup& lookup);
  int DitherPixel(int red, int green, int blue, TRGB& actual) override;
  void NextRow() override;

private:
  std::vector<int> rows_[2][3];  // [row][channel], width + 4 slots, column c at c + 2
};

// Stevenson-Arce: the current row and three more, / 200.
class TSteveArcheDitherer final : public TDitherEngine {
public:
  TSteveArcheDitherer(int width, TColorLookup& lookup);
  int DitherPixel(int red, int green, int blue, TRGB& actual) override;
  void NextRow() override;

private:
  std::vector<int> rows_[4][3];  // [row][channel], width + 6 slots, column c at c + 3
};

// Floyd-Steinberg for a palette made to fit the picture (the best-quality reduction):
// each pixel's error spreads at 7/8 and at most 16 levels a channel, so close
// colours are not drowned in noise and errors never pile up along hard edges.
// Errors are kept in 16ths, in two rows of width + 2 slots, column c at slot c + 1.
class TDampedFloydSteinbergDitherer final : public TDitherEngine {
public:
  TDampedFloydSteinbergDitherer(int width, TColorLookup& lookup);
  int DitherPixel(int red, int green, int blue, TRGB& actual) override;
  void NextRow() override;
  void DitherRow(const uint8_t* rgb, uint8_t* indexes) override;

  static constexpr int MaxError = 16;

private:
  template <class Lookup>
  int Pixel(Lookup& lookup, const uint8_t* rgb, TRGB& actual);

  std::vector<int> current_, next_;
};

// The ditherer of a mode for rows of the given width; nullptr for an unknown mode.
std::unique_ptr<TDitherEngine> MakeDitherer(DitherMode mode, int width, TColorLookup& lookup);
