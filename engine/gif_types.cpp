/*
 * Raises engine errors and computes bit depths and padded row sizes.
 */
#include "gif_types.h"

#include "gif_errors.h"

void RaiseEngineError(const std::string& message) { throw EGifError(message); }

int BitsForColors(int n) {
  if (n <= 0) return 0;
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  return bits;
}

// For width 10 at 4 bits with alignment 32: 71 rounds down to 64, giving 8 bytes.
int RowBytes(int width, int bits, int alignment) {
  long long total = (long long)width * bits + alignment - 1;
  total -= total % alignment;
  return int(total / 8);
}
