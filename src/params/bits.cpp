#include "params/bits.h"

#include <cmath>

#include "runtime/call_site.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"

namespace hfw {

DynArray<double> int2bin(const DynArray<double>& x, double n) {
  HFW_CALL("int2bin");
  // Limit: 2^0 + 2^1 + ... + 2^(n-1).
  double limit = 0.0;
  for (double k = 0; k <= n - 1; ++k) limit += std::pow(2.0, k);
  const int32_t count = x.numel();
  for (int32_t k = 0; k < count; ++k)
    if (x[k] > limit) raiseProgramError("ERRO! Número de bits insuficientes para representar o símbolo (n).");
  const int32_t nb = static_cast<int32_t>(checkSizeArg(n < 0 ? 0 : n));
  DynArray<double> w = DynArray<double>::column(nb);
  for (int32_t j = 0; j < nb; ++j) w[j] = std::pow(2.0, static_cast<double>(1 - nb + j));
  DynArray<double> out = DynArray<double>::column(sizeMul(count, nb, HFW_SITE("int2bin")));
  double* o = out.data();
  for (int32_t k = 0; k < count; ++k) {
    const double v = x[k];
    if (nb <= 31 && v >= 0.0 && v < 2147483648.0 && v == static_cast<double>(static_cast<int32_t>(v))) {
      // A whole number that fits 31 bits: floor(v * 2^-s) is v shifted right
      // by s, and its remainder by 2 that number's last bit (+0.0 or 1.0,
      // as the formula below gives).
      const uint32_t u = static_cast<uint32_t>(v);
      for (int32_t j = 0; j < nb; ++j) *o++ = static_cast<double>((u >> (nb - 1 - j)) & 1u);
      continue;
    }
    for (int32_t j = 0; j < nb; ++j) {
      const double f = floorOf(v * w[j]);
      // rem(f, 2), sign of the dividend; the subtraction form is exact for f >= 0.
      *o++ = f >= 0.0 ? f - 2.0 * floorOf(f * 0.5) : std::fmod(f, 2.0);
    }
  }
  return out;
}

DynArray<double> int2bin(double x, double n) { return int2bin(DynArray<double>::columnOf({x}), n); }

DynArray<double> bin2int(const double* x, int64_t count, double n) {
  HFW_CALL("bin2int");
  checkSizeArg(n);
  const double groups = static_cast<double>(count) / n;
  checkSizeArg(groups);
  const Dims d = reshapeDims(count, n, groups);
  DynArray<double> out = DynArray<double>::matrix(1, d.cols);
  const int32_t r = d.rows;
  // p * X with p = 2.^((n-1):-1:0), accumulated from the first row.
  DynArray<double> p = DynArray<double>::column(r);
  for (int32_t j = 0; j < r; ++j) p[j] = std::ldexp(1.0, r - 1 - j);
  for (int32_t c = 0; c < d.cols; ++c) {
    double acc = 0.0;
    const double* col = x + static_cast<int64_t>(c) * r;
    for (int32_t j = 0; j < r; ++j) acc += p[j] * col[j];
    out[c] = acc;
  }
  return out;
}

DynArray<double> bin2int(const DynArray<double>& x, double n) { return bin2int(x.data(), x.numel(), n); }

}  // namespace hfw
