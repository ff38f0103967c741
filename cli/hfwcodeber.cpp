// hfwcodeber: the ideal coherent soft-decision curve of the waveform's code on
// white Gaussian noise, the reference a receiver is measured against.
//
// Random data is coded as the transmitter codes it (interleaver blocks of the
// chosen mode, rotation, tail-biting code, puncturing); every coded bit is
// sent as one antipodal component (QPSK with Gray mapping is two such
// components), and the decoder gets the exact LLRs 2 y / sigma^2. No waveform,
// no estimation, no interleaving (on white noise it changes nothing).
//
// Eb/N0 is per information bit of the code alone: Ec/N0 = R Eb/N0 with R =
// inputBitsPerInter / interLength (3/4); the overhead of preamble and probes is
// not counted here.
//
// --waveform W (5 to 10) sends the coded bits as the waveform does instead:
// its interleaver, bits to points through its mapping, its scrambling, white
// noise of the known level, exact LLRs over its constellation
// (Constellation::llr), its deinterleaver. That is the waveform's receiver
// with the channel, the noise level and the timing known: the ideal curve of
// code and constellation together (bits of one code step land on different
// bit positions of the points, so with more than two bits per point the
// interleaver does matter). The row then starts with the waveform and adds
// Es/N0 (the data points' mean energy over N0) and the SNR a link reports at
// the same data-point Es/N0 (its probes counted as the link counts them).
//
// Work is cut into chunks of code blocks, each drawn from its own seed; a point
// stops at the first chunk (in chunk order) by which it has seen the target
// number of error events, or at the bit limit, so the figures do not depend on
// the number of threads, nor on the other points of the sweep.
//
// Output: CSV on stdout, one row per point. An error event is a run of bit
// errors (in the order the bits enter the encoder) with fewer than 2K correct
// bits between consecutive errors; the 95% interval of the BER is the exact
// Poisson interval of the event count, scaled by the errors per event (bit
// errors come in bursts, so an interval on bits taken as independent would be
// too narrow).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <optional>
#include <thread>
#include <vector>

#include "chain/sweep.h"
#include "fec/decode.h"
#include "fec/tail_biting.h"
#include "modem/constellation.h"
#include "params/milstd.h"
#include "runtime/native_host.h"
#include "runtime/run_error.h"

namespace {

using namespace hfw;

struct Options {
  int K = 7;
  std::string mode = "long";
  double from = 2.0, step = 0.25, to = 5.0;
  int64_t targetEvents = 50;
  double maxBits = 2e9;
  int threads = 1;
  uint32_t seed = 1;
  int waveform = 0;  // 0: antipodal components (waveform 6's Gray QPSK)
};

struct ChunkResult {
  int64_t bits = 0, errors = 0, events = 0, blocks = 0, blockErrors = 0;
};

// A check of an option's value: `ok` or the message "expected <what>; got '<value>'".
template <class Ok>
CLI::Validator expects(const std::string& what, Ok ok) {
  return CLI::Validator(
      [what, ok](std::string& v) { return ok(v) ? std::string() : "expected " + what + "; got '" + v + "'"; }, "");
}

bool wholeAtLeast(const std::string& v, double lo, double hi) {
  char* end = nullptr;
  const double x = std::strtod(v.c_str(), &end);
  return !v.empty() && *end == '\0' && x == std::floor(x) && x >= lo && x <= hi;
}

Options parse(int argc, char** argv) {
  Options o;
  CLI::App app("The ideal coherent soft-decision curve of the waveform's code on white Gaussian noise: CSV on "
               "standard output, one row per Eb/N0 point.",
               "hfwcodeber");
  app.get_formatter()->column_width(28);
  std::string ebno = "2:0.25:5";
  auto value = [&app](const std::string& name, auto& into, const std::string& help) {
    return app.add_option("--" + name, into, help)->capture_default_str()->multi_option_policy(
        CLI::MultiOptionPolicy::TakeLast);
  };
  value("K", o.K, "constraint length of the code")
      ->check(expects("7 or 9", [](const std::string& v) { return v == "7" || v == "9"; }));
  value("mode", o.mode, "interleaver mode: ultrashort, short, medium or long");
  value("ebno", ebno, "Eb/N0 points in dB, FROM:STEP:TO")
      ->check(expects("FROM:STEP:TO with STEP > 0 and TO >= FROM", [](const std::string& v) {
        double a = 0, b = 0, c = 0;
        char extra = 0;
        return std::sscanf(v.c_str(), "%lf:%lf:%lf%c", &a, &b, &c, &extra) == 3 && b > 0 && c >= a;
      }));
  value("events", o.targetEvents, "error events a point stops at")
      ->check(expects("a whole number >= 1", [](const std::string& v) { return wholeAtLeast(v, 1, 1e15); }));
  value("max-bits", o.maxBits, "data bits a point stops at")->check(expects("a positive number", [](const std::string& v) {
    char* end = nullptr;
    const double x = std::strtod(v.c_str(), &end);
    return !v.empty() && *end == '\0' && x > 0;
  }));
  value("threads", o.threads, "worker threads")
      ->check(expects("a whole number from 1 to 256", [](const std::string& v) { return wholeAtLeast(v, 1, 256); }));
  value("waveform", o.waveform,
        "the waveform (5 to 10) whose interleaver, mapping, scrambling and constellation the coded bits go "
        "through; without it, antipodal components (waveform 6's Gray QPSK)")
      ->check(expects("a whole number from 5 to 10", [](const std::string& v) { return wholeAtLeast(v, 5, 10); }));
  value("seed", o.seed, "seed of the run: every chunk's seed derives from it")
      ->check(expects("a whole number from 0 to 4294967295",
                      [](const std::string& v) { return wholeAtLeast(v, 0, 4294967295.0); }));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    std::exit(0);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "hfwcodeber: %s\n(hfwcodeber --help for usage)\n", e.what());
    std::exit(2);
  }
  std::sscanf(ebno.c_str(), "%lf:%lf:%lf", &o.from, &o.step, &o.to);
  return o;
}

// The seed of a chunk: from the run's seed, the constraint length, the point
// (in thousandths of a dB) and the chunk, so that a point gives the same
// figures in any sweep that contains it.
uint32_t chunkSeed(uint32_t seed, int K, double EbN0dB, int64_t chunk) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (const uint64_t v : {uint64_t{seed}, static_cast<uint64_t>(K), static_cast<uint64_t>(std::llround(EbN0dB * 1000) + (1 << 20)),
                           static_cast<uint64_t>(chunk)}) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// One worker's buffers, kept from chunk to chunk.
struct Worker {
  explicit Worker(const Milstd& m) : dec(m) {}
  BlockDecoder dec;
  std::vector<double> bits, coded, llr, out, inter;
  std::vector<cdouble> y;
};

// The waveform's data points, and which point carries each bit group.
struct Alphabet {
  explicit Alphabet(const Milstd& m)
      : c(static_cast<int>(m.bitsToSym), m.demapper.data(), m.constellation.data(), m.scrambler.data(),
          static_cast<int64_t>(m.dataLength)) {
    pointOf.assign(static_cast<std::size_t>(c.size()), 0);
    for (int k = 0; k < c.size(); ++k) pointOf[static_cast<std::size_t>(c.value(k))] = k;
  }
  Constellation c;
  std::vector<int> pointOf;
};

// One code block (w.coded) through the waveform's interleaver, mapping,
// scrambling, white noise at EsN0 (per the data points' mean energy) and exact
// LLRs; the LLRs are left in encoder order in w.llr.
void throughConstellation(const Milstd& m, const Alphabet& a, Worker& w, double EsN0, NativeHost& host) {
  const int S = w.dec.codedBits(), nb = a.c.bits();
  const int64_t nSym = S / nb, L = a.c.positions();
  const double N0 = a.c.energy() / EsN0, sd = std::sqrt(N0 / 2);
  w.y.resize(static_cast<std::size_t>(nSym));
  w.inter.resize(static_cast<std::size_t>(S));
  for (int64_t i = 0; i < nSym; ++i) {
    int v = 0;
    for (int b = 0; b < nb; ++b) v = 2 * v + (w.coded[static_cast<int>(m.interTable[i * nb + b]) - 1] != 0);
    const double nr = sd * host.normal(), ni = sd * host.normal();
    w.y[static_cast<std::size_t>(i)] = a.c.sent(a.pointOf[static_cast<std::size_t>(v)], i % L) + cdouble(nr, ni);
  }
  a.c.llr(w.y.data(), nSym, &N0, 0, w.inter.data());
  for (int j = 0; j < S; ++j) w.llr[static_cast<int>(m.interTable[j]) - 1] = w.inter[static_cast<std::size_t>(j)];
}

ChunkResult runChunk(const Milstd& m, const Alphabet* a, Worker& w, int blocks, double EcN0, uint32_t seed) {
  NativeHost host(seed);
  BlockDecoder& dec = w.dec;
  const int n = dec.dataBits(), S = dec.codedBits();
  w.bits.resize(static_cast<std::size_t>(n));
  w.coded.resize(static_cast<std::size_t>(S));
  w.llr.resize(static_cast<std::size_t>(S));
  w.out.resize(static_cast<std::size_t>(n));
  const double sigma = std::sqrt(1.0 / (2.0 * EcN0));
  const double gain = 2.0 / (sigma * sigma);
  const BlockRotation rot = blockRotation(n, m.codLength);
  const int K = dec.constraintLength();
  ChunkResult r;
  for (int b = 0; b < blocks; ++b) {
    for (double& x : w.bits) x = host.uniform() < 0.5 ? 0.0 : 1.0;
    dec.encode(w.bits.data(), w.coded.data());
    if (a)
      throughConstellation(m, *a, w, EcN0 * a->c.bits(), host);
    else
      for (int q = 0; q < S; ++q) w.llr[q] = gain * (1.0 - 2.0 * w.coded[q] + sigma * host.normal());
    dec.decode(w.llr.data(), w.out.data(), nullptr);
    int64_t errs = 0, events = 0, gap = 1 << 30;
    // Errors in encoder order: step t carries bit bitAtStep(t).
    for (int t = 0; t < n; ++t) {
      const int i = bitAtStep(t, n, K, rot.start);
      if (w.out[i] != w.bits[i]) {
        ++errs;
        if (gap >= 2 * K) ++events;
        gap = 0;
      } else {
        ++gap;
      }
    }
    r.bits += n;
    r.errors += errs;
    r.events += events;
    r.blocks += 1;
    r.blockErrors += errs > 0;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  try {
    VarMilstd v;
    v.modointer = o.mode;
    v.M = 1;
    v.N_tlc = 0;
    v.N_fixa = 1;
    v.codLength = o.K;
    const Milstd m = o.waveform ? hfwWaveformSetup(v, o.waveform) : hfwModeSetup(v);
    std::optional<Alphabet> alphabet;
    if (o.waveform) alphabet.emplace(m);
    const Alphabet* a = alphabet ? &*alphabet : nullptr;
    // A link's SNR at the same Es/N0 of its data points: Es of the data
    // section (points and unit-energy probes) over N0, in 1.25 x the symbol rate.
    const double ec = a ? a->c.energy() : 1.0;
    const double esSection = (m.dataLength * ec + m.probeLength) / (m.dataLength + m.probeLength);
    const double snrShift = -10 * std::log10(ec / esSection) - 10 * std::log10(1.25);
    const double R = m.inputBitsPerInter / m.interLength;
    // About 200 000 data bits per chunk.
    const int blocksPerChunk = std::max(1, static_cast<int>(200000 / m.inputBitsPerInter));
    std::printf("%sK,mode,EbN0dB,EcN0dB,%sbits,errors,events,blocks,blockErrors,ber,berLow95,berHigh95\n",
                a ? "waveform," : "", a ? "EsN0dB,SNRdB," : "");
    std::vector<Worker> workers;
    for (int w = 0; w < o.threads; ++w) workers.emplace_back(m);
    const int points = static_cast<int>(std::floor((o.to - o.from) / o.step + 1e-9)) + 1;
    for (int pi = 0; pi < points; ++pi) {
      const double eb = std::round((o.from + pi * o.step) * 1000) / 1000;
      const double EcN0 = R * std::pow(10.0, eb / 10.0);
      ChunkResult total;
      std::vector<ChunkResult> round(static_cast<std::size_t>(o.threads));
      bool done = false;
      for (int64_t first = 0; !done; first += o.threads) {
        std::vector<std::thread> pool;
        for (int w = 0; w < o.threads; ++w)
          pool.emplace_back([&, w] {
            Worker& wk = workers[static_cast<std::size_t>(w)];
            const uint32_t s = chunkSeed(o.seed, o.K, eb, first + w);
            round[static_cast<std::size_t>(w)] = runChunk(m, a, wk, blocksPerChunk, EcN0, s);
          });
        for (auto& t : pool) t.join();
        for (const ChunkResult& c : round) {
          total.bits += c.bits;
          total.errors += c.errors;
          total.events += c.events;
          total.blocks += c.blocks;
          total.blockErrors += c.blockErrors;
          if (total.events >= o.targetEvents || static_cast<double>(total.bits) >= o.maxBits) {
            done = true;
            break;
          }
        }
      }
      const double ber = static_cast<double>(total.errors) / static_cast<double>(total.bits);
      const double E = static_cast<double>(total.events);
      const double perEvent = total.events > 0 ? static_cast<double>(total.errors) / E : 1.0;
      double eLo = 0, eHi = 0;
      chain::poissonInterval(total.events, eLo, eHi);
      if (a) {
        const double esdB = 10 * std::log10(EcN0 * a->c.bits());
        std::printf("%d,%d,%s,%.3f,%.4f,%.4f,%.4f,", o.waveform, o.K, o.mode.c_str(), eb, 10 * std::log10(EcN0), esdB,
                    esdB + snrShift);
      } else {
        std::printf("%d,%s,%.3f,%.4f,", o.K, o.mode.c_str(), eb, 10 * std::log10(EcN0));
      }
      std::printf("%lld,%lld,%lld,%lld,%lld,%.4e,%.4e,%.4e\n", static_cast<long long>(total.bits),
                  static_cast<long long>(total.errors),
                  static_cast<long long>(total.events), static_cast<long long>(total.blocks),
                  static_cast<long long>(total.blockErrors), ber, eLo * perEvent / static_cast<double>(total.bits),
                  eHi * perEvent / static_cast<double>(total.bits));
      std::fflush(stdout);
    }
  } catch (const RunError& e) {
    std::fprintf(stderr, "hfwcodeber: %s\n", e.message().c_str());
    return 1;
  }
  return 0;
}
