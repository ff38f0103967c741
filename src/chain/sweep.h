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
#include <string>
#include <vector>

#include "chain/link_config.h"

namespace hfw::chain {

struct SweepPlan {
  // Channel names as the link takes them; the seeds derive from the name, so
  // give the fading conditions by their original names (conditionName).
  std::vector<std::string> channels{"awgn"};
  std::vector<double> EsNodB{0, 2, 4, 6, 8, 10};
  int64_t links = 10;  // links per point
  double seed = 1;     // base seed
  LinkConfig link;     // every other link field; channel, EsNodB and the seeds are set per unit

  int64_t points() const { return static_cast<int64_t>(channels.size() * EsNodB.size()); }
  int64_t units() const { return points() * links; }
};

// What one link contributes to its point.
struct UnitResult {
  int64_t bits = 0;        // coded bits compared
  int64_t errors = 0;      // coded-bit errors
  int64_t frameMisses = 0;  // 1 when the frame start fell on no path (LinkResult::frameMiss)
  int64_t samples = 0;     // transmit samples simulated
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
};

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

// Sums the units of every point, in unit order.
std::vector<PointResult> gatherPoints(const SweepPlan& plan, const std::vector<UnitResult>& results);

// One row a point: channel,EsNodB,links,bits,errors,ber,berLow,berHigh,theory,frameMisses
// (the columns and spelling of the toolbox's CSV)
std::string pointsCsv(const std::vector<PointResult>& points);
// {"sweep": {...}, "link": {...}, "points": [...]}; NaN is written as null.
std::string pointsJson(const SweepPlan& plan, const std::vector<PointResult>& points);

// Parses "0:2:10" (start:step:stop, or start:stop with step 1), "3" or
// "0,3,6.5" into values; throws std::invalid_argument on anything else.
std::vector<double> parseRange(const std::string& text);

}  // namespace hfw::chain
