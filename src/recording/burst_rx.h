// Receiving a recording: every burst in a long signal found, its waveform
// identifier (WID) read from its preamble, equalised and decoded. The signal
// arrives in pieces (push), so a recording of any length passes in memory
// bounded by its longest burst.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recording/preamble_search.h"
#include "params/milstd.h"
#include "params/var_shapping.h"

namespace hfw::chain {

struct RecordingConfig {
  // The preamble's shape (not in the WID) and the receive filter; the
  // defaults are the link's.
  double M = 1, N_tlc = 0, N_fixa = 9;
  double rolloffFactor = 0.35, pulseDelay = 6, oversamplingFactor = 5;
  double threshold = 0.3;      // preamble search metric (0..1) a candidate needs (hfwAcquire then confirms it)
  double searchHz = 90;        // carrier offsets hfwAcquire searches: +-searchHz
  double probeThreshold = 0.1;  // a block counts while its closing probe explains this share of its power
  // Soft demapper, as the link's field `demapper`: "maxlog" (nearest point of
  // each bit value) or "exact" (sum over all points); they differ on the QAM
  // waveforms 8 to 10 only. receiveRecording checks it by the link's rule.
  std::string demapper = "maxlog";
  // Data seeds: burst n (counted from 1 in the order found) carries the bits
  // of seed + n - 1, as `hfwsim tx` makes them; empty: no error count.
  std::optional<double> seed;
  // Or the bursts a file lists (a SigMF file hfw wrote): where each begins
  // (samples at L x symbolRate) and its data seed. A burst found within the
  // margin of a listed start is compared with that one's bits.
  struct Known {
    int64_t start = 0;
    double seed = 0;
  };
  std::vector<Known> known;
};

struct BurstReport {
  int index = 0;              // 1, 2, ... in the order found
  int64_t start = 0;          // sample (at L x symbolRate, from the recording's first) of the first preamble symbol
  double startSeconds = 0;
  double carrierHz = 0;       // carrier offset found and removed
  double clockPpm = 0;        // clock offset found from the probes' drift and resampled away (0 below 2 ppm)
  double esnoDb = 0;          // Es/N0 estimated on the probes
  double snrDb = 0;           // the same as SNR in 1.25 x the symbol rate (Es/N0 - 0.97 dB)
  double merDb = 0;           // the equaliser's decision-directed MER
  double searchMetric = 0;
  int waveform = 0;           // what the WID said: the waveform (5..10),
  std::string modointer;      // the interleaver mode
  int codLength = 0;
  int64_t frames = 0;         // whole interleaver frames decoded
  int64_t blocks = 0;         // data blocks whose closing probe was found
  int64_t bits = 0;           // decoded data bits
  std::optional<int64_t> bitErrors;  // against the data seed's bits
  std::optional<double> ber;
  int sentAs = 0;             // the listed burst it matched (1, 2, ...; 0: none, or no list)
  double seconds = 0;         // time spent on this burst after the search
  std::vector<double> decoded;  // the data bits (0/1)
};

// Time per stage over a whole recording, seconds.
struct RecordingTimes {
  double filter = 0, search = 0, acquire = 0, equalise = 0, decode = 0;
};

class RecordingReceiver {
 public:
  using OnBurst = std::function<void(const BurstReport&)>;
  RecordingReceiver(const RecordingConfig& config, OnBurst onBurst);
  ~RecordingReceiver();

  // Complex baseband at oversamplingFactor x symbolRate.
  void push(const cdouble* x, std::size_t n);
  // The recording has ended: the bursts still in the buffer are received.
  void finish();

  double sampleRate() const;
  int64_t samplesSeen() const { return seen_; }
  int bursts() const { return count_; }
  const RecordingTimes& times() const { return times_; }
  // The most samples held at once (raw and filtered).
  int64_t peakBuffered() const { return peak_; }

 private:
  struct Impl;
  void work(bool ending);
  bool tryBurst(bool ending);
  std::unique_ptr<Impl> impl_;
  OnBurst onBurst_;
  int64_t seen_ = 0, peak_ = 0;
  int count_ = 0;
  RecordingTimes times_;
};

}  // namespace hfw::chain
