// One link, configuration to coded bits, natively: the ten blocks run in
// chain order with a NativeHost, the receive stages are compared with their
// transmit counterparts and the errors counted, as the toolbox's hfw_link does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "chain/link_config.h"
#include "channel/fading_sim.h"
#include "channel/hf_channel.h"
#include "demod/bit_recover.h"
#include "fec/decode.h"
#include "params/milstd.h"
#include "receiver/acquire.h"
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

// The coherent receiver sets a frame up again under its second hypothesis
// (EqualizeHypothesis) when the final MER of its equalised symbols, after the
// decoder's feedback, is under this many dB, and equalises it again when that
// moves the window of taps.
inline constexpr double kRetryMerdB = 5.0;
// The retry's third hypothesis (no carrier followed) runs only for a frame
// whose best MER is still at least this: a carrier that slipped leaves each
// interval's decisions consistent, a frame under it is noise throughout.
inline constexpr double kSlipMerdB = 3.0;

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
  Receiver receiver = Receiver::kHard;  // config.receiver, parsed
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
  Impairments impairments;   // what the link drew (LinkConfig's synchronisation fields)
  AcquireOut acquisition;    // the coherent receiver's acquisition (found = 0 when it did not run)
  double clockEstimate = 0;  // the equaliser's sample-clock offset, ppm (0 when not tracked)
  bool frameFromProbes = false;  // coherent: no preamble confirmed, the frame found from its train of probes
  double probeTrainMetric = 0;   // that search's metric (0 when it did not run)
  // The coherent receiver's retry: a frame whose final equaliser MER was
  // under kRetryMerdB was set up again with the window of taps slid to where
  // the probes are explained best (retried); when the window moved it was
  // equalised and fed back again there; when the best final MER was still
  // under kRetryMerdB and no clock was taken, once more following no
  // carrier; the result with the best final MER is kept (retryKept: one of
  // the second or third hypothesis).
  bool retried = false;
  bool retryKept = false;
  double receiverSeconds = 0;
  int64_t samples = 0;  // samples leaving the transmit filter
  std::array<double, kStageCount> seconds{};  // per block; NaN for a block that did not run
  double totalSeconds = 0;
};

// The link in four steps with plain records between them:
//
//   transmit      configuration -> Transmission (waveform records, frames, samples)
//   passChannel   Transmission  -> ChannelOut (received samples, the channel's paths)
//   receive       samples       -> Reception (frame start, symbols, LLRs, decoded bits)
//   score         Transmission + ChannelOut + Reception -> LinkResult
//
// runLink calls them in turn. A recorded signal enters at receive (it needs
// the waveform records and the samples only); the frame search is
// locateFrame, the one place an acquisition stage replaces; a new receiver
// is a value of Receiver and a branch of receive.

// Seconds spent per block; NaN for a block that did not run.
using StageSeconds = std::array<double, kStageCount>;

struct Transmission {
  VarMilstd varmilstd;
  VarShapping varShapping;
  Milstd milstd;
  SenderOut tx;
  PulseShaperOut shaper;
};

// The channel's own view of its paths, as the genie receiver takes it and
// the score places the frame start: delays in seconds of the channel's time
// base (channelSymbolRate), the first path undelayed.
struct ChannelPaths {
  std::vector<double> delays{0.0};
  double symbolRate = 0;  // the channel's time base, symbols/s
  bool known = false;     // path gains recorded (raios) for the genie
};

struct ChannelOut {
  VarWatterson varWatterson;  // empty model unless hfwFadingSim ran
  VarHF varHF;                // empty profile unless hfwHFChannel ran
  HFChannelOut hf;            // hfwHFChannel's own record (kept links only)
  FadingSimOut channel;       // its record (hfwHFChannel's carried in it: taps as raios,
                              // second delay and first spread as RER and ED)
  ChannelPaths paths;
  // The synchronisation impairments this link drew, applied to AwgnOut after
  // the channel: carrier offset and drift, noise before (leadSamples) and
  // after the burst, then the receiver's sample clock.
  Impairments impairments;
  int64_t leadSamples = 0;
};

// Applies the impairments to the channel's output y (sampleRate samples/s,
// noise of variance noiseVar per sample in the padding, drawn from the host
// seeded with `seed` and put back): y turned by the carrier's phase
// 2 pi (f t + drift t^2 / 2) from its first sample, noise before and after,
// resampled by the clock. Returns the lead in samples.
int64_t applyImpairments(DynArray<cdouble>& y, const Impairments& im, double sampleRate, double noiseVar,
                         double seed, Host& host);

struct Reception {
  MatchShaperOut matched;
  DynArray<double> frameStart;  // the frame search's result: empty or one sample
  TimingPickOut timing;         // hard receiver
  DataExtractOut extract;       // hard: the data symbols; equalisers: the equalised symbols
  BitRecoverOut demod;
  UnshuffleOut unshuffle;       // coded bits in encoder order (equalisers: the LLRs' signs)
  AcquireOut acquisition;       // receiver "coherent": where hfwAcquire placed the frame (found = 0: no lock)
  VarReceiver varReceiver;      // what the equaliser was handed last (kept links only)
  EqualizeOut equalizer;        // receiver "coherent" or "genie"
  SoftDemapOut soft;            // its LLRs, interleaved order
  DynArray<double> llr;         // the decoder's input in encoder order (whole interleaver blocks):
                                // the LLRs, or the hard bits b as 1 - 2b
  DecodeOut decoded;            // hfwDecode of llr
  bool locked = false;          // equalisers: the frame was placed
  bool frameFromProbes = false; // coherent: no preamble confirmed, the frame found from its train of probes
  double probeTrainMetric = 0;  // that search's metric (0 when it did not run)
  bool retried = false;         // coherent: the frame was set up again under the second hypothesis
  bool retryKept = false;       // and a result of the second or third hypothesis was kept (the better MER)
  double receiverSeconds = 0, decodeSeconds = 0;
};

// Every block's record, for callers that look inside a link (hosts, benchmarks, tests).
struct LinkRecords : Transmission, ChannelOut, Reception {};

// The steps. Each takes the completed configuration (checkConfig) and fills
// its blocks' entries of `seconds`; without `keep`, what later steps do not
// read is dropped as soon as it has been used.
Transmission transmit(const LinkConfig& c, Host& host, StageSeconds& seconds);
ChannelOut passChannel(const LinkConfig& c, Transmission& t, Host& host, StageSeconds& seconds, bool keep);
// `samples` are consumed; `channel` is read by the genie only (its raios are
// moved into the equaliser and back).
Reception receive(const LinkConfig& c, Receiver receiver, const Milstd& m, const VarShapping& vs,
                  DynArray<cdouble> samples, ChannelOut* channel, StageSeconds& seconds, bool keep);
// The frame search: the start sample of the frame in the matched filter's
// output, or an empty array when none was found.
DynArray<double> locateFrame(const DynArray<cdouble>& matched, const Milstd& m, const VarShapping& vs);
LinkResult score(const LinkConfig& c, Receiver receiver, const Transmission& t, const ChannelOut& ch,
                 const Reception& rx);

// Runs one link: the configuration is checked first (ConfigError), then the
// four steps; a block's RunError passes through. `host` is seeded by the
// blocks themselves (seed for the data, channelSeed for fading and noise) and
// left as it was found. With `keep`, every block's record is moved into it.
LinkResult runLink(const LinkConfig& config, Host& host, LinkRecords* keep = nullptr);

// The noise-only channel: y = x, noise sigma*(A + iB) with sigma =
// sqrt((1/P)/2), P = 10^(EsNodB/10), A then B drawn as randn(n, 1) from the
// host seeded with `seed`; the host's settings are put back afterwards.
// `parts` as for the fading channel (its taps are never drawn here).
FadingSimOut awgnChannel(const DynArray<cdouble>& x, double EsNodB, double seed, Host& host,
                         const FadingParts& parts = FadingParts{});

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

// Es, the mean energy per symbol of the data section (data blocks and their
// probes, as a power meter sees the signal once the preamble is over): probes
// at 1, data at the constellation's mean energy (1 for the phase points;
// 0.7835, 0.6504, 0.5815 for the 16-, 32- and 64-QAM tables of peak amplitude
// 1), so 1, 0.8076, 0.6896 and 0.6280 for the waveforms. Es/N0 on every axis
// is per this energy: the link sets the channel's noise from it. The preamble
// (unit energy) is that much stronger.
double meanSymbolEnergy(const Milstd& m);

// Hard-decision error rate of the QPSK points at Es/N0 (dB) with Es = 1 on
// white noise: Q(sqrt(Es/N0)).
double qpskTheory(double EsNodB);

}  // namespace hfw::chain
