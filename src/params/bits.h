// Conversions between values and bit groups, most significant bit first.
#pragma once

#include "runtime/dyn_array.h"

namespace hfw {

// The bits of every value of x, n per value, most significant first, groups in
// the order of x. A value above 2^n - 1 raises the program message.
DynArray<double> int2bin(const DynArray<double>& x, double n);
DynArray<double> int2bin(double x, double n);

// The values of consecutive n-bit groups of x, each read most significant bit
// first, as a 1-by-(numel(x)/n) row.
DynArray<double> bin2int(const DynArray<double>& x, double n);
DynArray<double> bin2int(const double* x, int64_t count, double n);

}  // namespace hfw
