// Error-rate sweeps: many links at every (channel, Es/N0) point.
//
// A sweep is cut into work units, one link each: unit u is link j of point
// (channel c, Es/N0 e), u = (c * nEsNo + e) * links + j. A unit's seeds come
// from (base seed, channel, Es/N0, link number) alone, by the same rule as the
// toolbox's sweep, and the per-unit counts are summed in unit order, so the
// results depend only on the sweep's configuration: not on the number of
// threads or processes, nor on which of them ran which unit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "chain/link_config.h"

namespace hfw::chain {

struct SweepPlan {
  // Channel names as the link takes them; the seeds derive from the name, so
  // give the fading conditions by their original names (conditionName).
  std::vector<std::string> channels{"awgn"};
  // The points' Es/N0 in dB. With `values` given, resolveAxis fills it from
  // them: `axis` is "esno", "ebno" or "snr" (esnoFromAxis); empty `values`
  // mean the Es/N0 values themselves.
  std::vector<double> EsNodB{0, 2, 4, 6, 8, 10};
  std::string axis = "esno";
  std::vector<double> values;
  double infoPerSymbol = 0;  // a link's data bits over its transmitted symbols (resolveAxis)
  double symbolRate = 19200;  // the waveform's (resolveAxis)
  double symbolsPerLink = 0;  // a link's transmitted symbols (resolveAxis)
  // Stop rule of a point: the first n links (in link order) with n >=
  // minLinks, at least targetErrors errors (decoded bit errors) and at least
  // minSeconds of simulated signal; at most `links` links. minLinks 0 means 1
  // when targetErrors or minSeconds is set and `links` otherwise (a fixed
  // number of links).
  int64_t links = 10;  // the most links a point runs
  int64_t minLinks = 0;
  // The least links of a point on a fading channel (channelFades), where one
  // link is one fading realisation; 0: minLinks, as on any channel.
  int64_t fadingMinLinks = 0;
  int64_t targetErrors = 0;
  double minSeconds = 0;
  double seed = 1;     // base seed
  LinkConfig link;     // every other link field; channel, EsNodB and the seeds are set per unit

  int64_t points() const { return static_cast<int64_t>(channels.size() * EsNodB.size()); }
  int64_t units() const { return points() * links; }
  int64_t leastLinks() const;
  int64_t leastLinks(const std::string& channel) const;  // of a point on this channel
};

// What one link contributes to its point.
struct UnitResult {
  int64_t bits = 0;        // coded bits compared
  int64_t errors = 0;      // coded-bit errors
  int64_t frameMisses = 0;  // 1 when the frame start fell on no path (LinkResult::frameMiss)
  int64_t samples = 0;     // transmit samples simulated
  int64_t decodedBits = 0, decodedErrors = 0, decodedEvents = 0, blocks = 0, blockErrors = 0;
  int64_t symbols = 0;     // transmitted symbols (simulated time: see LinkResult::signalSeconds)
  bool ran = false;
  double seconds = 0;      // time spent on the link (not shared between processes)
  static constexpr int kFields = 10;  // the counts above, in order, for passing between processes
};

struct PointResult {
  std::string channel;
  double EsNodB = 0;
  int64_t links = 0;
  int64_t bits = 0;
  int64_t errors = 0;
  double ber = 0;
  double berLow = 0, berHigh = 0;  // 95% interval (berInterval)
  double theory = 0;               // Q(sqrt(Es/N0)) for "awgn", 0 for "none", NaN for fading
  int64_t frameMisses = 0;
  double SNRdB = 0, EbNodB = 0;    // the point on the other axes (esnoFromAxis)
  double signalSeconds = 0;        // simulated signal, channel time base
  // Decoded data bits (decodedInterval) and code blocks (berInterval).
  int64_t decodedBits = 0, decodedErrors = 0, decodedEvents = 0;
  double decodedBer = 0, decodedBerLow = 0, decodedBerHigh = 0;
  int64_t blocks = 0, blockErrors = 0;
  double bler = 0, blerLow = 0, blerHigh = 0;
  double seconds = 0;  // time spent on its links (by this process; no column: it depends on the machine)
};

// The columns of a point, in the order the CSV file and the JSON points
// carry them (the toolbox's CSV has the same: hfw_config_fields.m).
struct PointColumn {
  const char* name;
  std::variant<std::string PointResult::*, double PointResult::*, int64_t PointResult::*> member;
};
std::span<const PointColumn> pointColumns();

// The 95% interval of a point's decoded bit error rate. Decoded errors come
// in bursts (error events), so the events, not the bits, are counted as the
// independent occurrences: the exact Poisson interval of the event count,
// scaled by the errors per event and divided by the bits; with no error the
// upper end is the one-sided 97.5% bound of 3.689 error events of one bit
// each. On a fading condition it is widened to Student's t across links as
// berInterval does (the fades, not the events, are then the independent
// samples).
void decodedInterval(const std::vector<int64_t>& errors, const std::vector<int64_t>& events,
                     const std::vector<int64_t>& bits, bool fading, double& lo, double& hi);

// The exact 95% Poisson interval of a count k: lambda with P(X >= k) = 0.025
// and P(X <= k) = 0.025 (lo = 0 for k = 0).
void poissonInterval(int64_t k, double& lo, double& hi);

// Es/N0 of each value on the plan's axis (plan.EsNodB), from one link of the
// plan's configuration for "ebno"; ConfigError for an unknown axis.
void resolveAxis(SweepPlan& plan);

// How many links of point p (in link order) its stop rule keeps, from the
// `ran` links run so far; 0 when it needs more.
int64_t stopAt(const SweepPlan& plan, const std::vector<UnitResult>& results, int64_t p, int64_t ran);

// Runs the whole sweep in rounds on `threads` threads: each round runs the
// next links of every point that has not stopped, sized from what it has
// seen (doubling, or the links its error rate asks for), on this process's
// share of them (link index mod ranks == rank); `share`, called after each
// round with the round's units, makes every process's results whole (MPI);
// the stop rule is then applied to the same counts everywhere, so results
// depend only on the plan. `finished`, when given, is called on the calling
// thread with each point that meets its stop rule and the links it keeps, as
// soon as it does (after the round that completes it, in point order within a
// round: the order depends on the plan alone). Returns the links kept per point.
std::vector<int64_t> runSweep(const SweepPlan& plan, int threads, int rank, int ranks,
                              std::vector<UnitResult>& results,
                              const std::function<void(const std::vector<int64_t>&)>& share = {},
                              const std::function<void(int64_t, int64_t)>& progress = {},
                              const std::function<void(int64_t, int64_t)>& finished = {});

// The 95% interval of a point's error rate from its links' error and bit
// counts. Wilson's interval treats every bit as independent, which holds on
// "awgn" and "none". On a fading condition the errors of a link come with its
// fades, and the links (independent fading realisations) are the samples: the
// interval is then also at least the ratio estimate's, plus or minus
// Student's t (links - 1 degrees of freedom) times its standard error across
// links, so a point of one link spans [0, 1] and a few links cannot claim
// more than their fades show.
void berInterval(const std::vector<int64_t>& errors, const std::vector<int64_t>& bits, bool fading, double& lo,
                 double& hi);

// Checks the sweep: counts, the base seed, and every point's link
// configuration (ConfigError naming the field), before any link runs.
void checkSweep(const SweepPlan& plan);

// The seed of one draw: the key's parts joined with '/' and hashed as the
// toolbox does (s = mod(s*131 + character, 4294967291) over the characters).
uint32_t deriveSeed(const std::vector<std::string>& parts);

// The link configuration of unit u, seeds included.
LinkConfig unitConfig(const SweepPlan& plan, int64_t u);

// Runs the given units on `threads` threads (at least 1), writing result u
// into results[u] (results must have plan.units() elements). `tick`, when
// given, is called on the calling thread about five times a second with the
// number of units finished so far. The first failure of a link stops the
// remaining work and is rethrown.
void runUnits(const SweepPlan& plan, const std::vector<int64_t>& units, int threads, std::vector<UnitResult>& results,
              const std::function<void(int64_t)>& tick = {});

// Sums the units of every point, in unit order: the first kept[p] links of
// point p (all plan.links when kept is empty).
std::vector<PointResult> gatherPoints(const SweepPlan& plan, const std::vector<UnitResult>& results,
                                      const std::vector<int64_t>& kept = {});
// Point p of them, from its first `kept` links.
PointResult gatherPoint(const SweepPlan& plan, const std::vector<UnitResult>& results, int64_t p, int64_t kept);

// A header and one row a point, the columns of pointColumns (numbers with 10
// significant digits, NaN and Inf spelled so)
std::string pointsCsv(const std::vector<PointResult>& points);
// {"sweep": {...}, "link": {...}, "points": [...]}; NaN is written as null.
std::string pointsJson(const SweepPlan& plan, const std::vector<PointResult>& points);

// Parses "0:2:10" (start:step:stop, or start:stop with step 1), "3" or
// "0,3,6.5" into values; throws std::invalid_argument on anything else.
std::vector<double> parseRange(const std::string& text);

}  // namespace hfw::chain
