#include "receiver/acquire_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>


namespace hfw::receiver {

namespace {

constexpr int kWalshLen = 256;
constexpr int kLanes = 16;    // candidates held in registers by segmentSums
constexpr int kTile = 256;    // offsets per tile of partial correlations (a multiple of kLanes)
constexpr int kSub = 512;     // candidates whose metric is formed at once
constexpr float kWalsh[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};

// Sixteen floats (one AVX-512 register, two AVX2 ones).
typedef float F16 __attribute__((vector_size(64)));

inline F16 load16(const float* p) {
  F16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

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

// One segment of one Walsh pattern over a tile: z = sum over r of sign[r]
// P[r], from zero in r's order. Built like partials.
__attribute__((target_clones("avx512f", "avx2", "default"))) void patternRow(const float* __restrict p0r,
                                                                             const float* __restrict p0i,
                                                                             const float* __restrict sign,
                                                                             float* __restrict zr,
                                                                             float* __restrict zi) {
  for (int v = 0; v < kTile; ++v) {
    float a = 0.f, b = 0.f;
    for (int r = 0; r < 4; ++r) {
      a += sign[r] * p0r[r * kTile + v];
      b += sign[r] * p0i[r * kTile + v];
    }
    zr[v] = a;
    zi[v] = b;
  }
}

// The energy and differential value of kLanes candidates per step over the
// J segment rows (row j holds segment j's value at the block's candidates),
// sums taken in j's order. Built like partials.
__attribute__((target_clones("avx512f", "avx2", "default"))) void segmentSums(
    const float* const* __restrict rr, const float* const* __restrict ri, int J, int64_t B, float* __restrict e,
    float* __restrict dr, float* __restrict di) {
  for (int64_t u0 = 0; u0 < B; u0 += kLanes) {
    float ee[kLanes] = {}, xr[kLanes] = {}, xi[kLanes] = {};
    for (int v = 0; v < kLanes; ++v) ee[v] += rr[0][u0 + v] * rr[0][u0 + v] + ri[0][u0 + v] * ri[0][u0 + v];
    for (int j = 1; j < J; ++j) {
      const float* __restrict ar = rr[j] + u0;
      const float* __restrict ai = ri[j] + u0;
      const float* __restrict br = rr[j - 1] + u0;
      const float* __restrict bi = ri[j - 1] + u0;
      for (int v = 0; v < kLanes; ++v) {
        ee[v] += ar[v] * ar[v] + ai[v] * ai[v];
        xr[v] += ar[v] * br[v] + ai[v] * bi[v];
        xi[v] += ai[v] * br[v] - ar[v] * bi[v];
      }
    }
    for (int v = 0; v < kLanes; ++v) {
      e[u0 + v] = ee[v];
      dr[u0 + v] = xr[v];
      di[u0 + v] = xi[v];
    }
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

  // H[w][q](u): segment q of Walsh pattern slot w correlated at offset u,
  // sum over r of W[d][r] P[q][r](u). Segment j = parts i + q at candidate t
  // is H[slot(d_i)][q](t + 256 i L). Held in rings of `cap` offsets (offset
  // u at u mod cap), the first kSub of each repeated past its end so that
  // any kSub offsets in a row lie together; a multiple of kTile, holding
  // every offset a block of candidates reads and the tile computed last.
  const int64_t span = static_cast<int64_t>(kWalshLen) * (nFixa - 1) * L;
  const int64_t cap = (span + kSub + 2 * kTile - 1) / kTile * kTile;
  const std::size_t stride = static_cast<std::size_t>(cap + kSub + kLanes);
  const std::size_t rows = static_cast<std::size_t>(used * parts);
  std::vector<float> hr(rows * stride), hi(hr.size());
  auto row = [&](std::vector<float>& h, int w, int q) {
    return h.data() + static_cast<std::size_t>(w * parts + q) * stride;
  };
  const int64_t reach = static_cast<int64_t>(kWalshLen) * L;  // x beyond an offset
  std::vector<float> xr(static_cast<std::size_t>(kTile + reach)), xi(xr.size());
  std::vector<float> pr(static_cast<std::size_t>(seqs * kTile)), pi(pr.size());
  std::vector<float> e(kSub), dr(kSub), di(kSub);
  std::vector<const float*> rr(static_cast<std::size_t>(J)), ri(rr.size());

  int64_t done = 0;  // offsets [0, done) computed
  for (int64_t t0 = 0; t0 < T; t0 += kSub) {
    const int64_t B = std::min<int64_t>(kSub, T - t0);
    // The offsets this block reads, a tile at a time.
    for (; done < t0 + B + span; done += kTile) {
      const int64_t u0 = done;
      const int64_t nx = std::min<int64_t>(static_cast<int64_t>(xr.size()), n - u0);
      for (int64_t k = 0; k < nx; ++k) {
        xr[static_cast<std::size_t>(k)] = static_cast<float>(x[static_cast<int32_t>(u0 + k)].real());
        xi[static_cast<std::size_t>(k)] = static_cast<float>(x[static_cast<int32_t>(u0 + k)].imag());
      }
      std::fill(xr.begin() + std::max<int64_t>(nx, 0), xr.end(), 0.f);
      std::fill(xi.begin() + std::max<int64_t>(nx, 0), xi.end(), 0.f);
      partials(xr.data(), xi.data(), offs.data(), cr.data(), ci.data(), seqs, taps, pr.data(), pi.data());
      const int64_t at = u0 % cap;
      for (int w = 0; w < used; ++w) {
        const float* sign = kWalsh[patterns[static_cast<std::size_t>(w)]];
        for (int q = 0; q < parts; ++q) {
          float* __restrict zr = row(hr, w, q) + at;
          float* __restrict zi = row(hi, w, q) + at;
          patternRow(&pr[static_cast<std::size_t>(q * 4 * kTile)], &pi[static_cast<std::size_t>(q * 4 * kTile)], sign,
                     zr, zi);
          if (at < kSub) {
            std::copy(zr, zr + kTile, zr + cap);
            std::copy(zi, zi + kTile, zi + cap);
          }
        }
      }
    }

    // The metric of the block's candidates.
    for (int j = 0; j < J; ++j) {
      const int i = j / parts, q = j % parts;
      const int64_t at = (t0 + static_cast<int64_t>(kWalshLen) * i * L) % cap;
      rr[static_cast<std::size_t>(j)] = row(hr, slot[dibits[i]], q) + at;
      ri[static_cast<std::size_t>(j)] = row(hi, slot[dibits[i]], q) + at;
    }
    segmentSums(rr.data(), ri.data(), J, B, e.data(), dr.data(), di.data());
    for (int64_t u = 0; u < B; ++u) {
      const std::size_t k = static_cast<std::size_t>(u);
      if (!(e[k] > 0)) continue;  // metric 0
      const double den = static_cast<double>(e[k]) * (J - 1) / J;
      // The root of the sum of squares is within a few units of the last
      // place of the hypotenuse; only a candidate that may come near the
      // largest metric or the strongest candidate takes the hypotenuse.
      const double rough = std::sqrt(static_cast<double>(dr[k]) * dr[k] + static_cast<double>(di[k]) * di[k]);
      const double margin = 1 - 1e-9;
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
