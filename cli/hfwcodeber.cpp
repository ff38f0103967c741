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
// its interleaver, bits to points through its mapper, its scrambling, white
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

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "hfwcodeber: %s\n"
               "usage: hfwcodeber [--K 7|9] [--mode ultrashort|short|medium|long] [--ebno FROM:STEP:TO]\n"
               "                  [--events N] [--max-bits N] [--threads N] [--seed N] [--waveform 5..10]\n",
               why);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) usage(("option " + a + " needs a value").c_str());
    const char* v = argv[++i];
    if (a == "--K") {
      o.K = std::atoi(v);
      if (o.K != 7 && o.K != 9) usage("--K: expected 7 or 9");
    } else if (a == "--mode") {
      o.mode = v;
    } else if (a == "--ebno") {
      if (std::sscanf(v, "%lf:%lf:%lf", &o.from, &o.step, &o.to) != 3 || !(o.step > 0) || o.to < o.from)
        usage("--ebno: expected FROM:STEP:TO with STEP > 0 and TO >= FROM");
    } else if (a == "--events") {
      o.targetEvents = std::atoll(v);
      if (o.targetEvents < 1) usage("--events: expected a whole number >= 1");
    } else if (a == "--max-bits") {
      o.maxBits = std::atof(v);
      if (!(o.maxBits > 0)) usage("--max-bits: expected a positive number");
    } else if (a == "--threads") {
      o.threads = std::atoi(v);
      if (o.threads < 1 || o.threads > 256) usage("--threads: expected 1..256");
    } else if (a == "--waveform") {
      o.waveform = std::atoi(v);
      if (o.waveform < 5 || o.waveform > 10) usage("--waveform: expected 5 to 10");
    } else if (a == "--seed") {
      o.seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    } else {
      usage(("unknown option " + a).c_str());
    }
  }
  return o;
}

// Quantile of the chi-square distribution (Wilson-Hilferty; within a few
// tenths of a per cent for the counts used here).
double chi2Quantile(double p, double k) {
  // Standard normal quantile by bisection on the distribution function.
  double lo = -10, hi = 10;
  for (int it = 0; it < 200; ++it) {
    const double mid = 0.5 * (lo + hi);
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
  }
  const double z = 0.5 * (lo + hi);
  const double c = 2.0 / (9.0 * k);
  return k * std::pow(1.0 - c + z * std::sqrt(c), 3.0);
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

// One code block through the waveform's interleaver, mapping, scrambling,
// white noise at EsN0 (per the data points' mean energy) and exact LLRs; the
// LLRs are left in encoder order in w.llr.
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
      const double eLo = total.events > 0 ? 0.5 * chi2Quantile(0.025, 2 * E) : 0.0;
      const double eHi = 0.5 * chi2Quantile(0.975, 2 * E + 2);
      if (a) {
        const double esdB = 10 * std::log10(EcN0 * a->c.bits());
        std::printf("%d,", o.waveform);
        std::printf("%d,%s,%.3f,%.4f,%.4f,%.4f,", o.K, o.mode.c_str(), eb, 10 * std::log10(EcN0), esdB, esdB + snrShift);
      } else {
        std::printf("%d,%s,%.3f,%.4f,", o.K, o.mode.c_str(), eb, 10 * std::log10(EcN0));
      }
      std::printf("%lld,%lld,%lld,%lld,%lld,%.4e,%.4e,%.4e\n", static_cast<long long>(total.bits), static_cast<long long>(total.errors),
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
