#include "demod/bit_recover.h"

#include <cmath>
#include <cstdint>

#include "modem/constellation.h"
#include "params/bits.h"
#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/fast_hypot.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"

namespace hfw {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The scrambler restarts at every data block, so it must have one value per
// row of the block matrix.
void checkScramblerLength(int64_t scramblerLength, int64_t rows) {
  if (scramblerLength == rows) return;
  if (scramblerLength != 1 && rows != 1) raiseCatalogueError("Coder:MATLAB:bsxfun_arrayDimensionsMustMatch");
  raiseCatalogueError("Coder:toolbox:bsxfun_dynamicExpansion");
}

// The reduction over the points needs at least one point, and a single point
// only makes sense for a single symbol.
void checkPointCount(int64_t P, int64_t N) {
  if (P == 0) raiseCatalogueError("Coder:toolbox:eml_min_or_max_varDimZero");
  if (P == 1 && N != 1) raiseCatalogueError("Coder:toolbox:autoDimIncompatibility");
}

// The exact rule: hypot distances, first of equals, NaN passed over.
int32_t nearestByHypot(double re, double im, const cdouble* points, int32_t P) {
  int32_t best = 0;
  double bestDistance = 0.0;
  bool found = false;
  for (int32_t p = 0; p < P; ++p) {
    const double d = fastHypot(re - points[p].real(), im - points[p].imag());
    if (std::isnan(d)) continue;
    if (!found || d < bestDistance) {
      best = p;
      bestDistance = d;
      found = true;
    }
  }
  return best;
}

// Squared distances order the points as the hypot distances do whenever the
// nearest point is clearly nearer than every other: both are within a few
// units in the last place of the true values, far below the relative margin
// asked for here. Close calls, and anything not of ordinary size, are decided
// by the exact rule.
inline int32_t nearest(double re, double im, const cdouble* points, int32_t P) {
  double q1 = HUGE_VAL, q2 = HUGE_VAL;
  int32_t best = 0;
  for (int32_t p = 0; p < P; ++p) {
    const double dr = re - points[p].real(), di = im - points[p].imag();
    const double q = dr * dr + di * di;
    if (q < q1) {
      q2 = q1;
      q1 = q;
      best = p;
    } else if (q < q2) {
      q2 = q;
    }
  }
  // q1 < q2 below also rules out NaN; P == 1 leaves q2 infinite.
  constexpr double kMargin = 1.0 + 1e-9, kSmallest = 1e-250, kLargest = 1e250;
  if (q2 > q1 * kMargin && q2 >= kSmallest && q1 <= kLargest && (P == 1 || q2 <= kLargest)) return best;
  return nearestByHypot(re, im, points, P);
}

// nearest() for two received values at once: the same comparisons in the
// same order, lane by lane, without branches (the received values are noisy,
// so the branches of the one-by-one loop are mispredicted half the time).
// Lanes that fail the margin test are decided one by one by the exact rule.
using v2d = double __attribute__((vector_size(16)));
using v2m = long long __attribute__((vector_size(16)));

inline v2d select(v2m mask, v2d a, v2d b) {
  return reinterpret_cast<v2d>((reinterpret_cast<v2m>(a) & mask) | (reinterpret_cast<v2m>(b) & ~mask));
}

void nearest2(v2d zr, v2d zi, const cdouble* points, int32_t P, double* decision) {
  v2d q1 = {HUGE_VAL, HUGE_VAL};
  v2d q2 = q1;
  v2d best = {0.0, 0.0};
  for (int32_t p = 0; p < P; ++p) {
    const v2d dr = zr - points[p].real(), di = zi - points[p].imag();
    const v2d q = dr * dr + di * di;
    const v2m lt1 = q < q1;
    const v2m lt2 = q < q2;
    q2 = select(lt1, q1, select(lt2, q, q2));
    q1 = select(lt1, q, q1);
    best = select(lt1, v2d{} + static_cast<double>(p), best);
  }
  constexpr double kMargin = 1.0 + 1e-9, kSmallest = 1e-250, kLargest = 1e250;
  v2m clear = (q2 > q1 * kMargin) & (q2 >= kSmallest) & (q1 <= kLargest);
  if (P != 1) clear &= q2 <= kLargest;
  for (int l = 0; l < 2; ++l) decision[l] = clear[l] ? best[l] : nearestByHypot(zr[l], zi[l], points, P);
}

}  // namespace

void decideNearest(const cdouble* received, int64_t count, const cdouble* points, int32_t P, double* decision) {
  for (int64_t n = 0; n < count; ++n)
    decision[n] = nearest(received[n].real(), received[n].imag(), points, P);
}

BitRecoverOut hfwBitRecover(const DynArray<cdouble>& DemodulatorIn, const DemapTables& milstd) {
  HFW_CALL("hfwBitRecover");
  const int64_t N = DemodulatorIn.numel();
  const int32_t scramblerLength = milstd.scrambler.numel();
  const double* scrambler = milstd.scrambler.data();
  const cdouble* in = DemodulatorIn.data();

  DynArray<double> D = DynArray<double>::columnForOverwrite(static_cast<int32_t>(N));
  double* dec = D.data();

  if (milstd.bitsToSym <= 3.0) {
    // Phase constellations: scrambling is a rotation by multiples of 45
    // degrees, undone on the received symbols before the decision.
    Dims blocks;
    {
      HFW_CALL("reshape");
      blocks = reshapeRows(N, milstd.dataLength, shapingText("argument 'DemodulatorIn'", N, "symbols", "milstd.dataLength", milstd.dataLength));
    }
    checkScramblerLength(scramblerLength, blocks.rows);
    DynArray<cdouble> rotation = DynArray<cdouble>::column(scramblerLength);
    for (int32_t j = 0; j < scramblerLength; ++j) rotation[j] = unscrambleTurn(scrambler[j]);

    const double M = std::pow(2.0, milstd.bitsToSym);
    DynArray<double> k;
    {
      HFW_CALL("colon");
      k = colonDouble(0.0, 1.0, M - 1.0);
    }
    const int32_t P = k.numel();
    DynArray<cdouble> ideal = DynArray<cdouble>::column(P);
    for (int32_t p = 0; p < P; ++p) {
      const double theta = (kTwoPi * k[p]) / M;
      ideal[p] = cdouble(std::cos(theta), std::sin(theta));
    }
    checkPointCount(P, N);

    const int32_t rows = blocks.rows;
    int64_t j = 0;  // row of symbol t in its block
    auto derotate = [&](int64_t t, double& zr, double& zi) {
      const cdouble r = rotation[j];
      const double yr = in[t].real(), yi = in[t].imag();
      zr = yr * r.real() - yi * r.imag();
      zi = yr * r.imag() + yi * r.real();
      j = j + 1 == rows ? 0 : j + 1;
    };
    int64_t t = 0;
    for (; t + 2 <= N; t += 2) {
      double r0, i0, r1, i1;
      derotate(t, r0, i0);
      derotate(t + 1, r1, i1);
      nearest2(v2d{r0, r1}, v2d{i0, i1}, ideal.data(), P, dec + t);
    }
    for (; t < N; ++t) {
      double zr, zi;
      derotate(t, zr, zi);
      dec[t] = nearest(zr, zi, ideal.data(), P);
    }
  } else {
    // Other constellations: decide on the scrambled points, then undo the
    // exclusive-or on the decided numbers.
    const int32_t P = milstd.constellation.numel();
    checkPointCount(P, N);
    decideNearest(in, N, milstd.constellation.data(), P, dec);
    Dims blocks;
    {
      HFW_CALL("reshape");
      blocks = reshapeRows(N, milstd.dataLength, shapingText("argument 'DemodulatorIn'", N, "symbols", "milstd.dataLength", milstd.dataLength));
    }
    checkScramblerLength(scramblerLength, blocks.rows);
    const int32_t rows = blocks.rows;
    for (int64_t t = 0, j = 0; t < N; ++t, j = j + 1 == rows ? 0 : j + 1)
      dec[t] = static_cast<double>(toUint16(dec[t]) ^ toUint16(scrambler[j]));
  }

  // Demap: every symbol number is checked before any lookup.
  const int32_t demapLength = milstd.demapper.numel();
  for (int64_t t = 0; t < N; ++t) checkIndex(dec[t] + 1.0, demapLength, HFW_SITE("milstd.demapper"));
  DynArray<double> V = DynArray<double>::columnForOverwrite(static_cast<int32_t>(N));
  const double* demapper = milstd.demapper.data();
  for (int64_t t = 0; t < N; ++t) V[t] = demapper[static_cast<int64_t>(dec[t])];

  BitRecoverOut result;
  result.DemapOut = int2bin(V, milstd.bitsToSym);
  result.DemodOutDemapIn = std::move(D);
  return result;
}

}  // namespace hfw
