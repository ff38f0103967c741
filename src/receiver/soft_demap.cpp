#include "receiver/soft_demap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "receiver/receiver_errors.h"
#include "runtime/call_site.h"
#include "runtime/stage_clock.h"

namespace hfw {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// ln(sum exp(m)) of a few values, stable for large |m|.
double logSumExp(const double* m, int count) {
  double top = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < count; ++i) top = std::max(top, m[i]);
  if (std::isinf(top)) return top;
  double s = 0;
  for (int i = 0; i < count; ++i) s += std::exp(m[i] - top);
  return top + std::log(s);
}

}  // namespace

void softDemapQpsk(const cdouble* y, int64_t n, const double* nv, int nvStride, const cdouble* rot,
                   int64_t blockLength, double* llr) {
  // With w the descrambled symbol, the points 1, i, -1, -i carry 00, 01, 11, 10:
  // bit 1 is 0 on the side Re w + Im w > 0, bit 2 on the side Re w - Im w > 0,
  // and each likelihood ratio depends on its own axis alone:
  // llr1 = 2 (Re w + Im w) / N0, llr2 = 2 (Re w - Im w) / N0.
  int64_t j = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double yr = y[i].real(), yi = y[i].imag();
    const double rr = rot[j].real(), ri = rot[j].imag();
    const double a = yr * rr - yi * ri;
    const double b = yr * ri + yi * rr;
    const double g = 2.0 / nv[i * nvStride];
    llr[2 * i] = (a + b) * g;
    llr[2 * i + 1] = (a - b) * g;
    if (++j == blockLength) j = 0;
  }
}

void softDemapPsk(const cdouble* y, int64_t n, const double* nv, int nvStride, const cdouble* rot,
                  int64_t blockLength, int bits, const int* values, double* llr) {
  const int M = 1 << bits;
  std::vector<cdouble> points(M);
  for (int k = 0; k < M; ++k) {
    const double th = (kTwoPi * k) / M;
    points[k] = cdouble(std::cos(th), std::sin(th));
  }
  double metric[8], zero[8], one[8];
  int64_t j = 0;
  for (int64_t i = 0; i < n; ++i) {
    const cdouble w = y[i] * rot[j];
    const double g = 2.0 / nv[i * nvStride];
    // -|w - p|^2 / N0 up to terms common to every point (|p| = 1).
    for (int k = 0; k < M; ++k) metric[k] = (w.real() * points[k].real() + w.imag() * points[k].imag()) * g;
    for (int b = 0; b < bits; ++b) {
      int nz = 0, no = 0;
      const int mask = 1 << (bits - 1 - b);
      for (int k = 0; k < M; ++k) {
        if (values[k] & mask) one[no++] = metric[k];
        else zero[nz++] = metric[k];
      }
      llr[i * bits + b] = logSumExp(zero, nz) - logSumExp(one, no);
    }
    if (++j == blockLength) j = 0;
  }
}

SoftDemapOut hfwSoftDemap(const DynArray<cdouble>& symbols, const DynArray<double>& noiseVar, const Milstd& milstd) {
  HFW_CALL("hfwSoftDemap");
  stageclock::Scope clock("demapper");
  const char* fn = "hfwSoftDemap";
  const double bits = milstd.bitsToSym;
  if (!(bits == 1 || bits == 2 || bits == 3))
    rxFail(fn, "milstd", "bitsToSym", "1, 2 or 3 (a phase constellation)", numberText(bits));
  const int nb = static_cast<int>(bits);
  const int M = 1 << nb;
  const int64_t blockLength = checkWholeCount(fn, "milstd", "dataLength", milstd.dataLength, 1);
  if (milstd.scrambler.numel() != blockLength)
    rxFail(fn, "milstd", "scrambler", std::to_string(blockLength) + " values (one per position of a data block)",
           std::to_string(milstd.scrambler.numel()) + " values");
  if (milstd.demapper.numel() < M)
    rxFail(fn, "milstd", "demapper", "at least " + std::to_string(M) + " values",
           std::to_string(milstd.demapper.numel()) + " values");
  std::vector<int> values(M);
  for (int k = 0; k < M; ++k) {
    const double v = milstd.demapper[k];
    if (!(v >= 0 && v < M && std::floor(v) == v))
      rxFail(fn, "milstd", "demapper", "whole values from 0 to " + std::to_string(M - 1),
             numberText(v) + " at element " + std::to_string(k + 1));
    values[k] = static_cast<int>(v);
  }
  std::vector<cdouble> rot(static_cast<std::size_t>(blockLength));
  for (int64_t j = 0; j < blockLength; ++j) {
    const double s = milstd.scrambler[j];
    if (!std::isfinite(s))
      rxFail(fn, "milstd", "scrambler", "finite values", numberText(s) + " at element " + std::to_string(j + 1));
    rot[j] = cdouble(std::cos(-kPi * s / 4), std::sin(-kPi * s / 4));
  }
  const int64_t n = symbols.numel();
  if (n % blockLength != 0)
    rxFail(fn, "symbols", nullptr, "a whole number of data blocks (a multiple of " + std::to_string(blockLength) + " symbols)",
           std::to_string(n) + " symbols");
  const int64_t nv = noiseVar.numel();
  if (!(nv == n || nv == 1))
    rxFail(fn, "noiseVar", nullptr, "one value per symbol (" + std::to_string(n) + ") or a single value",
           std::to_string(nv) + " values");
  for (int64_t i = 0; i < nv; ++i) {
    const double v = noiseVar[i];
    if (!(v > 0))
      rxFail(fn, "noiseVar", nullptr, "positive values (Inf erases a symbol)",
             numberText(v) + " at element " + std::to_string(i + 1));
  }

  SoftDemapOut out;
  out.llr = DynArray<double>::column(sizeMul(n, nb, HFW_SITE("llr")));
  const int stride = nv == 1 ? 0 : 1;
  const bool gray = nb == 2 && values[0] == 0 && values[1] == 1 && values[2] == 3 && values[3] == 2;
  if (gray) softDemapQpsk(symbols.data(), n, noiseVar.data(), stride, rot.data(), blockLength, out.llr.data());
  else softDemapPsk(symbols.data(), n, noiseVar.data(), stride, rot.data(), blockLength, nb, values.data(), out.llr.data());
  return out;
}

void softSymbols(const double* llr, int64_t n, const Milstd& milstd, cdouble* mean, double* var) {
  stageclock::Scope clock("soft symbols");
  const int nb = static_cast<int>(milstd.bitsToSym);
  const int M = 1 << nb;
  const int64_t blockLength = static_cast<int64_t>(milstd.dataLength);
  std::vector<cdouble> points(M);
  std::vector<int> values(M);
  for (int k = 0; k < M; ++k) {
    const double th = (kTwoPi * k) / M;
    points[k] = cdouble(std::cos(th), std::sin(th));
    values[k] = static_cast<int>(milstd.demapper[k]);
  }
  double logp[8];
  int64_t j = 0;
  for (int64_t i = 0; i < n; ++i) {
    // ln P(point k) up to a common term: each bit adds +L/2 when 0, -L/2 when 1.
    double top = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < M; ++k) {
      double a = 0;
      for (int b = 0; b < nb; ++b) {
        const double L = llr[i * nb + b];
        a += (values[k] >> (nb - 1 - b)) & 1 ? -0.5 * L : 0.5 * L;
      }
      logp[k] = a;
      top = std::max(top, a);
    }
    double total = 0;
    cdouble m = 0;
    for (int k = 0; k < M; ++k) {
      const double p = std::exp(logp[k] - top);
      total += p;
      m += p * points[k];
    }
    m /= total;
    // Scrambled by pi/4 times the scrambler's value at this position.
    const double sc = milstd.scrambler[static_cast<int32_t>(j)];
    mean[i] = m * cdouble(std::cos(kPi * sc / 4), std::sin(kPi * sc / 4));
    var[i] = std::clamp(1.0 - std::norm(m), 0.0, 1.0);
    if (++j == blockLength) j = 0;
  }
}

}  // namespace hfw
