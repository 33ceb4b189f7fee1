/*
 * Maps rows of RGB bytes to palette indexes through a TColorLookup, with or without error
 * diffusion. TDitherEngine walks one row from column_ in direction_ and writes each index at its
 * column. Its NextRow reverses the direction and starts the next row at the end just reached, so
 * rows alternate between left-to-right and right-to-left. Each subclass adds buffers of pending
 * error: its DitherPixel adds what is owed to the current pixel, looks up the nearest entry and
 * spreads the difference ahead and into later rows. Its NextRow shifts those buffers before
 * calling the base. MakeDitherer picks the class by DitherMode.
 */
#include "ditherers.h"

#include <algorithm>
#include <iterator>

namespace {
// The three channels of a chosen entry, in the order the error arrays keep them.
inline void Channels(const TRGB& c, int out[3]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
}

void ZeroRow(std::vector<int>& row) { std::fill(row.begin(), row.end(), 0); }
}  // namespace

// ---- TDitherEngine ----

int TDitherEngine::DitherPixel(int red, int green, int blue, TRGB& actual) {
  // Plain mapping: the clamped colour goes to the lookup and no error is kept.
  int index = lookup_.NearestEntry(Clamp(red), Clamp(green), Clamp(blue), actual);
  column_ += direction_;
  return index;
}

void TDitherEngine::NextRow() {
  direction_ = -direction_;
  // Width 5: after a left-to-right row the direction becomes -1 and the next row starts at column
  // 4.
  column_ = direction_ > 0 ? 0 : width_ - 1;
}

void TDitherEngine::DitherRow(const uint8_t* rgb, uint8_t* indexes) {
  TRGB actual;
  for (int n = 0; n < width_; ++n) {
    int x = column_;
    const uint8_t* p = rgb + 3 * size_t(x);
    // Indexes are stored at x, so the output row stays in picture order whichever way the row is
    // walked.
    indexes[x] = uint8_t(DitherPixel(p[0], p[1], p[2], actual));
  }
  NextRow();
}

// ---- TFloydSteinbergDitherer ----

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup), errors_(3 * (size_t(width) + 2), 0) {}

// Clears the running per-channel values so nothing carries past a row's end.
void TFloydSteinbergDitherer::ResetRunning() {
  for (int c = 0; c < 3; ++c) carried_[c] = below_[c] = belowPrevious_[c] = 0;
}

int TFloydSteinbergDitherer::DitherPixel(int red, int green, int blue, TRGB& actual) {
  int* slot = &errors_[3 * size_t(Slot())];
  int value[3] = {red, green, blue};
  // Pending errors are kept in sixteenths and rounded by adding 8: an owed 70 adds (70 + 8) / 16 =
  // 4 to the channel.
  for (int c = 0; c < 3; ++c) value[c] = Clamp(value[c] + (slot[c] + carried_[c] + 8) / 16);
  int index = lookup_.NearestEntry(value[0], value[1], value[2], actual);
  int chosen[3];
  Channels(actual, chosen);
  for (int c = 0; c < 3; ++c) {
    int e = value[c] - chosen[c];
    if (e != 0) {
      // 3/16 to the pixel behind in the next row, 5/16 below, 1/16 ahead below,
      // 7/16 to the next pixel of this row.
      slot[c] = belowPrevious_[c] + 3 * e;
      belowPrevious_[c] = below_[c] + 5 * e;
      below_[c] = e;
      carried_[c] = 7 * e;
    } else {
      carried_[c] = 0;
    }
  }
  column_ += direction_;
  return index;
}

void TFloydSteinbergDitherer::NextRow() {
  // The slot after the row's last pixel takes what is still owed below it.
  int* slot = &errors_[3 * size_t(Slot())];
  for (int c = 0; c < 3; ++c) slot[c] = belowPrevious_[c];
  // Running values are cleared before the base flips direction, so the next row starts with no
  // error carried along it.
  ResetRunning();
  TDitherEngine::NextRow();
}

// Instantiated for each concrete lookup type, so NearestEntry is called on that type rather than
// through the TColorLookup reference.
template <class Lookup>
void TFloydSteinbergDitherer::RowWith(Lookup& lookup, const uint8_t* rgb, uint8_t* indexes) {
  // DitherPixel with the running values kept in registers. An error of 0 leaves
  // the slot and the values below as they are.
  int carriedR = carried_[0], carriedG = carried_[1], carriedB = carried_[2];
  int belowR = below_[0], belowG = below_[1], belowB = below_[2];
  int previousR = belowPrevious_[0], previousG = belowPrevious_[1], previousB = belowPrevious_[2];
  const int d = direction_;
  int x = column_;
  int* slot = &errors_[3 * size_t(Slot())];
  TRGB actual;
  // x and slot step together in the row direction, one channel triple per pixel.
  for (int n = 0; n < width_; ++n, x += d, slot += 3 * d) {
    const uint8_t* p = rgb + 3 * size_t(x);
    const int r = Clamp(p[0] + (slot[0] + carriedR + 8) / 16);
    const int g = Clamp(p[1] + (slot[1] + carriedG + 8) / 16);
    const int b = Clamp(p[2] + (slot[2] + carriedB + 8) / 16);
    indexes[x] = uint8_t(lookup.NearestEntry(r, g, b, actual));
    const int er = r - actual.r, eg = g - actual.g, eb = b - actual.b;
    slot[0] = er ? previousR + 3 * er : slot[0];
    previousR = er ? belowR + 5 * er : previousR;
    belowR = er ? er : belowR;
    carriedR = 7 * er;
    slot[1] = eg ? previousG + 3 * eg : slot[1];
    previousG = eg ? belowG + 5 * eg : previousG;
    belowG = eg ? eg : belowG;
    carriedG = 7 * eg;
    slot[2] = eb ? previousB + 3 * eb : slot[2];
    previousB = eb ? belowB + 5 * eb : previousB;
    belowB = eb ? eb : belowB;
    carriedB = 7 * eb;
  }
  // x ends one step past the row, where this class's NextRow, called directly below, stores the
  // remaining below-previous values before the direction flips.
  column_ = x;
  carried_[0] = carriedR, carried_[1] = carriedG, carried_[2] = carriedB;
  below_[0] = belowR, below_[1] = belowG, below_[2] = belowB;
  belowPrevious_[0] = previousR, belowPrevious_[1] = previousG, belowPrevious_[2] = previousB;
  TFloydSteinbergDitherer::NextRow();
}

void TFloydSteinbergDitherer::DitherRow(const uint8_t* rgb, uint8_t* indexes) {
  // The three lookup types named here each get a dedicated loop; any other lookup goes through the
  // TColorLookup interface.
  if (auto* fast = dynamic_cast<TFastColorLookup*>(&lookup_))
    RowWith(*fast, rgb, indexes);
  else if (auto* netscape = dynamic_cast<TNetscapeColorLookup*>(&lookup_))
    RowWith(*netscape, rgb, indexes);
  else if (auto* exact = dynamic_cast<TExactColorLookup*>(&lookup_))
    RowWith(*exact, rgb, indexes);
  else
    RowWith(lookup_, rgb, indexes);
}

// ---- TDampedFloydSteinbergDitherer ----

TDampedFloydSteinbergDitherer::TDampedFloydSteinbergDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup), current_(3 * (size_t(width) + 2), 0), next_(3 * (size_t(width) + 2), 0) {}

template <class Lookup>
int TDampedFloydSteinbergDitherer::Pixel(Lookup& lookup, const uint8_t* rgb, TRGB& actual) {
  const int d = direction_;
  // Buffers are offset by one so columns -1 and width land in padding entries; here is this row's
  // pending error, and below is the next row's.
  int* here = &current_[3 * size_t(column_ + 1)];
  int* below = &next_[3 * size_t(column_ + 1)];
  int value[3];
  // Pending error is in sixteenths, rounded by adding 8 before the shift.
  for (int c = 0; c < 3; ++c) value[c] = Clamp(rgb[c] + ((here[c] + 8) >> 4));
  const int index = lookup.NearestEntry(value[0], value[1], value[2], actual);
  const int chosen[3] = {actual.r, actual.g, actual.b};
  for (int c = 0; c < 3; ++c) {
    // Damped: only 7/8 of the difference spreads, then it is clamped to MaxError either way; a
    // difference of 40 spreads as 35 if MaxError allows.
    const int e = std::clamp((value[c] - chosen[c]) * 7 / 8, -MaxError, MaxError);
    // 7/16 ahead, 3/16 behind below, 5/16 below, 1/16 ahead below.
    here[3 * d + c] += 7 * e;
    below[-3 * d + c] += 3 * e;
    below[c] += 5 * e;
    below[3 * d + c] += e;
  }
  column_ += d;
  return index;
}

int TDampedFloydSteinbergDitherer::DitherPixel(int red, int green, int blue, TRGB& actual) {
  const uint8_t rgb[3] = {uint8_t(Clamp(red)), uint8_t(Clamp(green)), uint8_t(Clamp(blue))};
  return Pixel(lookup_, rgb, actual);
}

void TDampedFloydSteinbergDitherer::NextRow() {
  // The row just filled becomes current, and the other is cleared for the row after.
  std::swap(current_, next_);
  ZeroRow(next_);
  TDitherEngine::NextRow();
}

void TDampedFloydSteinbergDitherer::DitherRow(const uint8_t* rgb, uint8_t* indexes) {
  TRGB actual;
  auto row = [&](auto& lookup) {
    for (int n = 0; n < width_; ++n) {
      const int x = column_;
      indexes[x] = uint8_t(Pixel(lookup, rgb + 3 * size_t(x), actual));
    }
  };
  if (auto* exact = dynamic_cast<TExactColorLookup*>(&lookup_))
    row(*exact);
  else
    row(lookup_);
  NextRow();
}

// ---- T5by3Ditherer and its kernels ----

T5by3Ditherer::T5by3Ditherer(int width, TColorLookup& lookup, int divisor)
    : TDitherEngine(width, lookup), divisor_(divisor) {
  // Three rows of error per channel, each with two padding entries on either side for the kernel's
  // reach of two columns.
  for (auto& row : rows_)
    for (auto& channel : row) channel.assign(size_t(width) + 4, 0);
}

int T5by3Ditherer::DitherPixel(int red, int green, int blue, TRGB& actual) {
  size_t s = size_t(column_ + 2);
  int value[3] = {red, green, blue};
  // Adding half the divisor rounds the owed error: with divisor 42, an owed 63 gives (63 + 21) /
  // 42 = 2.
  for (int c = 0; c < 3; ++c) value[c] = Clamp(value[c] + (rows_[0][c][s] + divisor_ / 2) / divisor_);
  int index = lookup_.NearestEntry(value[0], value[1], value[2], actual);
  int chosen[3];
  Channels(actual, chosen);
  for (int c = 0; c < 3; ++c) {
    int e = value[c] - chosen[c];
    // The kernel receives the current, next and following row at this column; only non-zero errors
    // are spread.
    if (e != 0) SpreadError(&rows_[0][c][s], &rows_[1][c][s], e, &rows_[2][c][s]);
  }
  column_ += direction_;
  return index;
}

void T5by3Ditherer::NextRow() {
  for (int c = 0; c < 3; ++c) {
    // The current row is cleared and rotated to the back: the next row becomes current, and the
    // cleared one becomes the row two ahead.
    ZeroRow(rows_[0][c]);
    rows_[0][c].swap(rows_[1][c]);
    rows_[1][c].swap(rows_[2][c]);
  }
  TDitherEngine::NextRow();
}

// Weights 8+4 ahead, 2+4+8+4+2 below and 1+2+4+2+1 two rows down, 42 in all.
void TStuckiDitherer::SpreadError(int* row0, int* row1, int e, int* row2) {
  const int d = RowDirection();
  row0[d] += 8 * e;
  row0[2 * d] += 4 * e;
  row1[-2 * d] += 2 * e;
  row1[-d] += 4 * e;
  row1[0] += 8 * e;
  row1[d] += 4 * e;
  row1[2 * d] += 2 * e;
  row2[-2 * d] += e;
  row2[-d] += 2 * e;
  row2[0] += 4 * e;
  row2[d] += 2 * e;
  row2[2 * d] += e;
}

// Weights sum to 32: 5+3 ahead, 2+4+5+4+2 below and 2+3+2 two rows down.
void TSierraDitherer::SpreadError(int* row0, int* row1, int e, int* row2) {
  const int d = RowDirection();
  row0[d] += 5 * e;
  row0[2 * d] += 3 * e;
  row1[-2 * d] += 2 * e;
  row1[-d] += 4 * e;
  row1[0] += 5 * e;
  row1[d] += 4 * e;
  row1[2 * d] += 2 * e;
  row2[-d] += 2 * e;
  row2[0] += 3 * e;
  row2[d] += 2 * e;
}

// Weights sum to 48, reaching two columns either side on both later rows.
void TJaJuNiDitherer::SpreadError(int* row0, int* row1, int e, int* row2) {
  const int d = RowDirection();
  row0[d] += 7 * e;
  row0[2 * d] += 5 * e;
  row1[-2 * d] += 3 * e;
  row1[-d] += 5 * e;
  row1[0] += 7 * e;
  row1[d] += 5 * e;
  row1[2 * d] += 3 * e;
  row2[-2 * d] += e;
  row2[-d] += 3 * e;
  row2[0] += 5 * e;
  row2[d] += 3 * e;
  row2[2 * d] += e;
}

// ---- TBurkesDitherer ----

TBurkesDitherer::TBurkesDitherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
  for (auto& row : rows_)
    for (auto& channel : row) channel.assign(size_t(width) + 4, 0);
}

int TBurkesDitherer::DitherPixel(int red, int green, int blue, TRGB& actual) {
  const size_t s = size_t(column_ + 2);
  int value[3] = {red, green, blue};
  // The weights 8+4 and 2+4+8+4+2 sum to 32, the divisor here, and the error is rounded by adding
  // 16.
  for (int c = 0; c < 3; ++c) value[c] = Clamp(value[c] + (rows_[0][c][s] + 16) / 32);
  int index = lookup_.NearestEntry(value[0], value[1], value[2], actual);
  int chosen[3];
  Channels(actual, chosen);
  const int d = direction_;
  for (int c = 0; c < 3; ++c) {
    int e = value[c] - chosen[c];
    if (e == 0) continue;
    int* row0 = &rows_[0][c][s];
    int* row1 = &rows_[1][c][s];
    row0[d] += 8 * e;
    row0[2 * d] += 4 * e;
    row1[-2 * d] += 2 * e;
    row1[-d] += 4 * e;
    row1[0] += 8 * e;
    row1[d] += 4 * e;
    row1[2 * d] += 2 * e;
  }
  column_ += direction_;
  return index;
}

void TBurkesDitherer::NextRow() {
  for (int c = 0; c < 3; ++c) {
    ZeroRow(rows_[0][c]);
    // Two rows only: the cleared current row becomes the next one.
    rows_[0][c].swap(rows_[1][c]);
  }
  TDitherEngine::NextRow();
}

// ---- TSteveArcheDitherer ----

TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
  // Four rows per channel with three padding entries on each side, since the kernel reaches three
  // columns away.
  for (auto& row : rows_)
    for (auto& channel : row) channel.assign(size_t(width) + 6, 0);
}

int TSteveArcheDitherer::DitherPixel(int red, int green, int blue, TRGB& actual) {
  const size_t s = size_t(column_ + 3);
  int value[3] = {red, green, blue};
  // The twelve weights below sum to 200, the divisor, and the error is rounded by adding 100.
  for (int c = 0; c < 3; ++c) value[c] = Clamp(value[c] + (rows_[0][c][s] + 100) / 200);
  int index = lookup_.NearestEntry(value[0], value[1], value[2], actual);
  int chosen[3];
  Channels(actual, chosen);
  const int d = direction_;
  for (int c = 0; c < 3; ++c) {
    int e = value[c] - chosen[c];
    if (e == 0) continue;
    int* row0 = &rows_[0][c][s];
    int* row1 = &rows_[1][c][s];
    int* row2 = &rows_[2][c][s];
    int* row3 = &rows_[3][c][s];
    row0[2 * d] += 32 * e;
    row1[-3 * d] += 12 * e;
    row1[-d] += 26 * e;
    row1[d] += 30 * e;
    row1[3 * d] += 16 * e;
    row2[-2 * d] += 12 * e;
    row2[0] += 26 * e;
    row2[2 * d] += 12 * e;
    row3[-3 * d] += 5 * e;
    row3[-d] += 12 * e;
    row3[d] += 12 * e;
    row3[3 * d] += 5 * e;
  }
  column_ += direction_;
  return index;
}

void TSteveArcheDitherer::NextRow() {
  for (int c = 0; c < 3; ++c) {
    ZeroRow(rows_[0][c]);
    rows_[0][c].swap(rows_[1][c]);
    rows_[1][c].swap(rows_[2][c]);
    rows_[2][c].swap(rows_[3][c]);
  }
  TDitherEngine::NextRow();
}

// ---- by mode ----

namespace {
using TDithererMaker = std::unique_ptr<TDitherEngine> (*)(int width, TColorLookup& lookup);

template <class D>
std::unique_ptr<TDitherEngine> Make(int width, TColorLookup& lookup) {
  return std::make_unique<D>(width, lookup);
}

// Indexed by DitherMode.
constexpr TDithererMaker kDitherers[] = {
    &Make<TDitherEngine>,   &Make<TFloydSteinbergDitherer>, &Make<TStuckiDitherer>,
    &Make<TSierraDitherer>, &Make<TJaJuNiDitherer>,         &Make<TSteveArcheDitherer>,
    &Make<TBurkesDitherer>,
};
}  // namespace

std::unique_ptr<TDitherEngine> MakeDitherer(DitherMode mode, int width, TColorLookup& lookup) {
  int i = int(mode);
  // Modes outside the table give nullptr, which ReduceBitmapColors turns into an empty bitmap.
  if (i < 0 || i >= int(std::size(kDitherers))) return nullptr;
  return kDitherers[i](width, lookup);
}
