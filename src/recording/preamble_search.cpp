/*
 * Finds a known symbol sequence in oversampled samples and measures the carrier offset from it.
 * The constructor prepares one conjugated spectrum per reference piece; metricBlock multiplies a
 * block's spectrum by each and leaves the results in metric_ and pieces_, which first reads
 * straight afterwards. These members and the FFT buffers are overwritten by each block, so one
 * object must not serve two threads at once. fitCarrier stands apart and refines the offset from
 * symbols already aligned.
 */
#include "recording/preamble_search.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace hfw::chain {

namespace {
// FFTW's planner is not thread-safe; every plan here is made under this lock.
std::mutex& planLock() {
  static std::mutex m;
  return m;
}
}  // namespace

PreambleSearch::PreambleSearch(const cdouble* reference, int L, double symbolRate, double threshold)
    : L_(L), symbolRate_(symbolRate), threshold_(threshold) {
  // At L = 5 the span is 1280 samples and 32768 is kept; it doubles only once four spans exceed
  // it. The margin also lets the second pass in first, at most two spans long, fit one block.
  fftSize_ = 32768;
  while (fftSize_ < 4 * span()) fftSize_ *= 2;
  const auto N = static_cast<std::size_t>(fftSize_);
  bufA_ = reinterpret_cast<cdouble*>(fftw_malloc(sizeof(cdouble) * N));
  bufB_ = reinterpret_cast<cdouble*>(fftw_malloc(sizeof(cdouble) * N));
  {
    std::lock_guard<std::mutex> lock(planLock());
    // Both plans work in place and are tied to these buffers, so the buffers must live as long as
    // the plans.
    planFwd_ = fftw_plan_dft_1d(static_cast<int>(N), reinterpret_cast<fftw_complex*>(bufA_),
                                reinterpret_cast<fftw_complex*>(bufA_), FFTW_FORWARD, FFTW_ESTIMATE);
    planInv_ = fftw_plan_dft_1d(static_cast<int>(N), reinterpret_cast<fftw_complex*>(bufB_),
                                reinterpret_cast<fftw_complex*>(bufB_), FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  refSpectra_.assign(N * kPieces, cdouble(0, 0));
  for (int s = 0; s < kPieces; ++s) {
    std::fill(bufA_, bufA_ + N, cdouble(0, 0));
    // Each piece keeps its offset within the whole reference, so all pieces of a preamble starting
    // at t peak at the same index t.
    for (int k = 0; k < kPiece; ++k) bufA_[static_cast<std::size_t>((s * kPiece + k) * L_)] = reference[s * kPiece + k];
    fftw_execute(static_cast<fftw_plan>(planFwd_));
    // The conjugate turns the product into a correlation; dividing by N here makes up for FFTW's
    // unnormalised inverse.
    for (std::size_t i = 0; i < N; ++i) refSpectra_[static_cast<std::size_t>(s) * N + i] = std::conj(bufA_[i]) / static_cast<double>(N);
  }
}

PreambleSearch::~PreambleSearch() {
  // Destroying a plan needs the lock too: of FFTW's calls only execution is thread-safe.
  std::lock_guard<std::mutex> lock(planLock());
  fftw_destroy_plan(static_cast<fftw_plan>(planFwd_));
  fftw_destroy_plan(static_cast<fftw_plan>(planInv_));
  fftw_free(bufA_);
  fftw_free(bufB_);
}

// Needs span() <= n <= fftSize_. The FFT correlation is circular, but positions up to n - span()
// never reach past the block's end, so none of those kept wraps round.
void PreambleSearch::metricBlock(const cdouble* x, int64_t n) {
  const auto N = static_cast<std::size_t>(fftSize_);
  const int64_t positions = n - span() + 1;
  std::fill(bufA_, bufA_ + N, cdouble(0, 0));
  std::copy(x, x + n, bufA_);
  fftw_execute(static_cast<fftw_plan>(planFwd_));
  metric_.assign(static_cast<std::size_t>(positions), 0.0);
  pieces_.assign(static_cast<std::size_t>(positions) * kPieces, cdouble(0, 0));
  for (int s = 0; s < kPieces; ++s) {
    const cdouble* g = refSpectra_.data() + static_cast<std::size_t>(s) * N;
    for (std::size_t i = 0; i < N; ++i) bufB_[i] = bufA_[i] * g[i];
    fftw_execute(static_cast<fftw_plan>(planInv_));
    for (int64_t t = 0; t < positions; ++t) {
      const cdouble c = bufB_[t];
      pieces_[static_cast<std::size_t>(t * kPieces + s)] = c;
      metric_[static_cast<std::size_t>(t)] += std::norm(c);
    }
  }
  // Window power at the reference's symbol positions: strided running sums.
  std::vector<double> P(static_cast<std::size_t>(n));
  // P[i] sums the powers at i, i - L, i - 2L and so on, so one subtraction gives the power of the
  // 256 samples a position uses.
  for (int64_t i = 0; i < n; ++i) P[static_cast<std::size_t>(i)] = std::norm(x[i]) + (i >= L_ ? P[static_cast<std::size_t>(i - L_)] : 0.0);
  const int64_t last = static_cast<int64_t>(kPieces * kPiece - 1) * L_;
  for (int64_t t = 0; t < positions; ++t) {
    const double e = P[static_cast<std::size_t>(t + last)] - (t >= L_ ? P[static_cast<std::size_t>(t - L_)] : 0.0);
    // With unit-power reference symbols, Cauchy-Schwarz bounds each piece's power by kPiece times
    // its window power, which keeps the ratio within 0..1. A silent window gives 0 instead of a
    // division by zero.
    metric_[static_cast<std::size_t>(t)] = e > 0 ? metric_[static_cast<std::size_t>(t)] / (kPiece * e) : 0.0;
  }
}

bool PreambleSearch::first(const cdouble* x, int64_t from, int64_t to, SearchHit& hit) {
  // Blocks overlap by span() - 1 samples, so no position is skipped: at L = 5 each advances 31489
  // positions.
  const int64_t step = fftSize_ - span() + 1;  // positions per block
  int64_t found = -1;
  for (int64_t b = from; b < to && found < 0; b += step) {
    const int64_t n = std::min<int64_t>(fftSize_, to - b + span());
    metricBlock(x + b, n);
    const int64_t positions = static_cast<int64_t>(metric_.size());
    for (int64_t t = 0; t < positions && b + t < to; ++t)
      if (metric_[static_cast<std::size_t>(t)] >= threshold_) {
        found = b + t;
        break;
      }
  }
  if (found < 0) return false;
  // The largest metric within a reference's span after the first crossing.
  const int64_t end = std::min(found + span(), to);
  // Computed afresh from the crossing, since the peak may lie beyond the block that held it; from
  // here metric_ and pieces_ are indexed relative to found.
  metricBlock(x + found, end - found + span());
  std::size_t best = 0;
  for (std::size_t t = 1; t < metric_.size() && static_cast<int64_t>(t) < end - found; ++t)
    if (metric_[t] > metric_[best]) best = t;
  hit.at = found + static_cast<int64_t>(best);
  hit.metric = metric_[best];
  // Summing the products before taking the angle weights each phase step by its pieces' strength
  // and avoids unwrapping.
  cdouble d(0, 0);
  for (int s = 0; s + 1 < kPieces; ++s)
    d += pieces_[best * kPieces + static_cast<std::size_t>(s + 1)] * std::conj(pieces_[best * kPieces + static_cast<std::size_t>(s)]);
  // A step of 0.785 rad at 19200 symbols/s gives 75 Hz; steps beyond pi alias, so the range there
  // is +-300 Hz.
  hit.carrierHz = std::arg(d) * symbolRate_ / (2 * std::numbers::pi * kPiece);
  return true;
}

// Symbols after the last whole piece are ignored, and fewer than two pieces give 0, as no slope
// exists. Unwrapping holds only while the phase moves less than pi per piece, hence the coarse
// correction beforehand.
double fitCarrier(const cdouble* rx, const cdouble* ref, int64_t n, int64_t piece, double symbolRate) {
  const int64_t pieces = n / piece;
  if (pieces < 2) return 0;
  std::vector<double> ph(static_cast<std::size_t>(pieces));
  for (int64_t j = 0; j < pieces; ++j) {
    cdouble z(0, 0);
    for (int64_t k = j * piece; k < (j + 1) * piece; ++k) z += rx[k] * std::conj(ref[k]);
    double p = std::arg(z);
    if (j > 0) {
      const double prev = ph[static_cast<std::size_t>(j - 1)];
      while (p - prev > std::numbers::pi) p -= 2 * std::numbers::pi;
      while (p - prev < -std::numbers::pi) p += 2 * std::numbers::pi;
    }
    ph[static_cast<std::size_t>(j)] = p;
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int64_t j = 0; j < pieces; ++j) {
    const double x = static_cast<double>(j), y = ph[static_cast<std::size_t>(j)];
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double m = static_cast<double>(pieces);
  // Least-squares slope; with at least two pieces the denominator is positive. For 32-symbol
  // pieces at 19200 symbols/s, 0.1 rad per piece is about 9.5 Hz.
  const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);  // rad per piece
  return slope * symbolRate / (2 * std::numbers::pi * static_cast<double>(piece));
}

}  // namespace hfw::chain
