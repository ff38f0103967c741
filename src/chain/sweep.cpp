/*
 * Plans, runs and reports an error-rate sweep over a grid of channels and Es/N0 values, with up to
 * a set number of simulated links at each grid point. The plan is first resolved to Es/N0 and
 * checked; the sweep then hands out links in rounds, runs them on worker threads and closes a
 * point once its stop rule holds. Results sit in one flat vector shared by these steps, indexed by
 * point times links plus link. The links kept for each point are then summed into rates with 95%
 * intervals and written as CSV or JSON from one column table.
 */
#include "chain/sweep.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "chain/link.h"
#include "runtime/native_host.h"
#include "tx/sender.h"

namespace hfw::chain {

namespace {

// The format must take exactly one double. NaN and infinities are spelled out here, so their text
// does not vary with the C library's printf.
std::string fmt(const char* f, double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// JSON has no NaN or infinity, so both become null.
std::string jsonNumber(double v) { return std::isfinite(v) ? fmt("%.10g", v) : "null"; }

// The Wilson score interval at 95% for k errors in n trials. It keeps a useful upper end when no
// error was seen: k = 0, n = 100 gives mid and half both about 0.0185, so the interval is 0 to
// about 0.037.
void wilson(int64_t k, int64_t n, double& lo, double& hi) {
  const double z = 1.959963984540054;
  // Without trials there is no rate, and the divisions by n below would fail; NaN marks the
  // interval as unknown.
  if (n == 0) {
    lo = hi = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const double nn = static_cast<double>(n);
  const double ph = static_cast<double>(k) / nn;
  const double den = 1 + z * z / nn;
  const double mid = (ph + z * z / (2 * nn)) / den;
  const double half = z * std::sqrt(ph * (1 - ph) / nn + z * z / (4 * nn * nn)) / den;
  lo = std::max(0.0, mid - half);
  hi = std::min(1.0, mid + half);
}

// Student's t, 97.5% quantile, for 1..30 degrees of freedom; above 30 the
// Cornish-Fisher expansion in the normal quantile (error below 1e-6).
double tQuantile975(int64_t dof) {
  static const double table[30] = {12.706205, 4.302653, 3.182446, 2.776445, 2.570582, 2.446912, 2.364624, 2.306004,
                                   2.262157,  2.228139, 2.200985, 2.178813, 2.160369, 2.144787, 2.131450, 2.119905,
                                   2.109816,  2.100922, 2.093024, 2.085963, 2.079614, 2.073873, 2.068658, 2.063899,
                                   2.059539,  2.055529, 2.051831, 2.048407, 2.045230, 2.042272};
  // The expansion below divides by the degrees of freedom, so callers must pass at least 1. For 31
  // it gives about 2.0395, just under the table's last entry, and it falls towards 1.96 as the
  // count grows.
  if (dof >= 1 && dof <= 30) return table[dof - 1];
  const double z = 1.959963984540054, v = static_cast<double>(dof);
  const double g1 = (z * z * z + z) / 4;
  const double g2 = (5 * std::pow(z, 5) + 16 * std::pow(z, 3) + 3 * z) / 96;
  const double g3 = (3 * std::pow(z, 7) + 19 * std::pow(z, 5) + 17 * std::pow(z, 3) - 15 * z) / 384;
  const double g4 =
      (79 * std::pow(z, 9) + 776 * std::pow(z, 7) + 1482 * std::pow(z, 5) - 1920 * std::pow(z, 3) - 945 * z) / 92160;
  return z + g1 / v + g2 / (v * v) + g3 / (v * v * v) + g4 / (v * v * v * v);
}

// The standard error of the ratio estimate p across links (the links being
// the independent samples).
double acrossLinksError(const std::vector<int64_t>& errors, const std::vector<int64_t>& bits, double p) {
  // Each link's residual is its errors minus what the pooled rate p predicts for its bits, so
  // links of unequal length are weighted properly. Two links of 100 bits with 0 and 10 errors give
  // p = 0.05, residuals -5 and 5, and an error of sqrt(2 * 50) / 200 = 0.05. It needs at least two
  // links and a nonzero bit total.
  double ss = 0;
  int64_t n = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const double d = static_cast<double>(errors[i]) - p * static_cast<double>(bits[i]);
    ss += d * d;
    n += bits[i];
  }
  const double L = static_cast<double>(errors.size());
  return std::sqrt(L / (L - 1) * ss) / static_cast<double>(n);
}

// The coded bits' hard-decision error rate where it has a closed form here
// (QPSK on white noise).
double theoryBer(const std::string& channel, double EsNodB, double waveform) {
  // The closed form is offered for waveform 6 alone; the "none" channel counts as error-free for
  // any waveform, and everything else reports NaN.
  if ((channel == "awgn" || channel == "hf:awgn") && waveform == 6) return qpskTheory(EsNodB);
  if (channel == "none") return 0;
  return std::numeric_limits<double>::quiet_NaN();
}

// The text that identifies one link: seed, channel, point and link number counted from 1. It holds
// neither the number of links nor the thread count, so raising either leaves the seeds of existing
// links unchanged. A value of 5 on the snr axis is keyed as "snr:5". Changing any format here
// changes every derived seed.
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

// A polynomial hash in base 131, modulo the largest prime below 2^32, so the result fits 32 bits
// and the products fit 64. The '/' fed between parts keeps {"ab", "c"} apart from {"a", "bc"}. For
// {"a", "b"} the state goes 97, 12754, 1670872.
uint32_t deriveSeed(const std::vector<std::string>& parts) {
  uint64_t s = 0;
  bool first = true;
  auto feed = [&s](unsigned char ch) { s = (s * 131 + ch) % 4294967291ULL; };
  for (const auto& p : parts) {
    if (!first) feed('/');
    first = false;
    // The cast to unsigned char gives the same seed whether plain char is signed or not.
    for (char ch : p) feed(static_cast<unsigned char>(ch));
  }
  return static_cast<uint32_t>(s);
}

// On fading, links are the independent trials: the interval is at least the
// estimate k/n plus or minus Student's t times its spread across links, and
// one link (one fade) says nothing more than [0, 1].
static void widenAcrossLinks(const std::vector<int64_t>& errors, const std::vector<int64_t>& bits, int64_t k, int64_t n,
                             double& lo, double& hi) {
  const int64_t links = static_cast<int64_t>(errors.size());
  if (links < 2) {
    lo = 0;
    hi = 1;
    return;
  }
  // The caller must have ruled out n = 0 before this division.
  const double p = static_cast<double>(k) / static_cast<double>(n);
  const double half = tQuantile975(links - 1) * acrossLinksError(errors, bits, p);
  // The bounds only move outwards, so the interval passed in is never narrowed. With 0 and 10
  // errors in two links of 100 bits, half is 12.706 * 0.05, about 0.635, and the result is 0 to
  // about 0.685.
  lo = std::min(lo, std::max(0.0, p - half));
  hi = std::max(hi, std::min(1.0, p + half));
}

void berInterval(const std::vector<int64_t>& errors, const std::vector<int64_t>& bits, bool fading, double& lo,
                 double& hi) {
  int64_t k = 0, n = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    k += errors[i];
    n += bits[i];
  }
  // The pooled interval treats every bit as its own trial; with no bits it is NaN and the fading
  // step is skipped, which leaves it so.
  wilson(k, n, lo, hi);
  if (fading && n > 0) widenAcrossLinks(errors, bits, k, n, lo, hi);
}

// The 95% interval for the mean of a Poisson count k. For k = 0 the lower end is 0 and the upper
// end solves exp(-lambda) = 0.025, about 3.69.
void poissonInterval(int64_t k, double& lo, double& hi) {
  // P(X <= k; lambda) by its terms in log space; both ends by bisection.
  auto cdf = [](int64_t n, double lambda) {
    if (n < 0) return 0.0;
    // Working with logarithms matters for large lambda, where exp(-lambda) underflows to 0 and a
    // running product started from it would stay 0.
    double sum = 0, logTerm = -lambda;
    for (int64_t i = 0; i <= n; ++i) {
      if (i > 0) logTerm += std::log(lambda) - std::log(static_cast<double>(i));
      sum += std::exp(logTerm);
    }
    return std::min(1.0, sum);
  };
  auto solve = [&](int64_t n, double target) {  // lambda with cdf(n, lambda) = target (decreasing)
    // The starting bracket runs from 0 to about twenty standard deviations above n, so the wanted
    // lambda lies inside. For n = 0 it is 0 to 40, and the first midpoint of 20 becomes the new
    // upper end. A hundred halvings use up the precision of a double.
    double a = 0, b = static_cast<double>(n) + 20 * std::sqrt(static_cast<double>(n) + 1) + 20;
    for (int it = 0; it < 100; ++it) {
      const double mid = 0.5 * (a + b);
      (cdf(n, mid) > target ? a : b) = mid;
    }
    return 0.5 * (a + b);
  };
  // The sum above has a term for each count up to n and is evaluated a hundred times per end, so
  // large counts take this closed form. For k = 10000 it gives about 9805 to 10198.
  if (k > 5000) {  // the normal limit of the square root, well within 1% here
    const double z = 1.959963984540054, r = std::sqrt(static_cast<double>(k));
    lo = (r - z / 2) * (r - z / 2);
    hi = (std::sqrt(static_cast<double>(k) + 1) + z / 2) * (std::sqrt(static_cast<double>(k) + 1) + z / 2);
    return;
  }
  // The lower end is the mean at which seeing k or more has probability 2.5%, hence k - 1 and
  // 0.975; the upper end is the mean at which k or fewer has that probability.
  lo = k == 0 ? 0.0 : solve(k - 1, 0.975);
  hi = solve(k, 0.025);
}

// Bit errors that belong to one event are not independent, so the uncertainty comes from the count
// of events and is scaled by the mean errors per event. With 40 errors in 4 events over 10000
// bits, the Poisson ends 1.09 and 10.24 times 10 give about 0.0011 to 0.0102.
void decodedInterval(const std::vector<int64_t>& errors, const std::vector<int64_t>& events,
                     const std::vector<int64_t>& bits, bool fading, double& lo, double& hi) {
  int64_t k = 0, e = 0, n = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    k += errors[i];
    e += events[i];
    n += bits[i];
  }
  if (n == 0) {
    lo = hi = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  double elo = 0, ehi = 0;
  poissonInterval(e, elo, ehi);
  // With no events a scale of 1 still gives an upper bound, about 3.69 / n.
  const double perEvent = e > 0 ? static_cast<double>(k) / static_cast<double>(e) : 1.0;
  lo = std::min(1.0, elo * perEvent / static_cast<double>(n));
  hi = std::min(1.0, ehi * perEvent / static_cast<double>(n));
  if (fading) widenAcrossLinks(errors, bits, k, n, lo, hi);
}

// The limit on points times links, and so on the length of the results vector.
constexpr double kMaxUnits = 1e8;

// The fewest links a point must run before its stop rule may hold. With links = 100 and minLinks =
// 0 it is 1 when a target of errors or seconds is set; with no target it is 100, so every link
// runs.
int64_t SweepPlan::leastLinks() const {
  if (minLinks > 0) return std::min(minLinks, links);
  return targetErrors > 0 || minSeconds > 0 ? 1 : links;
}

// On a fading channel a nonzero fadingMinLinks replaces the general minimum instead of adding to
// it; both are capped at links.
int64_t SweepPlan::leastLinks(const std::string& channel) const {
  if (fadingMinLinks > 0 && channelFades(channel)) return std::min(fadingMinLinks, links);
  return leastLinks();
}

// Converts the given axis values to Es/N0 and fills in the symbol rate, symbols per link and
// information bits per symbol by building one frame. Run it before the sweep: stopping and
// gathering read these fields.
void resolveAxis(SweepPlan& plan) {
  if (plan.axis != "esno" && plan.axis != "ebno" && plan.axis != "snr")
    throw ConfigError("axis", "hfw: bad sweep, 'axis': must be one of 'esno', 'ebno', 'snr'; got '" + plan.axis + "'");
  // The given values must be saved before EsNodB is cleared below. Once saved they are the source,
  // so resolving a plan a second time starts from the same numbers and does not convert twice.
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
  // Input data bits over all transmitted symbols, so whatever the sender adds to the data lowers
  // this ratio.
  plan.infoPerSymbol = static_cast<double>(tx.BitInCodIn.numel()) / static_cast<double>(tx.MultiplexOut.numel());
  plan.EsNodB.clear();
  for (double v : plan.values)
    plan.EsNodB.push_back(esnoFromAxis(plan.axis, v, plan.infoPerSymbol, 1.0));
}

// Returns the smallest number of links, taken in link order, that satisfies the stop rule, or 0 if
// the point must go on. Link order, not finishing order, makes the answer independent of threads
// and round sizes. The results of the first `ran` links of point p must already be in place.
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
    // The error target counts decoded data errors, not coded-bit errors.
    errors += r.decodedErrors;
    seconds += static_cast<double>(r.symbols) / rate;
    // All three conditions must hold together; a target left at 0 is met at once.
    if (n >= least && errors >= plan.targetErrors && seconds >= plan.minSeconds) return n;
    // The link limit closes the point even when the targets are still unmet.
    if (n >= plan.links) return n;
  }
  return 0;
}

// Throws on the first rule broken. The empty lists and the link count come first because the later
// checks build on them, and the size product is formed in double so that it cannot overflow an
// integer.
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
  // Written as a negated condition so that NaN, which fails every comparison, is rejected too; the
  // seed check below does the same.
  if (!(plan.minSeconds >= 0 && std::isfinite(plan.minSeconds)))
    throw ConfigError("min-seconds", "hfw: bad sweep, 'min-seconds': must be a finite number >= 0; got " +
                                         valueText(plan.minSeconds));
  if (!(plan.seed >= 0 && plan.seed <= 4294967295.0 && plan.seed == std::floor(plan.seed)))
    throw ConfigError("seed", "hfw: bad sweep, 'seed': must be a whole number from 0 to 4294967295; got " +
                                  valueText(plan.seed));
  // Every pair of channel and Es/N0 goes through the link's own checks here, so a bad one is
  // reported before any link runs.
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

// Unit u is (channel * number of Es/N0 values + Es/N0 index) * links + link. With 3 Es/N0 values
// and 10 links, unit 47 is link 7 of point 4, which is channel 1 and Es/N0 index 1, all counted
// from 0.
LinkConfig unitConfig(const SweepPlan& plan, int64_t u) {
  const int64_t nE = static_cast<int64_t>(plan.EsNodB.size());
  const int64_t j = u % plan.links;
  const int64_t p = u / plan.links;
  const int64_t c = p / nE, e = p % nE;
  LinkConfig cfg = plan.link;
  cfg.channel = plan.channels[static_cast<std::size_t>(c)];
  cfg.EsNodB = plan.EsNodB[static_cast<std::size_t>(e)];
  auto key = unitKey(plan, c, e, j);
  // The last part of the key separates the two random streams of a link, so data and channel draw
  // from different seeds.
  key.push_back("data");
  cfg.seed = deriveSeed(key);
  key.back() = "channel";
  cfg.channelSeed = deriveSeed(key);
  return cfg;
}

// Runs the listed units and writes each to its own element of results. That is why the elements
// need no lock, and why a unit must not be listed twice. Which thread runs a unit does not affect
// its outcome, since its seeds come from the index; only the measured seconds vary.
void runUnits(const SweepPlan& plan, const std::vector<int64_t>& units, int threads, std::vector<UnitResult>& results,
              const std::function<void(int64_t)>& tick) {
  if (static_cast<int64_t>(results.size()) != plan.units())
    throw std::invalid_argument("runUnits: results must hold one element per unit");
  // No more threads than units, but at least one: an empty list still starts a worker, which ends
  // at once.
  threads = std::max(1, std::min<int>(threads, static_cast<int>(std::max<std::size_t>(1, units.size()))));

  std::atomic<std::size_t> next{0};
  std::atomic<int64_t> done{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex mu;
  std::condition_variable cv;
  int running = threads;

  auto worker = [&] {
    // Each worker has its own host, so none is shared between threads.
    NativeHost host;
    try {
      for (;;) {
        if (stop.load()) break;
        // The atomic increment hands each position in the list to one worker only.
        const std::size_t i = next.fetch_add(1);
        if (i >= units.size()) break;
        const int64_t u = units[i];
        const auto t0 = std::chrono::steady_clock::now();
        const LinkResult r = runLink(unitConfig(plan, u), host);
        UnitResult& out = results[static_cast<std::size_t>(u)];
        out.bits = r.stages[LinkResult::kCodedBits].compared;
        out.errors = r.stages[LinkResult::kCodedBits].errors;
        // The equalising receivers place the frame themselves: a miss is a
        // frame they could not place.
        out.frameMisses = (equalises(r.receiver) ? !r.locked : r.frameMiss) ? 1 : 0;
        out.samples = r.samples;
        out.decodedBits = r.stages[LinkResult::kDataBits].compared;
        out.decodedErrors = r.stages[LinkResult::kDataBits].errors;
        out.decodedEvents = r.decodedEvents;
        out.blocks = r.blocks;
        out.blockErrors = r.blockErrors;
        out.symbols = r.symbols;
        out.ran = true;
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        done.fetch_add(1);
      }
    } catch (...) {
      // Only the first failure is kept. An exception must not leave a thread function, so it is
      // stored here and the others stop after the link they are on.
      std::lock_guard<std::mutex> lock(mu);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
    // The count changes under the mutex the waiting thread holds while testing it, so the last
    // worker's exit cannot be missed.
    std::lock_guard<std::mutex> lock(mu);
    --running;
    cv.notify_all();
  };

  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
  {
    std::unique_lock<std::mutex> lock(mu);
    while (running > 0) {
      // Wakes when a worker ends, or after 200 ms so that progress is reported during long links.
      cv.wait_for(lock, std::chrono::milliseconds(200));
      if (tick) {
        // The lock is released during the callback so that a slow one does not hold up workers
        // that are finishing. The callback runs on the calling thread.
        lock.unlock();
        tick(done.load());
        lock.lock();
      }
    }
  }
  // All threads are joined before the rethrow, since destroying a joinable std::thread terminates
  // the program.
  for (auto& th : pool) th.join();
  if (failure) std::rethrow_exception(failure);
}

// Runs rounds of links until every point is closed and returns the number of links kept per point.
// Every rank must plan the same rounds, so all need the same plan, thread count and ranks, and
// `share` must leave each with the whole round's results.
std::vector<int64_t> runSweep(const SweepPlan& plan, int threads, int rank, int ranks,
                              std::vector<UnitResult>& results,
                              const std::function<void(const std::vector<int64_t>&)>& share,
                              const std::function<void(int64_t, int64_t)>& progress,
                              const std::function<void(int64_t, int64_t)>& finished) {
  const int64_t P = plan.points();
  // `ran` counts links handed out and `kept` the links that count towards the point; kept stays 0
  // while the point is open and may end below ran.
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
      // For a point not yet started this is its minimum; for the others the block below replaces
      // it.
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
          // The links needed are estimated from the mean simulated time per link so far: for 60
          // seconds at 7 seconds a link, ceil(8.57) = 9 in total, less those already run.
          need = std::max<int64_t>(need, static_cast<int64_t>(std::ceil(plan.minSeconds / perLink)) - n);
        }
        // The projection carries a 10% margin. For a target of 100 with 30 errors in 10 links it
        // is ceil(36.7) = 37 links, so 27 more; with 3 errors it would be 357 more, which the cap
        // below cuts to 40.
        if (plan.targetErrors > 0 && errors > 0)
          need = std::max<int64_t>(
              need, static_cast<int64_t>(std::ceil(1.1 * static_cast<double>(plan.targetErrors) *
                                                   static_cast<double>(n) / static_cast<double>(errors))) - n);
        else if (plan.targetErrors > 0)
          need = std::max<int64_t>(need, n);
        want = std::min<int64_t>(need, 4 * n);
      }
      // Raised first to keep all workers busy, then limited to the links that remain; in the other
      // order the point could run past its share of the results vector.
      want = std::max<int64_t>(want, workers);
      want = std::min<int64_t>(want, plan.links - n);
      for (int64_t j = n; j < n + want; ++j) round.push_back(p * plan.links + j);
      ran[sp] = n + want;
    }
    if (round.empty()) break;
    // Units are dealt out in turn: with two ranks, rank 1 takes positions 1, 3, 5 and so on.
    for (std::size_t i = 0; i < round.size(); ++i)
      if (static_cast<int>(i % static_cast<std::size_t>(ranks)) == rank) mine.push_back(round[i]);
    runUnits(plan, mine, threads, results,
             progress ? std::function<void(int64_t)>([&](int64_t d) { progress(linksDone + d, pointsDone); })
                      : std::function<void(int64_t)>());
    // This must come before the stop rule, which reads results from every rank. It gets the whole
    // round, not just this rank's part.
    if (share) share(round);
    // Counts this rank's links only.
    linksDone += static_cast<int64_t>(mine.size());
    for (int64_t p = 0; p < P; ++p) {
      const std::size_t sp = static_cast<std::size_t>(p);
      // The assignment inside the condition stores the stop count, and 0 leaves the point open for
      // the next round. A point that has used all its links always closes here, so the loop ends.
      if (kept[sp] == 0 && (kept[sp] = stopAt(plan, results, p, ran[sp])) > 0) {
        ++pointsDone;
        if (finished) finished(p, kept[sp]);
      }
    }
    if (progress) progress(linksDone, pointsDone);
  }
  return kept;
}

// An empty `kept` means that every link of the plan was run and counts.
std::vector<PointResult> gatherPoints(const SweepPlan& plan, const std::vector<UnitResult>& results,
                                      const std::vector<int64_t>& kept) {
  std::vector<PointResult> pts;
  for (int64_t p = 0; p < plan.points(); ++p)
    pts.push_back(gatherPoint(plan, results, p, kept.empty() ? plan.links : kept[static_cast<std::size_t>(p)]));
  return pts;
}

// Sums the first `kept` links of point p. Links run beyond that number are left out, so the
// figures do not depend on how large the rounds were.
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
  // A rate without trials is NaN, not 0, so that it cannot be read as error-free.
  auto ratio = [nan](int64_t k, int64_t n) { return n > 0 ? static_cast<double>(k) / static_cast<double>(n) : nan; };
  const bool fading = channelFades(pr.channel);
  pr.ber = ratio(pr.errors, pr.bits);
  berInterval(errors, bits, fading, pr.berLow, pr.berHigh);
  pr.theory = theoryBer(pr.channel, pr.EsNodB, plan.link.waveform);
  pr.decodedBer = ratio(pr.decodedErrors, pr.decodedBits);
  decodedInterval(dErrors, dEvents, dBits, fading, pr.decodedBerLow, pr.decodedBerHigh);
  pr.bler = ratio(pr.blockErrors, pr.blocks);
  // The same interval serves for blocks, with block errors as the errors and blocks as the trials.
  berInterval(bErrors, bCount, fading, pr.blerLow, pr.blerHigh);
  pr.SNRdB = pr.EsNodB - 10 * std::log10(1.25);
  // At half an information bit per symbol, Eb/N0 is 3.01 dB above Es/N0. The guard keeps the
  // logarithm away from zero.
  pr.EbNodB = plan.infoPerSymbol > 0 ? pr.EsNodB - 10 * std::log10(plan.infoPerSymbol) : nan;
  return pr;
}

std::span<const PointColumn> pointColumns() {
  using P = PointResult;
  // A column added here appears in the CSV header, the CSV rows and the JSON together, in this
  // order. The array is static, so the returned span stays valid.
  static constexpr PointColumn kColumns[] = {
      {"channel", &P::channel},         {"EsNodB", &P::EsNodB},
      {"links", &P::links},             {"bits", &P::bits},
      {"errors", &P::errors},           {"ber", &P::ber},
      {"berLow", &P::berLow},           {"berHigh", &P::berHigh},
      {"theory", &P::theory},           {"frameMisses", &P::frameMisses},
      {"SNRdB", &P::SNRdB},             {"EbNodB", &P::EbNodB},
      {"signalSeconds", &P::signalSeconds}, {"decodedBits", &P::decodedBits},
      {"decodedErrors", &P::decodedErrors}, {"decodedEvents", &P::decodedEvents},
      {"decodedBer", &P::decodedBer},   {"decodedBerLow", &P::decodedBerLow},
      {"decodedBerHigh", &P::decodedBerHigh}, {"blocks", &P::blocks},
      {"blockErrors", &P::blockErrors}, {"bler", &P::bler},
      {"blerLow", &P::blerLow},         {"blerHigh", &P::blerHigh},
  };
  return kColumns;
}

namespace {

// One point's columns, each written by `text` of its value, joined by `sep`;
// `named` puts "name": before each (JSON).
template <class Text>
std::string pointFields(const PointResult& p, const char* sep, bool named, Text text) {
  std::string s;
  bool first = true;
  for (const PointColumn& c : pointColumns()) {
    s += first ? "" : sep;
    first = false;
    if (named) s += jsonString(c.name) + ": ";
    // The type of the member pointer selects the matching overload of `text`: string, double or
    // whole number.
    std::visit([&](auto member) { s += text(p.*member); }, c.member);
  }
  return s;
}

// Numbers that are not finite are written as NaN, Inf or -Inf here, where the JSON form writes
// null.
struct CsvText {
  std::string operator()(const std::string& v) const { return v; }
  std::string operator()(double v) const { return fmt("%.10g", v); }
  std::string operator()(int64_t v) const { return std::to_string(v); }
};

struct JsonText {
  std::string operator()(const std::string& v) const { return jsonString(v); }
  std::string operator()(double v) const { return jsonNumber(v); }
  std::string operator()(int64_t v) const { return std::to_string(v); }
};

}  // namespace

// The header is written even when there are no points.
std::string pointsCsv(const std::vector<PointResult>& points) {
  std::string s;
  for (const PointColumn& c : pointColumns()) {
    if (!s.empty()) s += ',';
    s += c.name;
  }
  s += '\n';
  for (const auto& p : points) s += pointFields(p, ",", false, CsvText{}) + "\n";
  return s;
}

// Gives both the resolved Es/N0 values and the values as given on their axis, so a reader can see
// what was asked for and what was run.
std::string pointsJson(const SweepPlan& plan, const std::vector<PointResult>& points) {
  std::string s = "{\n  \"sweep\": {\"channels\": [";
  for (std::size_t i = 0; i < plan.channels.size(); ++i) s += (i ? ", " : "") + jsonString(plan.channels[i]);
  s += "], \"EsNodB\": [";
  for (std::size_t i = 0; i < plan.EsNodB.size(); ++i) s += (i ? ", " : "") + jsonNumber(plan.EsNodB[i]);
  s += "], \"axis\": " + jsonString(plan.axis) + ", \"values\": [";
  for (std::size_t i = 0; i < plan.values.size(); ++i) s += (i ? ", " : "") + jsonNumber(plan.values[i]);
  // minLinks is written as the minimum in force, not the field as given: a plan with 0 and no
  // targets shows its full number of links. A seed has at most ten digits, so the number format
  // keeps it exact.
  s += "], \"links\": " + std::to_string(plan.links) + ", \"minLinks\": " + std::to_string(plan.leastLinks()) +
       (plan.fadingMinLinks > 0 ? ", \"fadingMinLinks\": " + std::to_string(plan.fadingMinLinks) : std::string()) +
       ", \"targetErrors\": " + std::to_string(plan.targetErrors) + ", \"minSeconds\": " +
       jsonNumber(plan.minSeconds) + ", \"seed\": " + jsonNumber(plan.seed) + "},\n";
  s += "  \"link\": " + configJson(plan.link, true) + ",\n";
  s += "  \"points\": [";
  for (std::size_t i = 0; i < points.size(); ++i)
    s += std::string(i ? "," : "") + "\n    {" + pointFields(points[i], ", ", true, JsonText{}) + "}";
  s += "\n  ]\n}\n";
  return s;
}

// Reads "3:5" as 3, 4, 5, "0:2:6" as 0, 2, 4, 6, and "1,2.5" as those two values.
std::vector<double> parseRange(const std::string& text) {
  auto number = [&text](const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole text must be used up, so "3x" fails; strtod accepts "inf" and "nan", hence the
    // finite check.
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v))
      throw std::invalid_argument("expected a number, start:stop, start:step:stop or a comma list; got '" + text +
                                  "'");
    return v;
  };
  // Empty parts are kept, so that "1,,2" reaches the number check and is rejected instead of
  // losing an element.
  auto split = [](const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t b = 0;
    for (;;) {
      const std::size_t e = s.find(sep, b);
      parts.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
      if (e == std::string::npos) break;
      b = e + 1;
    }
    return parts;
  };
  std::vector<double> out;
  if (text.find(':') != std::string::npos) {
    const auto p = split(text, ':');
    if (p.size() != 2 && p.size() != 3)
      throw std::invalid_argument("expected start:stop or start:step:stop; got '" + text + "'");
    const double a = number(p[0]);
    const double step = p.size() == 3 ? number(p[1]) : 1.0;
    const double b = number(p.back());
    // A zero step, or one leading away from the stop, is an error; equal start and stop give one
    // value.
    if (step == 0 || (b - a) / step < 0)
      throw std::invalid_argument("the range '" + text + "' holds no value");
    // The element count of the interpreter's colon, tolerant of the rounding
    // of a step such as 0.1.
    const double q = (b - a) / step;
    // For 0:0.1:0.3 the quotient comes out just below 3 and a plain floor would drop the last
    // value; the small allowance restores it, giving 4 values.
    const int64_t n = static_cast<int64_t>(std::floor(q + 1e-10 * std::max(1.0, std::fabs(q)))) + 1;
    if (n > 100000) throw std::invalid_argument("the range '" + text + "' holds more than 100000 values");
    for (int64_t k = 0; k < n; ++k) {
      double v = a + static_cast<double>(k) * step;
      // Rounding can carry the last value past the stop, as 3 * 0.1 does for 0.3, so it is set to
      // the stop itself.
      if ((step > 0 && v > b) || (step < 0 && v < b)) v = b;
      out.push_back(v);
    }
  } else {
    for (const auto& s : split(text, ',')) out.push_back(number(s));
  }
  return out;
}

}  // namespace hfw::chain
