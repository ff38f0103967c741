// Finding a burst in a long signal: where its preamble starts and how far off
// its carrier is. This is the one place the recording receiver asks; a
// stronger acquisition replaces the functions below and nothing else.
//
// The search correlates the matched filter's output, one sample per symbol
// at every sample offset, with the first 256 symbols of the preamble's fixed
// subsection in eight pieces of 32 symbols and adds the pieces' powers: a
// carrier offset turns each piece by at most 2 pi 75 32 / 19200 = 0.79 rad at
// 75 Hz, so the sum loses little (0.4 dB), and the pieces' phase steps give
// the offset. The correlations run through FFTs, a block of samples at a time.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "params/milstd.h"

namespace hfw::chain {

using cdouble = std::complex<double>;

struct SearchHit {
  int64_t at = 0;        // index (into the searched samples) of the first reference symbol
  double metric = 0;     // 0..1: the share of the window's power the reference explains
  double carrierHz = 0;  // coarse carrier offset from the pieces' phase steps
};

class PreambleSearch {
 public:
  // `reference`: the known symbols searched for (256); L samples per symbol;
  // symbolRate in symbols/s; a hit needs metric >= threshold.
  PreambleSearch(const cdouble* reference, int L, double symbolRate, double threshold);
  ~PreambleSearch();
  PreambleSearch(const PreambleSearch&) = delete;
  PreambleSearch& operator=(const PreambleSearch&) = delete;

  // Samples the search needs beyond a candidate position.
  int64_t span() const { return static_cast<int64_t>(kPieces * kPiece) * L_; }
  // The best position in [from, to) of x (x holds at least to + span()
  // samples) whose metric reaches the threshold and is the largest within
  // +-span() of it; nothing when none does.
  bool first(const cdouble* x, int64_t from, int64_t to, SearchHit& hit);

  static constexpr int kPiece = 32;
  static constexpr int kPieces = 8;

 private:
  void metricBlock(const cdouble* x, int64_t n);  // fills metric_ and pieces_ for positions 0..n-span()
  int L_;
  double symbolRate_, threshold_;
  int64_t fftSize_;
  std::vector<cdouble> refSpectra_;  // kPieces spectra of the zero-stuffed pieces, conjugated
  std::vector<double> metric_;
  std::vector<cdouble> pieces_;      // kPieces values per position
  void* planFwd_ = nullptr;
  void* planInv_ = nullptr;
  cdouble* bufA_ = nullptr;
  cdouble* bufB_ = nullptr;
};

// Carrier offset in Hz from known symbols: `rx` one sample per symbol (already
// turned back by any coarse offset), `ref` the symbols sent, in pieces of
// `piece` symbols; the phase of each piece's correlation, unwrapped, fitted by
// a straight line over the pieces' centres.
double fitCarrier(const cdouble* rx, const cdouble* ref, int64_t n, int64_t piece, double symbolRate);

}  // namespace hfw::chain
