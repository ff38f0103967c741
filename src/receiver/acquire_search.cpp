#include "receiver/acquire_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>


namespace hfw::receiver {

namespace {

constexpr int kWalshLen = 256;
constexpr int kTile = 256;    // offsets per tile of partial correlations
constexpr float kWalsh[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};

// Sixteen floats (one AVX-512 register, two AVX2 ones).
typedef float F16 __attribute__((vector_size(64)));

// Sixteen floats from p. An expression rather than a function: clang refuses
// a function returning a 64-byte vector into the clones built without
// AVX-512 (the return would change the calling convention).
#define load16(p)                     \
  __extension__({                     \
    F16 v_;                           \
    std::memcpy(&v_, (p), sizeof v_); \
    v_;                               \
  })

// The partial correlations of one tile of offsets: for every sequence s
// (segment q, residue r: s = 4 q + r) and offset v < kTile,
// p[s][v] = sum over k of x[v + offs[s][k]] c[s][k], the sum taken in k's
// order from zero; two vectors of offsets at a time, so that two chains of
// sums overlap. Built for AVX-512 and AVX2 as well as the baseline and
// chosen at load time; each element sees the same products and sums in the
// same order either way (no contraction), so the results agree.
__attribute__((target_clones("avx512f", "avx2", "default"))) void partials(
    const float* __restrict xr, const float* __restrict xi, const int64_t* __restrict offs,
    const float* __restrict cr, const float* __restrict ci, int seqs, int taps, float* __restrict pr,
    float* __restrict pi) {
  for (int s = 0; s < seqs; ++s)
    for (int u0 = 0; u0 < kTile; u0 += 32) {
      F16 ar0 = {}, ai0 = {}, ar1 = {}, ai1 = {};
      for (int k = 0; k < taps; ++k) {
        const int64_t o = offs[s * taps + k] + u0;
        const float a = cr[s * taps + k], b = ci[s * taps + k];
        const F16 yr0 = load16(xr + o), yi0 = load16(xi + o);
        const F16 yr1 = load16(xr + o + 16), yi1 = load16(xi + o + 16);
        ar0 += yr0 * a - yi0 * b;
        ai0 += yr0 * b + yi0 * a;
        ar1 += yr1 * a - yi1 * b;
        ai1 += yr1 * b + yi1 * a;
      }
      std::memcpy(pr + s * kTile + u0, &ar0, sizeof ar0);
      std::memcpy(pi + s * kTile + u0, &ai0, sizeof ai0);
      std::memcpy(pr + s * kTile + u0 + 16, &ar1, sizeof ar1);
      std::memcpy(pi + s * kTile + u0 + 16, &ai1, sizeof ai1);
    }
}

// One segment of each Walsh pattern used over a tile: z[w] = sum over r of
// W[pattern w][r] P[r], from zero in r's order (the patterns alike in their
// first two signs share that sum). Built like partials.
__attribute__((target_clones("avx512f", "avx2", "default"))) void patternRows(const float* __restrict pr,
                                                                              const float* __restrict pi,
                                                                              const int* __restrict patterns,
                                                                              int used, float* const* __restrict zr,
                                                                              float* const* __restrict zi,
                                                                              int64_t at) {
  const F16 zero = {};
  for (int v = 0; v < kTile; v += 16) {
    const F16 r0 = load16(pr + v), r1 = load16(pr + kTile + v), r2 = load16(pr + 2 * kTile + v),
              r3 = load16(pr + 3 * kTile + v);
    const F16 i0 = load16(pi + v), i1 = load16(pi + kTile + v), i2 = load16(pi + 2 * kTile + v),
              i3 = load16(pi + 3 * kTile + v);
    const F16 plusR = (zero + r0) + r1, minusR = (zero + r0) - r1;
    const F16 plusI = (zero + i0) + i1, minusI = (zero + i0) - i1;
    for (int w = 0; w < used; ++w) {
      const float* sign = kWalsh[patterns[w]];
      F16 a = sign[1] > 0 ? plusR : minusR, b = sign[1] > 0 ? plusI : minusI;
      a = sign[2] > 0 ? a + r2 : a - r2;
      b = sign[2] > 0 ? b + i2 : b - i2;
      a = sign[3] > 0 ? a + r3 : a - r3;
      b = sign[3] > 0 ? b + i3 : b - i3;
      std::memcpy(zr[w] + at + v, &a, sizeof a);
      std::memcpy(zi[w] + at + v, &b, sizeof b);
    }
  }
}

// One Walsh symbol's segments (rows q < parts of H, one tile of offsets)
// added to the running sums of the tile of candidates that meet them there:
// energy e, differential value (dr, di) and the last segment (sr, si), in
// the segments' order; `first`: the candidates' first symbol, which starts
// the sums. 32 candidates a step, in two chains. Built like partials.
__attribute__((target_clones("avx512f", "avx2", "default"))) void symbolSums(
    const float* __restrict hr, const float* __restrict hi, int parts, bool first, float* __restrict e,
    float* __restrict dr, float* __restrict di, float* __restrict sr, float* __restrict si) {
  const F16 zero = {};
  for (int v = 0; v < kTile; v += 32) {
    F16 e0, e1, xr0, xr1, xi0, xi1, br0, br1, bi0, bi1;
    int q = 0;
    if (first) {
      br0 = load16(hr + v);
      bi0 = load16(hi + v);
      br1 = load16(hr + v + 16);
      bi1 = load16(hi + v + 16);
      e0 = zero + (br0 * br0 + bi0 * bi0);
      e1 = zero + (br1 * br1 + bi1 * bi1);
      xr0 = xr1 = xi0 = xi1 = zero;
      q = 1;
    } else {
      e0 = load16(e + v), e1 = load16(e + v + 16);
      xr0 = load16(dr + v), xr1 = load16(dr + v + 16);
      xi0 = load16(di + v), xi1 = load16(di + v + 16);
      br0 = load16(sr + v), br1 = load16(sr + v + 16);
      bi0 = load16(si + v), bi1 = load16(si + v + 16);
    }
    for (; q < parts; ++q) {
      const F16 ar0 = load16(hr + q * kTile + v), ai0 = load16(hi + q * kTile + v);
      const F16 ar1 = load16(hr + q * kTile + v + 16), ai1 = load16(hi + q * kTile + v + 16);
      e0 += ar0 * ar0 + ai0 * ai0;
      xr0 += ar0 * br0 + ai0 * bi0;
      xi0 += ai0 * br0 - ar0 * bi0;
      e1 += ar1 * ar1 + ai1 * ai1;
      xr1 += ar1 * br1 + ai1 * bi1;
      xi1 += ai1 * br1 - ar1 * bi1;
      br0 = ar0;
      bi0 = ai0;
      br1 = ar1;
      bi1 = ai1;
    }
    std::memcpy(e + v, &e0, sizeof e0);
    std::memcpy(e + v + 16, &e1, sizeof e1);
    std::memcpy(dr + v, &xr0, sizeof xr0);
    std::memcpy(dr + v + 16, &xr1, sizeof xr1);
    std::memcpy(di + v, &xi0, sizeof xi0);
    std::memcpy(di + v + 16, &xi1, sizeof xi1);
    std::memcpy(sr + v, &br0, sizeof br0);
    std::memcpy(sr + v + 16, &br1, sizeof br1);
    std::memcpy(si + v, &bi0, sizeof bi0);
    std::memcpy(si + v + 16, &bi1, sizeof bi1);
  }
}

// Which of a tile's B candidates the metric loop must look at: keep[u] = 0
// where the candidate's energy is not positive, or where its ratio falls
// clearly below the cuts the loop applies (topCut, and thresholdCut or
// absCut), from the running maxima at the tile's start. Those maxima only grow
// within the tile, and the test here drops a candidate only a millionth or
// more below a cut (compared squared, without the loop's root and division,
// so that it runs on vector lanes), so the loop drops it too; the loop works
// every other one out exactly as before. Built like partials.
__attribute__((target_clones("avx512f", "avx2", "default"))) void tileKeeps(
    const float* __restrict e, const float* __restrict dr, const float* __restrict di, int64_t B, int J,
    double topCut, double thresholdCut, double absCut, unsigned char* __restrict keep) {
  constexpr double kClear = 1 - 1e-6;
  const bool top = topCut > 0, thr = thresholdCut > 0, abs = absCut > 0;
  const double top2 = top ? topCut * topCut * kClear : 0, thr2 = thr ? thresholdCut * thresholdCut * kClear : 0;
  const double abs2 = abs ? absCut * absCut * kClear : 0;
  for (int64_t k = 0; k < B; ++k) {
    const double den = static_cast<double>(e[k]) * (J - 1) / J;
    const double q = static_cast<double>(dr[k]) * dr[k] + static_cast<double>(di[k]) * di[k];
    const double den2 = den * den;
    const bool dropped = (!(e[k] > 0)) | ((q < top2 * den2) & ((q < thr2 * den2) | (q < abs2)));
    keep[k] = static_cast<unsigned char>(!dropped);
  }
}

}  // namespace

PreambleCandidate searchFixedSubsection(const DynArray<cdouble>& x, int64_t L, int G, const cdouble* pn,
                                        const int* dibits, int nFixa, double threshold) {
  PreambleCandidate out;
  const int64_t n = x.numel();
  const int parts = kWalshLen / G;  // segments per Walsh symbol
  const int taps = G / 4;           // symbols of one residue class in a segment
  const int seqs = parts * 4;
  const int J = nFixa * parts;
  const int64_t T = n - static_cast<int64_t>(kWalshLen * nFixa - 1) * L;  // candidates
  if (T <= 0) return out;

  // The Walsh patterns the subsection uses, numbered in order of first use.
  int slot[4] = {-1, -1, -1, -1};
  int used = 0;
  std::vector<int> patterns;
  for (int i = 0; i < nFixa; ++i)
    if (slot[dibits[i]] < 0) {
      slot[dibits[i]] = used++;
      patterns.push_back(dibits[i]);
    }

  // Taps of the partial correlations: sequence s = 4 q + r holds the
  // symbols G q + r + 4 k of pn, conjugated.
  std::vector<int64_t> offs(static_cast<std::size_t>(seqs * taps));
  std::vector<float> cr(offs.size()), ci(offs.size());
  for (int q = 0; q < parts; ++q)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < taps; ++k) {
        const std::size_t at = static_cast<std::size_t>((q * 4 + r) * taps + k);
        const int m = G * q + r + 4 * k;
        offs[at] = static_cast<int64_t>(m) * L;
        cr[at] = static_cast<float>(pn[m].real());
        ci[at] = static_cast<float>(-pn[m].imag());
      }

  // A tile of offsets u at a time: the partial correlations there, then
  // H[w][q](u), segment q of Walsh pattern slot w correlated at u (the sum
  // over r of W[d][r] P[q][r](u)). Segment j = parts i + q of candidate t is
  // H[slot(d_i)][q](t + 256 i L), so the tile's H carries symbol i of the
  // candidates one tile of 256 i L before it: added to their running sums,
  // the symbols of each candidate come in order. Tiles align with the
  // distance 256 L, so candidates go by whole tiles; a candidate tile's sums
  // are complete once its last symbol is in, `span` offsets later, and its
  // sums' slot is then free again.
  static_assert(kTile == kWalshLen, "candidate tiles align with the Walsh symbols");
  const int64_t span = static_cast<int64_t>(kWalshLen) * (nFixa - 1) * L;
  const int64_t slots = (nFixa - 1) * L + 1;  // candidate tiles under way at once
  constexpr std::size_t kT = kTile;
  std::vector<float> sums(static_cast<std::size_t>(slots) * 5 * kT);
  const int64_t reach = static_cast<int64_t>(kWalshLen) * L;  // x beyond an offset
  // x in single precision, a window of 16 tiles and their reach at a time.
  std::vector<float> xr(static_cast<std::size_t>(16 * kTile + reach)), xi(xr.size());
  int64_t xBase = -static_cast<int64_t>(xr.size());
  std::vector<float> pr(static_cast<std::size_t>(seqs) * kT), pi(pr.size());
  std::vector<float> hr(static_cast<std::size_t>(used * parts) * kT), hi(hr.size());
  std::vector<float*> zr(4), zi(4);
  unsigned char keep[kTile];

  for (int64_t u0 = 0; u0 < T + span; u0 += kTile) {
    if (u0 + kTile + reach > xBase + static_cast<int64_t>(xr.size())) {  // the window moves to u0
      xBase = u0;
      const int64_t nx = std::min<int64_t>(static_cast<int64_t>(xr.size()), n - u0);
      for (int64_t k = 0; k < nx; ++k) {
        xr[static_cast<std::size_t>(k)] = static_cast<float>(x[static_cast<int32_t>(u0 + k)].real());
        xi[static_cast<std::size_t>(k)] = static_cast<float>(x[static_cast<int32_t>(u0 + k)].imag());
      }
      std::fill(xr.begin() + std::max<int64_t>(nx, 0), xr.end(), 0.f);
      std::fill(xi.begin() + std::max<int64_t>(nx, 0), xi.end(), 0.f);
    }
    partials(xr.data() + (u0 - xBase), xi.data() + (u0 - xBase), offs.data(), cr.data(), ci.data(), seqs, taps,
             pr.data(), pi.data());
    for (int q = 0; q < parts; ++q) {
      for (int w = 0; w < used; ++w) {
        zr[static_cast<std::size_t>(w)] = &hr[static_cast<std::size_t>(w * parts + q) * kT];
        zi[static_cast<std::size_t>(w)] = &hi[static_cast<std::size_t>(w * parts + q) * kT];
      }
      patternRows(&pr[static_cast<std::size_t>(q * 4) * kT], &pi[static_cast<std::size_t>(q * 4) * kT],
                  patterns.data(), used, zr.data(), zi.data(), 0);
    }
    for (int i = 0; i < nFixa; ++i) {
      const int64_t t0 = u0 - static_cast<int64_t>(kWalshLen) * i * L;
      if (t0 < 0 || t0 >= T) continue;
      float* at = &sums[static_cast<std::size_t>((t0 / kTile) % slots) * 5 * kT];
      const std::size_t w = static_cast<std::size_t>(slot[dibits[i]] * parts) * kT;
      symbolSums(&hr[w], &hi[w], parts, i == 0, at, at + kT, at + 2 * kT, at + 3 * kT, at + 4 * kT);
    }

    // The metric of the candidates whose sums are complete.
    const int64_t t0 = u0 - span;
    if (t0 < 0 || t0 >= T) continue;
    const float* e = &sums[static_cast<std::size_t>((t0 / kTile) % slots) * 5 * kT];
    const float* dr = e + kT;
    const float* di = e + 2 * kT;
    const int64_t B = std::min<int64_t>(kTile, T - t0);
    const double margin = 1 - 1e-9;
    tileKeeps(e, dr, di, B, J, out.topRho * margin, threshold * margin, out.bestAbs * margin, keep);
    for (int64_t u = 0; u < B; ++u) {
      const std::size_t k = static_cast<std::size_t>(u);
      if (!keep[k]) continue;
      if (!(e[k] > 0)) continue;  // metric 0
      const double den = static_cast<double>(e[k]) * (J - 1) / J;
      // The root of the sum of squares is within a few units of the last
      // place of the hypotenuse; only a candidate that may come near the
      // largest metric or the strongest candidate takes the hypotenuse.
      const double rough = std::sqrt(static_cast<double>(dr[k]) * dr[k] + static_cast<double>(di[k]) * di[k]);
      if (rough / den < out.topRho * margin && (rough / den < threshold * margin || rough < out.bestAbs * margin))
        continue;
      const double d = std::hypot(static_cast<double>(dr[k]), static_cast<double>(di[k]));
      const double rho = d / den;
      out.topRho = std::max(out.topRho, rho);
      if (rho >= threshold && d > out.bestAbs) {
        out.bestAbs = d;
        out.bestRho = rho;
        out.best = t0 + u;
      }
    }
  }
  return out;
}

}  // namespace hfw::receiver
