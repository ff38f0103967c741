// Sweeps: seeds, the plan and its checks, the stop rule and the rounds, the
// points gathered. The statistics are in sweep_statistics.cpp, the thread
// pool in sweep_pool.cpp, the CSV and JSON in sweep_output.cpp.
#include "chain/sweep.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "chain/link.h"
#include "runtime/native_host.h"
#include "tx/sender.h"

namespace hfw::chain {

namespace {

// The coded bits' hard-decision error rate where it has a closed form here
// (QPSK on white noise).
double theoryBer(const std::string& channel, double EsNodB, double waveform) {
  if ((channel == "awgn" || channel == "hf:awgn") && waveform == 6) return qpskTheory(EsNodB);
  if (channel == "none") return 0;
  return std::numeric_limits<double>::quiet_NaN();
}

std::vector<std::string> unitKey(const SweepPlan& plan, int64_t c, int64_t e, int64_t j) {
  char seed[32], es[48], link[32];
  std::snprintf(seed, sizeof seed, "%.0f", plan.seed);
  // Es/N0 as given keeps its plain value; a point given on another axis is
  // keyed by that axis and its value as given, not by a converted number.
  if (plan.values.empty() || plan.axis == "esno")
    std::snprintf(es, sizeof es, "%.12g", plan.EsNodB[static_cast<std::size_t>(e)]);
  else
    std::snprintf(es, sizeof es, "%s:%.12g", plan.axis.c_str(), plan.values[static_cast<std::size_t>(e)]);
  std::snprintf(link, sizeof link, "%lld", static_cast<long long>(j + 1));
  return {seed, plan.channels[static_cast<std::size_t>(c)], es, link};
}

}  // namespace

uint32_t deriveSeed(const std::vector<std::string>& parts) {
  uint64_t s = 0;
  bool first = true;
  auto feed = [&s](unsigned char ch) { s = (s * 131 + ch) % 4294967291ULL; };
  for (const auto& p : parts) {
    if (!first) feed('/');
    first = false;
    for (char ch : p) feed(static_cast<unsigned char>(ch));
  }
  return static_cast<uint32_t>(s);
}

constexpr double kMaxUnits = 1e8;  // links a sweep may hold a record of

int64_t SweepPlan::leastLinks() const {
  if (minLinks > 0) return std::min(minLinks, links);
  return targetErrors > 0 || minSeconds > 0 ? 1 : links;
}

int64_t SweepPlan::leastLinks(const std::string& channel) const {
  if (fadingMinLinks > 0 && channelFades(channel)) return std::min(fadingMinLinks, links);
  return leastLinks();
}

void resolveAxis(SweepPlan& plan) {
  if (plan.axis != "esno" && plan.axis != "ebno" && plan.axis != "snr")
    throw ConfigError("axis", "hfw: bad sweep, 'axis': must be one of 'esno', 'ebno', 'snr'; got '" + plan.axis + "'");
  if (plan.values.empty()) plan.values = plan.EsNodB;
  // One link's data bits and transmitted symbols (they depend on the
  // waveform's fields alone).
  LinkConfig c = plan.link;
  c.channel = "none";
  c.EsNodB = 0;
  c.seed = 0;
  c.channelSeed = 0;
  c = checkConfig(c);
  NativeHost host;
  const Milstd m = hfwWaveformSetup(VarMilstd{c.modointer, c.M, c.N_tlc, c.N_fixa, c.codLength, c.nframe, c.seed},
                                    c.waveform);
  const SenderOut tx = hfwSender(m, c.nframe, 0, host);
  plan.symbolRate = m.symbolRate;
  plan.symbolsPerLink = static_cast<double>(tx.MultiplexOut.numel());
  plan.infoPerSymbol = static_cast<double>(tx.BitInCodIn.numel()) / static_cast<double>(tx.MultiplexOut.numel());
  plan.EsNodB.clear();
  for (double v : plan.values)
    plan.EsNodB.push_back(esnoFromAxis(plan.axis, v, plan.infoPerSymbol, 1.0));
}

int64_t stopAt(const SweepPlan& plan, const std::vector<UnitResult>& results, int64_t p, int64_t ran) {
  const std::string& channel = plan.channels[static_cast<std::size_t>(p / static_cast<int64_t>(plan.EsNodB.size()))];
  const int64_t least = plan.leastLinks(channel);
  const std::size_t base = static_cast<std::size_t>(p * plan.links);
  // Simulated time in the channel's time base.
  const double rate = channelSymbolRate(channel, plan.symbolRate);
  int64_t errors = 0;
  double seconds = 0;
  for (int64_t n = 1; n <= ran; ++n) {
    const UnitResult& r = results[base + static_cast<std::size_t>(n - 1)];
    errors += r.decodedErrors;
    seconds += static_cast<double>(r.symbols) / rate;
    if (n >= least && errors >= plan.targetErrors && seconds >= plan.minSeconds) return n;
    if (n >= plan.links) return n;
  }
  return 0;
}

void checkSweep(const SweepPlan& plan) {
  if (plan.channels.empty()) throw ConfigError("channels", "hfw: bad sweep, 'channels': give at least one channel");
  if (plan.EsNodB.empty()) throw ConfigError("esno", "hfw: bad sweep, 'esno': give at least one Es/N0 value");
  if (plan.links < 1) throw ConfigError("links", "hfw: bad sweep, 'links': must be a whole number >= 1");
  // The sweep holds a record of every link it may run.
  if (static_cast<double>(plan.links) * static_cast<double>(plan.points()) > kMaxUnits)
    throw ConfigError("links", "hfw: bad sweep, 'links': points times links must not exceed " +
                                   valueText(kMaxUnits) + "; got " + std::to_string(plan.points()) + " x " +
                                   std::to_string(plan.links));
  if (plan.minLinks < 0 || plan.minLinks > plan.links)
    throw ConfigError("min-links", "hfw: bad sweep, 'min-links': must be a whole number from 0 to links (" +
                                       std::to_string(plan.links) + "); got " + std::to_string(plan.minLinks));
  if (plan.fadingMinLinks < 0)
    throw ConfigError("fading-min-links", "hfw: bad sweep, 'fading-min-links': must be a whole number >= 0; got " +
                                              std::to_string(plan.fadingMinLinks));
  if (plan.targetErrors < 0)
    throw ConfigError("target-errors", "hfw: bad sweep, 'target-errors': must be a whole number >= 0");
  if (!(plan.minSeconds >= 0 && std::isfinite(plan.minSeconds)))
    throw ConfigError("min-seconds", "hfw: bad sweep, 'min-seconds': must be a finite number >= 0; got " +
                                         valueText(plan.minSeconds));
  if (!(plan.seed >= 0 && plan.seed <= 4294967295.0 && plan.seed == std::floor(plan.seed)))
    throw ConfigError("seed", "hfw: bad sweep, 'seed': must be a whole number from 0 to 4294967295; got " +
                                  valueText(plan.seed));
  for (const auto& ch : plan.channels)
    for (double es : plan.EsNodB) {
      LinkConfig c = plan.link;
      c.channel = ch;
      c.EsNodB = es;
      c.seed = 0;
      c.channelSeed = 0;
      checkConfig(c);
    }
}

LinkConfig unitConfig(const SweepPlan& plan, int64_t u) {
  const int64_t nE = static_cast<int64_t>(plan.EsNodB.size());
  const int64_t j = u % plan.links;
  const int64_t p = u / plan.links;
  const int64_t c = p / nE, e = p % nE;
  LinkConfig cfg = plan.link;
  cfg.channel = plan.channels[static_cast<std::size_t>(c)];
  cfg.EsNodB = plan.EsNodB[static_cast<std::size_t>(e)];
  auto key = unitKey(plan, c, e, j);
  key.push_back("data");
  cfg.seed = deriveSeed(key);
  key.back() = "channel";
  cfg.channelSeed = deriveSeed(key);
  return cfg;
}

std::vector<int64_t> runSweep(const SweepPlan& plan, int threads, int rank, int ranks,
                              std::vector<UnitResult>& results,
                              const std::function<void(const std::vector<int64_t>&)>& share,
                              const std::function<void(int64_t, int64_t)>& progress,
                              const std::function<void(int64_t, int64_t)>& finished) {
  const int64_t P = plan.points();
  std::vector<int64_t> ran(static_cast<std::size_t>(P), 0), kept(static_cast<std::size_t>(P), 0);
  int64_t linksDone = 0, pointsDone = 0;
  const int64_t workers = std::max<int64_t>(1, static_cast<int64_t>(threads) * ranks);
  for (;;) {
    // The next links of every open point: enough for its minimum of links,
    // of seconds and, from its error rate so far, of errors (at most four
    // times as many as it has), else twice as many as it has; never fewer
    // than there are workers.
    std::vector<int64_t> round, mine;
    for (int64_t p = 0; p < P; ++p) {
      const std::size_t sp = static_cast<std::size_t>(p);
      if (kept[sp] > 0) continue;
      const int64_t n = ran[sp];
      const int64_t least = plan.leastLinks(plan.channels[sp / plan.EsNodB.size()]);
      int64_t want = std::max<int64_t>(least - n, n);
      if (n > 0) {
        int64_t errors = 0;
        double symbols = 0;
        for (int64_t j = 0; j < n; ++j) {
          errors += results[static_cast<std::size_t>(p * plan.links + j)].decodedErrors;
          symbols += static_cast<double>(results[static_cast<std::size_t>(p * plan.links + j)].symbols);
        }
        int64_t need = least - n;
        if (plan.minSeconds > 0 && symbols > 0) {
          const double rate = channelSymbolRate(plan.channels[static_cast<std::size_t>(p) / plan.EsNodB.size()], plan.symbolRate);
          const double perLink = symbols / static_cast<double>(n) / rate;
          need = std::max<int64_t>(need, static_cast<int64_t>(std::ceil(plan.minSeconds / perLink)) - n);
        }
        if (plan.targetErrors > 0 && errors > 0)
          need = std::max<int64_t>(
              need, static_cast<int64_t>(std::ceil(1.1 * static_cast<double>(plan.targetErrors) *
                                                   static_cast<double>(n) / static_cast<double>(errors))) - n);
        else if (plan.targetErrors > 0)
          need = std::max<int64_t>(need, n);
        want = std::min<int64_t>(need, 4 * n);
      }
      want = std::max<int64_t>(want, workers);
      want = std::min<int64_t>(want, plan.links - n);
      for (int64_t j = n; j < n + want; ++j) round.push_back(p * plan.links + j);
      ran[sp] = n + want;
    }
    if (round.empty()) break;
    for (std::size_t i = 0; i < round.size(); ++i)
      if (static_cast<int>(i % static_cast<std::size_t>(ranks)) == rank) mine.push_back(round[i]);
    runUnits(plan, mine, threads, results,
             progress ? std::function<void(int64_t)>([&](int64_t d) { progress(linksDone + d, pointsDone); })
                      : std::function<void(int64_t)>());
    if (share) share(round);
    linksDone += static_cast<int64_t>(mine.size());
    for (int64_t p = 0; p < P; ++p) {
      const std::size_t sp = static_cast<std::size_t>(p);
      if (kept[sp] == 0 && (kept[sp] = stopAt(plan, results, p, ran[sp])) > 0) {
        ++pointsDone;
        if (finished) finished(p, kept[sp]);
      }
    }
    if (progress) progress(linksDone, pointsDone);
  }
  return kept;
}

std::vector<PointResult> gatherPoints(const SweepPlan& plan, const std::vector<UnitResult>& results,
                                      const std::vector<int64_t>& kept) {
  std::vector<PointResult> pts;
  for (int64_t p = 0; p < plan.points(); ++p)
    pts.push_back(gatherPoint(plan, results, p, kept.empty() ? plan.links : kept[static_cast<std::size_t>(p)]));
  return pts;
}

PointResult gatherPoint(const SweepPlan& plan, const std::vector<UnitResult>& results, int64_t p, int64_t kept) {
  const int64_t nE = static_cast<int64_t>(plan.EsNodB.size());
  PointResult pr;
  pr.channel = plan.channels[static_cast<std::size_t>(p / nE)];
  pr.EsNodB = plan.EsNodB[static_cast<std::size_t>(p % nE)];
  pr.links = kept;
  std::vector<int64_t> errors, bits, dErrors, dEvents, dBits, bErrors, bCount;
  const double rate = channelSymbolRate(pr.channel, plan.symbolRate);
  for (int64_t j = 0; j < pr.links; ++j) {
    const UnitResult& r = results[static_cast<std::size_t>(p * plan.links + j)];
    pr.bits += r.bits;
    pr.errors += r.errors;
    pr.frameMisses += r.frameMisses;
    errors.push_back(r.errors);
    bits.push_back(r.bits);
    pr.decodedBits += r.decodedBits;
    pr.decodedErrors += r.decodedErrors;
    pr.decodedEvents += r.decodedEvents;
    pr.blocks += r.blocks;
    pr.blockErrors += r.blockErrors;
    dErrors.push_back(r.decodedErrors);
    dEvents.push_back(r.decodedEvents);
    dBits.push_back(r.decodedBits);
    bErrors.push_back(r.blockErrors);
    bCount.push_back(r.blocks);
    pr.signalSeconds += static_cast<double>(r.symbols) / rate;
    pr.seconds += r.seconds;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto ratio = [nan](int64_t k, int64_t n) { return n > 0 ? static_cast<double>(k) / static_cast<double>(n) : nan; };
  const bool fading = channelFades(pr.channel);
  pr.ber = ratio(pr.errors, pr.bits);
  berInterval(errors, bits, fading, pr.berLow, pr.berHigh);
  pr.theory = theoryBer(pr.channel, pr.EsNodB, plan.link.waveform);
  pr.decodedBer = ratio(pr.decodedErrors, pr.decodedBits);
  decodedInterval(dErrors, dEvents, dBits, fading, pr.decodedBerLow, pr.decodedBerHigh);
  pr.bler = ratio(pr.blockErrors, pr.blocks);
  berInterval(bErrors, bCount, fading, pr.blerLow, pr.blerHigh);
  pr.SNRdB = pr.EsNodB - 10 * std::log10(1.25);
  pr.EbNodB = plan.infoPerSymbol > 0 ? pr.EsNodB - 10 * std::log10(plan.infoPerSymbol) : nan;
  return pr;
}

}  // namespace hfw::chain
