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

namespace hfw::chain {

namespace {

std::string fmt(const char* f, double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string jsonNumber(double v) { return std::isfinite(v) ? fmt("%.10g", v) : "null"; }

std::string jsonString(const std::string& s) {
  std::string o = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      o += buf;
    } else {
      o += c;
    }
  }
  return o + "\"";
}

void wilson(int64_t k, int64_t n, double& lo, double& hi) {
  const double z = 1.959963984540054;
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
  if (dof >= 1 && dof <= 30) return table[dof - 1];
  const double z = 1.959963984540054, v = static_cast<double>(dof);
  const double g1 = (z * z * z + z) / 4;
  const double g2 = (5 * std::pow(z, 5) + 16 * std::pow(z, 3) + 3 * z) / 96;
  const double g3 = (3 * std::pow(z, 7) + 19 * std::pow(z, 5) + 17 * std::pow(z, 3) - 15 * z) / 384;
  const double g4 =
      (79 * std::pow(z, 9) + 776 * std::pow(z, 7) + 1482 * std::pow(z, 5) - 1920 * std::pow(z, 3) - 945 * z) / 92160;
  return z + g1 / v + g2 / (v * v) + g3 / (v * v * v) + g4 / (v * v * v * v);
}

double theoryBer(const std::string& channel, double EsNodB) {
  if (channel == "awgn" || channel == "hf:awgn") return qpskTheory(EsNodB);
  if (channel == "none") return 0;
  return std::numeric_limits<double>::quiet_NaN();
}

std::vector<std::string> unitKey(const SweepPlan& plan, int64_t c, int64_t e, int64_t j) {
  char seed[32], es[40], link[32];
  std::snprintf(seed, sizeof seed, "%.0f", plan.seed);
  std::snprintf(es, sizeof es, "%.12g", plan.EsNodB[static_cast<std::size_t>(e)]);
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

void berInterval(const std::vector<int64_t>& errors, const std::vector<int64_t>& bits, bool fading, double& lo,
                 double& hi) {
  int64_t k = 0, n = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    k += errors[i];
    n += bits[i];
  }
  wilson(k, n, lo, hi);
  if (!fading || n == 0) return;
  const int64_t links = static_cast<int64_t>(errors.size());
  if (links < 2) {
    lo = 0;
    hi = 1;
    return;
  }
  const double p = static_cast<double>(k) / static_cast<double>(n);
  double ss = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const double d = static_cast<double>(errors[i]) - p * static_cast<double>(bits[i]);
    ss += d * d;
  }
  const double L = static_cast<double>(links);
  const double se = std::sqrt(L / (L - 1) * ss) / static_cast<double>(n);
  const double half = tQuantile975(links - 1) * se;
  lo = std::min(lo, std::max(0.0, p - half));
  hi = std::max(hi, std::min(1.0, p + half));
}

void checkSweep(const SweepPlan& plan) {
  if (plan.channels.empty()) throw ConfigError("channels", "hfw: bad sweep, 'channels': give at least one channel");
  if (plan.EsNodB.empty()) throw ConfigError("esno", "hfw: bad sweep, 'esno': give at least one Es/N0 value");
  if (plan.links < 1) throw ConfigError("links", "hfw: bad sweep, 'links': must be a whole number >= 1");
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

void runUnits(const SweepPlan& plan, const std::vector<int64_t>& units, int threads, std::vector<UnitResult>& results,
              const std::function<void(int64_t)>& tick) {
  if (static_cast<int64_t>(results.size()) != plan.units())
    throw std::invalid_argument("runUnits: results must hold one element per unit");
  threads = std::max(1, std::min<int>(threads, static_cast<int>(std::max<std::size_t>(1, units.size()))));

  std::atomic<std::size_t> next{0};
  std::atomic<int64_t> done{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex mu;
  std::condition_variable cv;
  int running = threads;

  auto worker = [&] {
    NativeHost host;
    try {
      for (;;) {
        if (stop.load()) break;
        const std::size_t i = next.fetch_add(1);
        if (i >= units.size()) break;
        const int64_t u = units[i];
        const LinkResult r = runLink(unitConfig(plan, u), host);
        UnitResult& out = results[static_cast<std::size_t>(u)];
        out.bits = r.stages[LinkResult::kCodedBits].compared;
        out.errors = r.stages[LinkResult::kCodedBits].errors;
        // The equalising receivers place the frame themselves: a miss is a
        // frame they could not place.
        out.frameMisses = (r.config.receiver == "specified" ? r.frameMiss : !r.locked) ? 1 : 0;
        out.samples = r.samples;
        done.fetch_add(1);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mu);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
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
      cv.wait_for(lock, std::chrono::milliseconds(200));
      if (tick) {
        lock.unlock();
        tick(done.load());
        lock.lock();
      }
    }
  }
  for (auto& th : pool) th.join();
  if (failure) std::rethrow_exception(failure);
}

std::vector<PointResult> gatherPoints(const SweepPlan& plan, const std::vector<UnitResult>& results) {
  std::vector<PointResult> pts;
  const int64_t nE = static_cast<int64_t>(plan.EsNodB.size());
  for (int64_t p = 0; p < plan.points(); ++p) {
    PointResult pr;
    pr.channel = plan.channels[static_cast<std::size_t>(p / nE)];
    pr.EsNodB = plan.EsNodB[static_cast<std::size_t>(p % nE)];
    pr.links = plan.links;
    std::vector<int64_t> errors, bits;
    for (int64_t j = 0; j < plan.links; ++j) {
      const UnitResult& r = results[static_cast<std::size_t>(p * plan.links + j)];
      pr.bits += r.bits;
      pr.errors += r.errors;
      pr.frameMisses += r.frameMisses;
      errors.push_back(r.errors);
      bits.push_back(r.bits);
    }
    pr.ber = pr.bits > 0 ? static_cast<double>(pr.errors) / static_cast<double>(pr.bits)
                         : std::numeric_limits<double>::quiet_NaN();
    berInterval(errors, bits, channelFades(pr.channel), pr.berLow, pr.berHigh);
    pr.theory = theoryBer(pr.channel, pr.EsNodB);
    pts.push_back(pr);
  }
  return pts;
}

std::string pointsCsv(const std::vector<PointResult>& points) {
  std::string s = "channel,EsNodB,links,bits,errors,ber,berLow,berHigh,theory,frameMisses\n";
  for (const auto& p : points) {
    s += p.channel + "," + fmt("%.10g", p.EsNodB) + "," + std::to_string(p.links) + "," + std::to_string(p.bits) +
         "," + std::to_string(p.errors) + "," + fmt("%.10g", p.ber) + "," + fmt("%.10g", p.berLow) + "," +
         fmt("%.10g", p.berHigh) + "," + fmt("%.10g", p.theory) + "," + std::to_string(p.frameMisses) + "\n";
  }
  return s;
}

std::string pointsJson(const SweepPlan& plan, const std::vector<PointResult>& points) {
  const LinkConfig& c = plan.link;
  std::string s = "{\n  \"sweep\": {\"channels\": [";
  for (std::size_t i = 0; i < plan.channels.size(); ++i) s += (i ? ", " : "") + jsonString(plan.channels[i]);
  s += "], \"EsNodB\": [";
  for (std::size_t i = 0; i < plan.EsNodB.size(); ++i) s += (i ? ", " : "") + jsonNumber(plan.EsNodB[i]);
  s += "], \"links\": " + std::to_string(plan.links) + ", \"seed\": " + jsonNumber(plan.seed) + "},\n";
  s += "  \"link\": {\"modointer\": " + jsonString(c.modointer) + ", \"M\": " + jsonNumber(c.M) +
       ", \"N_tlc\": " + jsonNumber(c.N_tlc) + ", \"N_fixa\": " + jsonNumber(c.N_fixa) +
       ", \"codLength\": " + jsonNumber(c.codLength) + ", \"nframe\": " + jsonNumber(c.nframe) +
       ", \"rolloffFactor\": " + jsonNumber(c.rolloffFactor) + ", \"pulseDelay\": " + jsonNumber(c.pulseDelay) +
       ", \"oversamplingFactor\": " + jsonNumber(c.oversamplingFactor) + "},\n";
  s += "  \"points\": [";
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& p = points[i];
    s += std::string(i ? "," : "") + "\n    {\"channel\": " + jsonString(p.channel) +
         ", \"EsNodB\": " + jsonNumber(p.EsNodB) + ", \"links\": " + std::to_string(p.links) +
         ", \"bits\": " + std::to_string(p.bits) + ", \"errors\": " + std::to_string(p.errors) +
         ", \"ber\": " + jsonNumber(p.ber) + ", \"berLow\": " + jsonNumber(p.berLow) +
         ", \"berHigh\": " + jsonNumber(p.berHigh) + ", \"theory\": " + jsonNumber(p.theory) +
         ", \"frameMisses\": " + std::to_string(p.frameMisses) + "}";
  }
  s += "\n  ]\n}\n";
  return s;
}

std::vector<double> parseRange(const std::string& text) {
  auto number = [&text](const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v))
      throw std::invalid_argument("expected a number, start:stop, start:step:stop or a comma list; got '" + text +
                                  "'");
    return v;
  };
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
    if (step == 0 || (b - a) / step < 0)
      throw std::invalid_argument("the range '" + text + "' holds no value");
    // The element count of the interpreter's colon, tolerant of the rounding
    // of a step such as 0.1.
    const double q = (b - a) / step;
    const int64_t n = static_cast<int64_t>(std::floor(q + 1e-10 * std::max(1.0, std::fabs(q)))) + 1;
    if (n > 100000) throw std::invalid_argument("the range '" + text + "' holds more than 100000 values");
    for (int64_t k = 0; k < n; ++k) {
      double v = a + static_cast<double>(k) * step;
      if ((step > 0 && v > b) || (step < 0 && v < b)) v = b;
      out.push_back(v);
    }
  } else {
    for (const auto& s : split(text, ',')) out.push_back(number(s));
  }
  return out;
}

}  // namespace hfw::chain
