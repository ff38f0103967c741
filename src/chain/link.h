// One link, configuration to coded bits, natively: the ten blocks run in
// chain order with a NativeHost, the receive stages are compared with their
// transmit counterparts and the errors counted, as the toolbox's hfw_link does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "chain/link_config.h"
#include "channel/fading_sim.h"
#include "demod/bit_recover.h"
#include "fec/decode.h"
#include "params/milstd.h"
#include "receiver/equalize.h"
#include "receiver/soft_demap.h"
#include "reorder/data_extract.h"
#include "reorder/unshuffle.h"
#include "runtime/host.h"
#include "shaping/match_shaper.h"
#include "shaping/pulse_shaper.h"
#include "timing/timing_pick.h"
#include "tx/sender.h"

namespace hfw::chain {

// The blocks of a link, in chain order; "channel" is hfwFadingSim or the
// native noise-only / pass-through channel.
enum Stage : int {
  kModeSetup,
  kSender,
  kPulseShaper,
  kChannel,
  kMatchShaper,
  kFrameLock,
  kTimingPick,
  kDataExtract,
  kBitRecover,
  kUnshuffle,
  kStageCount
};
const char* stageName(int stage);

// One receive stage against its transmit counterpart, over the common prefix.
struct StageCompare {
  const char* name = "";
  const char* received = "";
  const char* transmitted = "";
  int64_t nReceived = 0;
  int64_t nTransmitted = 0;
  int64_t compared = 0;
  int64_t errors = 0;
  double rate = 0;  // errors / compared; NaN when nothing was compared
};

struct LinkResult {
  LinkConfig config;                 // the completed configuration
  std::optional<int64_t> frameStart;  // sample found by hfwFrameLock; empty when none was
  int64_t expectedStart = 0;          // 2*L*D + 1: both filters' delays
  bool frameOk = false;               // the start found is the expected one (first path, on time)
  // Where the start fell: each channel path begins at its own sample
  // (expectedStart, and expectedStart + the path delay in samples for the
  // fading conditions). framePath is the nearest path (1 or 2; 0 when no
  // start was found), frameOffset the samples from that path's start
  // (positive: late), frameMiss whether the start fell on no path: not found,
  // or half a symbol (L/2 samples) or more from every path's start.
  std::array<int64_t, 2> pathStarts{};
  int pathCount = 1;
  int framePath = 0;
  int64_t frameOffset = 0;
  bool frameMiss = true;
  // "symbols" (DemodOutDemapIn vs MapOutScrambIn in the decision's phase
  // steps), "bits" (DemapOut vs InterOutMapIn), "coded bits" (unshuffled bits
  // vs CodOutInterIn), "data bits" (hfwDecode's bits vs BitInCodIn).
  // Reached by name: stages[LinkResult::kCodedBits].
  enum Stage : std::size_t { kSymbols = 0, kBits = 1, kCodedBits = 2, kDataBits = 3 };
  std::array<StageCompare, 4> stages;
  double ber = 0;    // coded-bit error rate, stages[kCodedBits].rate
  // The decoded data: every whole interleaver block is decoded (the LLRs of
  // the equalising receivers; the hard receiver's bits b as 1 - 2b).
  // stages[kDataBits] counts the bit errors; an error event is a run of errors, in
  // the order the bits enter the encoder, with fewer than 2K correct bits
  // between consecutive ones (errors of a decoder come in such bursts); a
  // block error is a code block with any error.
  double decodedBer = 0;  // stages[kDataBits].rate
  int64_t decodedEvents = 0;
  int64_t blocks = 0;       // code blocks decoded
  int64_t blockErrors = 0;  // of which in error
  double decodeSeconds = 0;
  int64_t symbols = 0;        // transmitted symbols (MultiplexOut)
  double signalSeconds = 0;   // their duration in the channel's time base (2400 symbols/s for
                              // hfwFadingSim's conditions, the waveform's symbolRate otherwise)
  double merdB = 0;  // transmitted data-symbol energy over error energy, dB
  // With receiver "coherent" or "genie": whether the equaliser placed the
  // frame, its own decision-directed MER, and its time. The stages then
  // compare the equalised symbols' hard decisions and the signs of the LLRs.
  bool locked = false;
  double equalizerMerdB = 0;
  double receiverSeconds = 0;
  int64_t samples = 0;  // samples leaving the transmit filter
  std::array<double, kStageCount> seconds{};  // per block; NaN for a block that did not run
  double totalSeconds = 0;
};

// Every block's record, for callers that look inside a link (benchmarks, tests).
struct LinkRecords {
  VarMilstd varmilstd;
  VarShapping varShapping;
  VarWatterson varWatterson;  // empty model for "awgn" and "none"
  Milstd milstd;
  SenderOut tx;
  PulseShaperOut shaper;
  FadingSimOut channel;
  MatchShaperOut matched;
  DynArray<double> frameStart;
  TimingPickOut timing;
  DataExtractOut extract;
  BitRecoverOut demod;
  UnshuffleOut unshuffle;
  EqualizeOut equalizer;  // receiver "coherent" or "genie"
  SoftDemapOut soft;      // its LLRs, interleaved order
  DynArray<double> llr;   // the LLRs in encoder order (whole interleaver blocks)
  DecodeOut decoded;      // hfwDecode of llr (or of 1 - 2 unshuffle.out for the hard receiver)
};

// Runs one link. The configuration is checked first (ConfigError); a block's
// RunError passes through. `host` is seeded by the blocks themselves (seed for
// the data, channelSeed for fading and noise) and left as it was found.
// With `keep`, every block's record is moved into it.
LinkResult runLink(const LinkConfig& config, Host& host, LinkRecords* keep = nullptr);

// The noise-only channel: y = x, noise sigma*(A + iB) with sigma =
// sqrt((1/P)/2), P = 10^(EsNodB/10), A then B drawn as randn(n, 1) from the
// host seeded with `seed`; the host's settings are put back afterwards.
FadingSimOut awgnChannel(const DynArray<cdouble>& x, double EsNodB, double seed, Host& host);

// Asks the C library to keep freed memory for reuse instead of handing large
// blocks back to the system: a process that runs link after link then
// touches fresh pages (a page fault each) only for its first link. Called by
// the native runner; a no-op where the C library has no such setting.
void retainFreedMemory();

// Where a frame start fell among the paths that begin at pathStarts[0..count):
// fills framePath, frameOffset and frameMiss of `r` (see LinkResult) from
// r.frameStart, r.pathStarts, r.pathCount and the samples per symbol L.
void locateFrameStart(LinkResult& r, double L);

// Bit errors of `decoded` against `sent` (whole code blocks of n bits, K the
// constraint length), their error events and block errors, as LinkResult
// counts them.
struct DecodedErrors {
  int64_t bits = 0, errors = 0, events = 0, blocks = 0, blockErrors = 0;
};
DecodedErrors countDecodedErrors(const DynArray<double>& decoded, const DynArray<double>& sent, int32_t n, int K);

// Es/N0 in dB of a point given on another axis: "esno" (unchanged), "snr"
// (signal power over the noise in 1.25 times the symbol rate: Es/N0 = SNR +
// 10 log10(1.25), 0.97 dB; at 2400 symbols/s this is the 3 kHz convention) or
// "ebno" (per information bit: Es/N0 = Eb/N0 + 10 log10(infoBits / symbols),
// with the link's data bits and all its transmitted symbols, preamble and
// probes included).
double esnoFromAxis(const std::string& axis, double value, double infoBits, double symbols);

// Hard-decision error rate of the QPSK points at Es/N0 (dB) with Es = 1 on
// white noise: Q(sqrt(Es/N0)).
double qpskTheory(double EsNodB);

}  // namespace hfw::chain
