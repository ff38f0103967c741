// Numeric rules shared by the blocks: shaping a vector into a matrix, the
// remainder of doubles, size arguments, the double-precision colon rule and the
// 16-bit conversion used by the exclusive-or scrambling.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/dyn_array.h"

namespace hfw {

struct Dims {
  int32_t rows;
  int32_t cols;
};

// Shaping rule: checks of reshape(v, r, c) for a vector of m elements, in the
// order the blocks rely on. Returns the integral extents. Element t (zero-based)
// then goes to row t % r, column t / r.
// `about`, when given, names what is being shaped for the messages of the
// catalogue identifiers (the argument or quantity, and the rule it must meet).
Dims reshapeDims(int64_t m, double r, double c, const std::string& about = {});

// Shapes an m-element vector into `r` rows (columns = m / r), with the shaping
// checks. The common form of the rule: c is computed as m / r in doubles.
Dims reshapeRows(int64_t m, double r, const std::string& about = {});

// "Reshaping argument 'DemodulatorIn': 100 symbols into blocks of
// milstd.dataLength = 2176; it must hold a whole number of blocks.", for `about`.
std::string shapingText(const char* what, int64_t count, const char* unit, const char* blockName, double block);

// A number as the messages print it (up to 17 significant digits, NaN, Inf).
std::string numberText(double v);

// A size argument: whole and finite ("Coder:MATLAB:NonIntegerInput"), at most
// 2147483647 ("Coder:MATLAB:pmaxsize"). Returns the value. `about` as above.
double checkSizeArg(double v, const std::string& about = {});

// Remainder of doubles with the sign of the divisor (mod), with the tolerance
// for non-integral divisors.
double modRule(double x, double y);

// Rounds halves away from zero.
inline double roundHalfAway(double x) { return __builtin_round(x); }

// std::floor, bit for bit (signed zeros and NaN included), without a call
// into the C library on the baseline instruction set, for per-element loops.
inline double floorOf(double x) {
  if (!(x > -4503599627370496.0 && x < 4503599627370496.0)) return __builtin_floor(x);  // 2^52: already whole, or NaN
  const double t = static_cast<double>(static_cast<int64_t>(x));
  if (t == x) return x;  // whole: x itself, -0.0 included
  return t > x ? t - 1.0 : t;
}

// Round, saturate to 0..65535, NaN to 0.
uint16_t toUint16(double x);

// Double-precision colon a:d:b. Raises "Coder:MATLAB:pmaxsize" for a count above
// 2147483647.
DynArray<double> colonDouble(double a, double d, double b);

// Number of elements of the integer-valued colon first:step:last with a
// non-empty sequence (the caller has checked that it is non-empty).
int64_t colonCount(int64_t first, int64_t step, int64_t last);

}  // namespace hfw
