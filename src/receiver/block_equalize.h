// One data block equalised in the frequency domain: the block with its closing
// probe is one period of a circular convolution (the probe before it is the
// cyclic prefix), and soft interference cancellation estimates each symbol
// from what the other symbols' means do not explain.
#pragma once

#include <cstdint>
#include <vector>

#include "receiver/channel_track.h"
#include "modem/constellation.h"
#include "receiver/fft.h"
#include "receiver/symbol_stream.h"

namespace hfw::receiver {

class BlockEqualizer {
 public:
  // dataLength data symbols and probeLength probe symbols per period; the
  // kept taps `lags` (A = -lags.front() at most before the reference tap);
  // sigma2 the noise variance per symbol.
  BlockEqualizer(int64_t dataLength, int64_t probeLength, const std::vector<int>& lags, int A, double sigma2);

  // The block whose data start at stream symbol ds, against the symbols'
  // current means and variances in st and the channel over time: its
  // estimates (unbiased) and their noise variances.
  void equalize(SymbolStream& st, const ChannelTrack& track, int64_t ds, cdouble* out, double* outVar);

 private:
  int64_t dataLen_;
  int N_;
  std::vector<int> lags_;
  int A_;
  double sigma2_;
  int Ks_;
  Fft fft_;
  int lagLo_, lagHi_;  // the smallest and largest lag
  std::vector<cdouble> hbar_, hseg_;
  std::vector<double> hsum2_;
  // The kept taps' phase ramps over the period, exp(-2 pi i f lag / N), split
  // into real and imaginary parts (tap by tap, N values each), and the
  // channel's frequency response of a segment made from them.
  std::vector<double> rampRe_, rampIm_, hfRe_, hfIm_;
  // The channel over the window tap by tap (real, imaginary), the symbols'
  // means over the window and its lags, and the residual, split into real and
  // imaginary parts for vector lanes.
  std::vector<double> hre_, him_, wt_, sre_, sim_, er_, ei_;
};

// The residual er + i ei less, tap by tap, each tap's channel (hre + i him,
// n values per tap) times the symbols' means at its lag (symbol i - lags[j]
// at sre[i - lags[j] + lagHi]); vector lanes along the symbols.
void subtractThroughTaps(int taps, int n, const int* lags, int lagHi, const double* hre, const double* him,
                         const double* sre, const double* sim, double* er, double* ei);

// The next pass's symbol means and variances of one block (dataLength symbols
// from stream symbol ds) from this pass's estimates. Below about 3 dB (a noise
// variance above kFeedbackLimit, set for the four phase points and scaled by
// the alphabet's squared minimum distance) estimates would mostly feed their
// own noise back: such symbols get mean 0 and the alphabet's mean energy as
// variance. With judgeSettled, returns
// whether the means moved by far less than the block's noise (the block is
// then settled: a further pass would see nearly the same means).
bool symbolMeansFromEstimates(SymbolStream& st, const Constellation& alphabet, int64_t ds, int64_t dataLength,
                              const cdouble* out, const double* outVar, bool judgeSettled,
                              std::vector<cdouble>& before);

}  // namespace hfw::receiver
