#include "demod/bit_recover.h"

#include <cmath>
#include <cstdint>

#include "params/bits.h"
#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/fast_hypot.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"

namespace hfw {

namespace {

constexpr double kPi = 3.141592653589793;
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

  DynArray<double> D = DynArray<double>::column(static_cast<int32_t>(N));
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
    for (int32_t j = 0; j < scramblerLength; ++j) {
      const double a = -kPi * scrambler[j] / 4.0;
      rotation[j] = cdouble(std::cos(a), std::sin(a));
    }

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
    for (int64_t t = 0, j = 0; t < N; ++t, j = j + 1 == rows ? 0 : j + 1) {
      const cdouble r = rotation[j];
      const double yr = in[t].real(), yi = in[t].imag();
      const double zr = yr * r.real() - yi * r.imag();
      const double zi = yr * r.imag() + yi * r.real();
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
  DynArray<double> V = DynArray<double>::column(static_cast<int32_t>(N));
  const double* demapper = milstd.demapper.data();
  for (int64_t t = 0; t < N; ++t) V[t] = demapper[static_cast<int64_t>(dec[t])];

  BitRecoverOut result;
  result.DemapOut = int2bin(V, milstd.bitsToSym);
  result.DemodOutDemapIn = std::move(D);
  return result;
}

}  // namespace hfw
