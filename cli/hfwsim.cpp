// hfwsim: the chain from the command line.
//
//   hfwsim link  [--field value ...] [--json file]
//   hfwsim sweep [--channels awgn,ruim] [--esno 0:2:10] [--links N] [--seed S]
//                [--threads T] [--csv file] [--json file] [--quiet] [--field value ...]
//
// The link fields and their defaults are the toolbox's (hfw_config). A sweep
// spreads its links over threads and, when started by mpirun, over processes;
// its output depends only on its options.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "chain/link.h"
#include "chain/sweep.h"
#include "chain/sweep_run.h"
#include "chain/threshold.h"
#include "hfwsim_files.h"
#include "hfwsim_options.h"
#include "runtime/native_host.h"
#include "runtime/run_error.h"

#ifdef HFW_WITH_MPI
#include <mpi.h>
#endif

namespace {

using namespace hfw::chain;

// run() turns what a command throws into one of these codes: usage and configuration errors give
// 2, and a RunError or another standard exception gives 1. A script can so tell a mistyped command
// from a run that broke.
constexpr int kExitRun = 1;    // a link failed, or a file could not be written
constexpr int kExitUsage = 2;  // bad command line or configuration

// Derives from std::runtime_error, so run() must catch it ahead of its std::exception clause;
// placed after that clause, a bad option would exit with 1 and lose the hint at --help.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using hfwsim::Given;

// The overview (hfwsim --help): the commands; each command's --help lists its
// options.
const char* const kUsageHead =
    "usage:\n"
    "  hfwsim link  [--field value ...] [--json file]\n"
    "  hfwsim sweep [--channels awgn,ruim] [--esno 0:2:10] [--links N] [--seed S]\n"
    "               [--threads T] [--csv file] [--json file] [--quiet] [--field value ...]\n"
    "  hfwsim threshold FILE.csv [FILE.csv ...] [--target 1e-5] [--axis SNRdB] [--brief]\n";

const char* const kUsageCommands =
    "  hfwsim --help\n"
    "\n"
    "hfwsim COMMAND --help lists the command's options; link, sweep and tx take every link\n"
    "field (--name value or --name=value) with the toolbox's defaults (hfw_config).\n"
    "\n";

const char* const kSweepNotes =
    "Unit seeds derive from (seed, channel, point, link number) only, and a point keeps\n"
    "the first links (in link order) that meet its stop rule: the output is the same for\n"
    "any number of threads, and under mpirun for any number of ranks.\n"
    "Every link decodes its data (the LLRs of coherent and genie, the bits of the hard\n"
    "receiver); decoded figures come with 95% intervals on error events, widened\n"
    "across links on fading channels.\n";

const char* const kThresholdNotes =
    "threshold reads sweeps' CSV files (hfwsim's or hfw_ber_sweep's) and prints, per\n"
    "channel, where the decoded BER falls through the target: interpolated between the\n"
    "two points that bracket it on a log BER axis, with the range from the same line\n"
    "through their 95% bounds; a later file's row replaces an earlier one at the same\n"
    "point. --axis SNRdB, EsNodB or EbNodB; --brief: channel, threshold, the points\n"
    "around it, the threshold alone (NaN unless bracketed), where it lies (between,\n"
    "atMost, belowFirst, notReached, noPoints) and the point it is read at,\n"
    "tab-separated.\n";

// An unknown option of a command that takes link fields: the configuration's
// message (the field list, or the name in other case).
void unknownField(const std::string& name) {
  // A scratch configuration, dropped on return: the call is made for the error it raises on the
  // name, so the empty value is never put to use.
  LinkConfig c;
  setConfigField(c, name, "");
}

// Reads the number as a double, so "1e3" passes as 1000 while "2.5", "10x" and an empty value are
// refused. The result is at least lo and at most 1e15, a range in which a double holds whole
// numbers exactly and the cast to int64_t cannot overflow.
int64_t wholeOption(const Given& o, int64_t lo) {
  char* end = nullptr;
  const double v = std::strtod(o.value.c_str(), &end);
  // The comparison with floor is written negated so that "nan", which strtod accepts, fails it.
  // Infinity equals its own floor and is stopped by the range tests instead.
  if (o.value.empty() || end != o.value.c_str() + o.value.size() || !(v == std::floor(v)) || v < lo || v > 1e15)
    throw UsageError("hfwsim: option '--" + o.name + "': expected a whole number >= " + std::to_string(lo) +
                     "; got '" + o.value + "'");
  return static_cast<int64_t>(v);
}

// The format must hold exactly one conversion, for a double. NaN and infinities are spelled here
// because printf writes them as "nan" or "-nan" depending on the platform, and these strings end
// up in tables and tab-separated output. Text beyond 63 characters is cut.
std::string fmtG(const char* f, double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

void writeText(const std::string& file, const std::string& text) {
  if (file == "-") {
    std::cout << text;
    return;
  }
  // Opening truncates an existing file, so its old content is gone even if the write below fails.
  std::ofstream f(file, std::ios::binary);
  if (!f) throw std::runtime_error("hfwsim: cannot write '" + file + "'");
  f << text;
  // The flush is tested because small texts stay in the stream's buffer until then: a full disk
  // would otherwise show only in the destructor, which reports nothing, and the command would exit
  // with 0.
  if (!f.flush()) throw std::runtime_error("hfwsim: cannot write '" + file + "'");
}

// ---- link ---------------------------------------------------------------------------

// The link's result record (the same as hfwLink's and every host's).
// The coherent receiver's retry, as every host words it.
std::string retryText(bool kept) {
  return std::string("MER under 5 dB: set up again with the window of taps slid to where the probes fit best, "
                     "then without following the carrier; ") +
         (kept ? "a second result kept (the better MER)" : "the first result kept");
}

std::string linkJson(const LinkResult& r) { return recordJson(linkRecord(r)); }

// Where the frame start fell, in the toolbox's words (hfw_print_report).
std::string frameStartText(const LinkResult& r) {
  const long long expected = static_cast<long long>(r.expectedStart);
  char buf[256];
  // The start may be absent, so this test has to come before the value is dereferenced below. An
  // absent start is reported as a miss without looking at the paths.
  if (!r.frameStart) {
    std::snprintf(buf, sizeof buf, "frame start: not found (expected %lld): MISS", expected);
    return buf;
  }
  const long long found = static_cast<long long>(*r.frameStart);
  // A positive offset means late. An offset of -3 gives "3 samples early", 1 gives "1 sample late"
  // and 0 gives "on time".
  const long long off = static_cast<long long>(r.frameOffset);
  const long long n = off < 0 ? -off : off;
  std::string when = off == 0 ? "on time"
                              : std::to_string(n) + (n == 1 ? " sample " : " samples ") + (off > 0 ? "late" : "early");
  // framePath counts from 1 while pathStarts is indexed from 0, so path 2 begins at pathStarts[1].
  std::string path = "path " + std::to_string(r.framePath);
  if (r.framePath == 2)
    path += ", the delayed path (starts at " + std::to_string(static_cast<long long>(r.pathStarts[1])) + ")";
  // A start can be found and still be a miss: then framePath names only the nearest path, and the
  // message lists where the paths do begin. The second start is read there only when pathCount is
  // 2.
  if (!r.frameMiss) {
    std::snprintf(buf, sizeof buf, "frame start: %lld (expected %lld): on %s, %s", found, expected, path.c_str(),
                  when.c_str());
  } else {
    std::string starts = "path 1 at " + std::to_string(static_cast<long long>(r.pathStarts[0]));
    if (r.pathCount == 2) starts += ", path 2 at " + std::to_string(static_cast<long long>(r.pathStarts[1]));
    std::snprintf(buf, sizeof buf, "frame start: %lld (expected %lld): on no path (%s; nearest path %d, %s): MISS",
                  found, expected, starts.c_str(), r.framePath, when.c_str());
  }
  return buf;
}

// Works from the configuration stored in the result rather than the one the user typed. Its
// channelSeed is dereferenced in the first line printed, so the result handed in must have that
// seed filled in.
void printLink(const LinkResult& r) {
  const LinkConfig& c = r.config;
  std::printf("channel %-10s Es/N0 %5.1f dB  %s, nframe %g, L %g, D %g, rolloff %g, seeds %.0f/%.0f\n",
              c.channel.c_str(), c.EsNodB, c.modointer.c_str(), c.nframe, c.oversamplingFactor, c.pulseDelay,
              c.rolloffFactor, c.seed, *c.channelSeed);
  if (r.impairments.any())
    std::printf("  impairments: carrier %+.3f Hz, drift %+.3f Hz/s, clock %+.2f ppm, %.3f s of noise before, %.3f s after\n",
                r.impairments.frequencyOffset, r.impairments.frequencyDrift, r.impairments.clockOffset,
                r.impairments.startDelay, r.impairments.tailSeconds);
  // The acquisition figures belong to the coherent receiver alone. The line about the train of
  // probes is independent of a.found, so it can follow a "no lock" line and explain why a frame
  // start is printed all the same.
  if (r.receiver == Receiver::kCoherent) {
    const hfw::AcquireOut& a = r.acquisition;
    if (a.found == 1)
      std::printf("  acquisition: preamble at sample %.0f, carrier %+.3f Hz, Es/N0 %.1f dB, metric %.2f; WID: waveform %g, "
                  "%s, K = %g\n",
                  a.start, a.frequencyOffset, a.snrdB, a.metric, a.waveform, a.modointer.c_str(), a.codLength);
    else
      std::printf("  acquisition: no lock (metric %.2f, WID parity %g, probe fit %.2f): MISS\n", a.metric, a.widParity,
                  a.probeFit);
    if (r.frameFromProbes)
      std::printf("  frame found from its train of probes instead (metric %.2f)\n", r.probeTrainMetric);
  }
  std::printf("  %s\n", frameStartText(r).c_str());
  if (equalises(r.receiver))
    std::printf("  receiver %s%s: %s; its own MER %.1f dB; %.3f s (stages below: decisions on the equalised\n"
                "  symbols and signs of the LLRs)\n",
                c.receiver.c_str(), c.turbo > 0 ? (", " + fmtG("%g", c.turbo) + " rounds of decoder feedback").c_str() : "",
                r.locked ? "frame placed" : "frame not placed (MISS)", r.equalizerMerdB, r.receiverSeconds);
  else
    std::printf("  receiver hard: symbol timing and fixed-phase hard decisions, no equaliser\n");
  if (r.retried)
    std::printf("  %s\n", retryText(r.retryKept).c_str());
  std::printf("  %-11s %-16s %-15s %9s %8s %10s\n", "stage", "receive", "transmit", "compared", "errors", "rate");
  for (const auto& s : r.stages)
    std::printf("  %-11s %-16s %-15s %9lld %8lld %10.3g\n", s.name, s.received, s.transmitted,
                static_cast<long long>(s.compared), static_cast<long long>(s.errors), s.rate);
  std::string parts;
  // A NaN time marks a stage with nothing to report and is left out of the list. The separator
  // depends on whether parts is still empty, not on k, so skipping the first stages leaves no
  // leading comma.
  for (int k = 0; k < kStageCount; ++k) {
    if (std::isnan(r.seconds[k])) continue;
    std::string name = stageName(k);
    // rfind with position 0 can match only at the beginning, which makes it a prefix test:
    // "hfwAbc" is shortened to "Abc", and a name with "hfw" further in stays whole.
    if (name.rfind("hfw", 0) == 0) name = name.substr(3);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s %.3f", parts.empty() ? "" : ", ", name.c_str(), r.seconds[k]);
    parts += buf;
  }
  std::printf("  decoded: %lld data bits, %lld errors (%lld events), BER %.3g; %lld of %lld blocks in error (%.3f s)\n",
              static_cast<long long>(r.stages[LinkResult::kDataBits].compared), static_cast<long long>(r.stages[LinkResult::kDataBits].errors),
              static_cast<long long>(r.decodedEvents), r.decodedBer, static_cast<long long>(r.blockErrors),
              static_cast<long long>(r.blocks), r.decodeSeconds);
  std::printf("  MER %.1f dB; time %.3f s (%s)\n", r.merdB, r.totalSeconds, parts.c_str());
  std::printf("  %lld samples, %.2f million samples/s\n", static_cast<long long>(r.samples),
              static_cast<double>(r.samples) / r.totalSeconds / 1e6);
}

// Options are applied to a default configuration first, then the whole is checked, then the link
// is run, so fields that depend on each other may come in any order on the command line.
int runLinkCommand(int argc, char** argv) {
  auto app = hfwsim::command("link", "One link: transmit, channel, receive and decode; prints a report.");
  hfwsim::valueOption(*app, "json", "FILE", "write the link's result record as JSON ('-': to standard output, no report)");
  hfwsim::linkFieldOptions(*app, "Link fields", [](const ConfigField&) { return true; });
  hfwsim::parse(*app, argc, argv);
  LinkConfig cfg;
  std::string json;
  for (const Given& o : hfwsim::givenOptions(*app, unknownField)) {
    if (o.name == "json")
      json = o.value;
    else
      setConfigField(cfg, o.name, o.value);
  }
  hfw::NativeHost host;
  // The note goes to stderr, which keeps standard output pure JSON under --json -.
  if (hardOverFading(checkConfig(cfg))) std::fprintf(stderr, "hfwsim: note: %s\n", kHardOverFading);
  const LinkResult r = runLink(cfg, host);
  // With "-" the JSON takes standard output for itself; with a file name both the report and the
  // file are produced.
  if (json != "-") printLink(r);
  if (!json.empty()) writeText(json, linkJson(r));
  return 0;
}

// ---- threshold ----------------------------------------------------------------------

std::string readText(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  // A file that cannot be opened is a usage error here, exit code 2, unlike an output file that
  // cannot be written, which gives 1.
  if (!f) throw UsageError("hfwsim: cannot read '" + file + "'");
  std::ostringstream s;
  // An empty file inserts no characters and sets the failbit of s, but str() still returns the
  // empty string, so the caller gets empty text and no error from here.
  s << f.rdbuf();
  return s.str();
}

// One measured point as the tables quote it: "10 dB: 1.2e-05 [5.8e-07, 2.3e-05],
// 179 errors / 19 events, 72 links".
std::string pointText(const Curve& c, double x, const std::string& unit) {
  // Points, errors, events and links are parallel arrays sharing the index k. The point is looked
  // up by exact equality, so x has to be a coordinate taken from the curve itself, not one
  // recomputed or rounded; without a match the text is empty.
  for (std::size_t k = 0; k < c.points.size(); ++k) {
    if (c.points[k].x != x) continue;
    const CurvePoint& p = c.points[k];
    // A rate of exactly 0 is worded as "no error" with only the upper bound, since the lower bound
    // is 0 by nature and a printed "0" could be read as a measured rate.
    std::string rate = p.rate == 0 ? "no error [0, " + fmtG("%.2g", p.high) + "]"
                                   : fmtG("%.2g", p.rate) + " [" + fmtG("%.2g", p.low) + ", " + fmtG("%.2g", p.high) + "]";
    return fmtG("%g", x) + unit + ": " + rate + ", " + fmtG("%.0f", c.errors[k]) + " errors / " +
           fmtG("%.0f", c.events[k]) + " events, " + fmtG("%.0f", c.links[k]) + " links";
  }
  return "";
}

int runThresholdCommand(int argc, char** argv) {
  std::vector<std::string> files;
  double target = 1e-5;
  std::string axis = "SNRdB";
  bool brief = false;
  auto app = hfwsim::command("threshold", "Where each curve of sweeps' CSV files falls through a decoded BER.",
                             kThresholdNotes);
  hfwsim::positionals(*app, "FILE.csv", files, "sweep CSV files (hfwsim's or hfw_ber_sweep's)");
  hfwsim::valueOption(*app, "target", "RATE", "the decoded BER to read the threshold at", "1e-5");
  hfwsim::valueOption(*app, "axis", "NAME", "SNRdB, EsNodB or EbNodB", "SNRdB");
  hfwsim::flagOption(*app, "brief", "one tab-separated line per channel");
  hfwsim::parse(*app, argc, argv);
  // The callback is for options the command does not know. It throws here rather than calling
  // unknownField, because threshold takes no link fields and their list would mislead.
  for (const Given& o : hfwsim::givenOptions(*app, [](const std::string& name) {
         throw UsageError("hfwsim threshold: unknown option '--" + name + "'");
       })) {
    const std::string& v = o.value;
    if (o.name == "brief") {
      brief = true;
    } else if (o.name == "axis") {
      if (v != "SNRdB" && v != "EsNodB" && v != "EbNodB")
        throw UsageError("hfwsim threshold: option '--axis': expected SNRdB, EsNodB or EbNodB; got '" + v + "'");
      axis = v;
    } else {
      // This branch takes whatever is neither brief nor axis, which today is target alone. A new
      // option needs its own branch above, or its value would be parsed as the target rate.
      char* end = nullptr;
      target = std::strtod(v.c_str(), &end);
      // The range test is negated so that "nan" is refused too. Both ends are excluded: 0 has no
      // place on a logarithmic axis, and a rate of 1 is no threshold.
      if (v.empty() || end != v.c_str() + v.size() || !(target > 0 && target < 1))
        throw UsageError("hfwsim threshold: option '--target': expected a rate between 0 and 1; got '" + v + "'");
    }
  }
  if (files.empty()) throw UsageError("hfwsim threshold: give one or more sweep CSV files");
  std::vector<Curve> curves;
  // All files feed the same set of curves, in command-line order. That order matters, because a
  // later file overrides an earlier one at a shared point.
  for (const std::string& f : files) {
    try {
      addCurvesFromCsv(curves, readText(f), f, axis);
    } catch (const std::invalid_argument& e) {
      // Rewrapped so that a malformed CSV ends with exit code 2; left as std::invalid_argument it
      // would reach the general clause of run() and give 1.
      throw UsageError("hfwsim threshold: " + std::string(e.what()));
    }
  }
  const std::string unit = " dB";
  if (!brief) std::printf("decoded BER %g: %s at which each curve falls through it\n", target, axis.c_str());
  for (const Curve& c : curves) {
    const Threshold t = readThreshold(c.points, target);
    std::string around;
    // Either neighbour may be NaN when the curve has no such point, so around holds two points
    // joined by "; ", one, or none.
    for (double x : {t.before, t.after})
      if (!std::isnan(x)) around += (around.empty() ? "" : "; ") + pointText(c, x, unit);
    if (brief) {
      // kBetween is split in two by the atMost flag; the other cases map one to one, and whatever
      // remains is reported as noPoints.
      const char* where = t.value.where == Crossing::kBetween      ? (t.value.atMost ? "atMost" : "between")
                          : t.value.where == Crossing::kBelowFirst ? "belowFirst"
                          : t.value.where == Crossing::kNotReached ? "notReached"
                                                                   : "noPoints";
      // Six columns. The fourth is numeric only for kBetween, which includes atMost, so a script
      // can use it without looking further; the last gives the same value unconditionally and has
      // to be read together with the fifth, which says what it means.
      std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", c.channel.c_str(), thresholdText(t, unit).c_str(), around.c_str(),
                  t.value.where == Crossing::kBetween ? fmtG("%.10g", t.value.at).c_str() : "NaN", where,
                  fmtG("%.10g", t.value.at).c_str());
    }
    else
      std::printf("%-18s %s\n%18s (%s)\n", c.channel.c_str(), thresholdText(t, unit).c_str(), "", around.c_str());
  }
  return 0;
}

// ---- sweep --------------------------------------------------------------------------

struct Parallel {
  // The defaults describe a plain process, rank 0 of 1. Code that tests the rank therefore needs
  // no separate path when MPI is absent or unused.
  int rank = 0;
  int size = 1;
  bool mpi = false;
};

int defaultThreads() {
  int hw = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when the count is unknown, and a sweep needs at least one
  // worker.
  if (hw < 1) hw = 1;
  // Ranks started on the same machine share its cores.
  if (const char* local = std::getenv("OMPI_COMM_WORLD_LOCAL_SIZE")) {
    // With 16 cores and 4 local ranks each rank gets 4 threads; with 2 cores and 4 ranks the
    // division gives 0 and is raised to 1. Text that atoi cannot read becomes 0 and leaves the
    // count as it was.
    const int n = std::atoi(local);
    if (n > 1) hw = std::max(1, hw / n);
  }
  return hw;
}

// Points finished out of all, and links run (by this rank); a point's links
// are not known in advance when it stops on its errors.
class ProgressBar {
 public:
  ProgressBar(int64_t points, bool enabled, int ranks) : total_(points), enabled_(enabled), ranks_(ranks) {}
  void operator()(int64_t links, int64_t points) {
    // The test for zero points also guards the division that computes the fill.
    if (!enabled_ || total_ == 0) return;
    const double secs = std::chrono::duration<double>(Clock::now() - start_).count();
    const int width = 30;
    // At 5 of 20 points this is 30 * 5 / 20 = 7 in whole numbers: seven '=', a '>' and spaces up
    // to 30. At the end all 30 places are '=' and the arrowhead is dropped.
    const int fill = static_cast<int>(width * points / total_);
    std::string bar(static_cast<std::size_t>(fill), '=');
    if (fill < width) bar += '>';
    bar.resize(width, ' ');
    std::fprintf(stderr, "\r[%s] %lld/%lld points, %lld links%s  %.1f s", bar.c_str(),
                 static_cast<long long>(points), static_cast<long long>(total_), static_cast<long long>(links),
                 ranks_ > 1 ? " (rank 0)" : "", secs);
    // Each update starts with a carriage return and overwrites the last one; only the final update
    // ends the line, so that later output does not run into the bar.
    if (points >= total_) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  int64_t total_;
  bool enabled_;
  int ranks_;
  // Set when the bar is constructed, so the time shown includes whatever happens between that and
  // the first link.
  Clock::time_point start_ = Clock::now();
};

// Empty parts are kept: "a,,b" gives three entries, "a," gives two and an empty string gives one
// empty entry. The result therefore has at least one element, and a stray comma shows up as an
// empty name instead of vanishing.
std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = s.find(',', b);
    out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return out;
}

void printPoints(const LinkConfig& link, const std::vector<PointResult>& pts) {
  std::printf("receiver %s%s, modointer %s, codLength %g\n", link.receiver.c_str(),
              link.turbo > 0 ? (" with " + fmtG("%g", link.turbo) + " rounds of decoder feedback").c_str() : "",
              link.modointer.c_str(), link.codLength);
  std::printf("%-10s %7s %6s %6s %6s %10s %10s %7s %8s %21s %10s %21s %7s\n", "channel", "EsNodB", "SNRdB",
              "EbNodB", "links", "ber", "dataBits", "errors", "events", "decodedBer [95%]", "bler", "[95%]",
              "signal s");
  for (const auto& p : pts)
    std::printf("%-10s %7.2f %6.2f %6.2f %6lld %10s %10lld %7lld %8lld %9s [%s, %s] %10s [%s, %s] %7.0f\n",
                p.channel.c_str(), p.EsNodB, p.SNRdB, p.EbNodB, static_cast<long long>(p.links),
                fmtG("%.3g", p.ber).c_str(), static_cast<long long>(p.decodedBits),
                static_cast<long long>(p.decodedErrors), static_cast<long long>(p.decodedEvents),
                fmtG("%.3g", p.decodedBer).c_str(), fmtG("%.2g", p.decodedBerLow).c_str(),
                fmtG("%.2g", p.decodedBerHigh).c_str(), fmtG("%.3g", p.bler).c_str(),
                fmtG("%.2g", p.blerLow).c_str(), fmtG("%.2g", p.blerHigh).c_str(), p.signalSeconds);
}

// What a sweep's options set.
struct SweepRun {
  // Filled by the setters of kSweepOptions; link fields go straight into plan.link. axisGiven
  // tells an axis chosen by the user from the plan's default, which may be replaced without
  // complaint.
  SweepPlan plan;
  std::string csv, json;
  int threads = defaultThreads();
  bool quiet = false, axisGiven = false;
};

void setAxis(const Given& o, SweepRun& run) {
  // Only a second axis of another name is refused. The option's name is itself stored as the
  // plan's axis, so renaming esno, snr or ebno in the table also changes the value that
  // resolveAxis works from.
  if (run.axisGiven && run.plan.axis != o.name)
    throw UsageError("hfwsim: give the points on one axis: --" + run.plan.axis + " and --" + o.name);
  run.axisGiven = true;
  run.plan.axis = o.name;
  try {
    run.plan.values = parseRange(o.value);
  } catch (const std::invalid_argument& e) {
    throw UsageError("hfwsim: option '--" + o.name + "': " + std::string(e.what()));
  }
}

// The sweep's own options, in the order the help lists them: name, what the
// help shows for its value (nullptr: a flag), its default, its text and what
// it sets. Any other option is a link field.
struct SweepOption {
  const char* name;
  const char* type;
  const char* shownDefault;
  const char* usage;
  // A plain function pointer, so the lambdas in the table cannot capture anything: whatever a
  // setter needs to change must be reachable through SweepRun.
  void (*set)(const Given&, SweepRun&);
};

// One table drives both the registration with the parser and the dispatch in runSweepCommand, so a
// new option is a single new row. Setters throw UsageError on a bad value.
const SweepOption kSweepOptions[] = {
    {"channels", "LIST", "awgn", "comma-separated channel names",
     [](const Given& o, SweepRun& r) {
       r.plan.channels = splitList(o.value);
       for (auto& ch : r.plan.channels) ch = conditionName(ch);  // watterson-* stand for the originals
     }},
    {"esno", "RANGE", "0:2:10", "Es/N0 values: start:step:stop, start:stop, or a comma list", setAxis},
    {"snr", "RANGE", "",
     "or the points as SNR in 1.25 x the symbol rate (Es/N0 = SNR + 0.97 dB;\n"
     "the 3 kHz convention at 2400 symbols/s)",
     setAxis},
    {"ebno", "RANGE", "", "or as Eb/N0 per data bit (code rate, preamble and probes counted)", setAxis},
    {"links", "N", "10", "links per point; with a stop rule below, the most a point runs",
     [](const Given& o, SweepRun& r) { r.plan.links = wholeOption(o, 1); }},
    {"target-errors", "N", "", "a point stops once it has N decoded bit errors ...",
     [](const Given& o, SweepRun& r) { r.plan.targetErrors = wholeOption(o, 0); }},
    {"min-links", "N", "", "... and at least N links (default 1 with a stop rule) ...",
     [](const Given& o, SweepRun& r) { r.plan.minLinks = wholeOption(o, 1); }},
    {"min-seconds", "S", "", "... and at least S seconds of simulated signal",
     [](const Given& o, SweepRun& r) {
       char* end = nullptr;
       // strtod also accepts "nan" and "inf". The negated comparison below refuses the first and
       // isfinite the second; an infinite minimum could never be reached by a point.
       r.plan.minSeconds = std::strtod(o.value.c_str(), &end);
       if (o.value.empty() || end != o.value.c_str() + o.value.size() || !(r.plan.minSeconds >= 0) ||
           !std::isfinite(r.plan.minSeconds))
         throw UsageError("hfwsim: option '--min-seconds': expected a number >= 0; got '" + o.value + "'");
     }},
    {"seed", "S", "1", "base seed: every link's seeds derive from it",
     [](const Given& o, SweepRun& r) { r.plan.seed = static_cast<double>(wholeOption(o, 0)); }},
    {"threads", "T", "", "worker threads per process (default: all cores)",
     [](const Given& o, SweepRun& r) { r.threads = static_cast<int>(std::min<int64_t>(wholeOption(o, 1), 4096)); }},
    {"csv", "FILE", "", "write the points as CSV ('-' for standard output)",
     [](const Given& o, SweepRun& r) { r.csv = o.value; }},
    {"json", "FILE", "", "write the points as JSON ('-' for standard output)",
     [](const Given& o, SweepRun& r) { r.json = o.value; }},
    {"quiet", nullptr, "", "no progress bar", [](const Given&, SweepRun& r) { r.quiet = true; }},
};

std::string usageText() {
  // The std::string in the middle is what makes the + chain a concatenation, as two character
  // pointers cannot be added. The two notes are also passed to the help of their own commands, so
  // an edit shows in both places.
  return kUsageHead + std::string(hfwsim::kFilesUsage) + kUsageCommands + kSweepNotes + "\n" + kThresholdNotes;
}

// Under MPI each rank runs this whole function and builds the same plan from the same options. The
// ranks then split the links through the hooks, and only rank 0 prints notes, progress and the
// table.
int runSweepCommand(int argc, char** argv, const Parallel& par) {
  SweepRun run;
  SweepPlan& plan = run.plan;
  auto app = hfwsim::command("sweep", "Links at each point of channels x Es/N0 (or SNR, Eb/N0), spread over threads "
                             "and MPI ranks; intervals on the error rates.", kSweepNotes);
  for (const SweepOption& o : kSweepOptions) {
    CLI::Option* opt = o.type == nullptr ? hfwsim::flagOption(*app, o.name, o.usage)
                                         : hfwsim::valueOption(*app, o.name, o.type, o.usage, o.shownDefault);
    opt->group("Sweep options");
  }
  // Fields with sweepSets are not offered, because the sweep fills them in for each link. If one
  // is given anyway, the callback below names the sweep option to use in its place.
  hfwsim::linkFieldOptions(*app, "Link fields (the same for every link)",
                           [](const ConfigField& f) { return f.sweepSets == nullptr; });
  hfwsim::parse(*app, argc, argv);
  const auto given = hfwsim::givenOptions(*app, [](const std::string& name) {
    for (const ConfigField& f : configFields())  // the sweep sets some link fields for every link itself
      if (f.sweepSets != nullptr && name == f.name)
        throw UsageError("hfwsim: option '--" + name + "' is set by the sweep for every link; use " + f.sweepSets);
    unknownField(name);
  });
  for (const Given& o : given) {
    const SweepOption* own = nullptr;
    // The sweep's own table is searched before the link fields, so where both have a name, the
    // sweep's meaning wins.
    for (const SweepOption& s : kSweepOptions)
      if (o.name == s.name) own = &s;
    if (own != nullptr)
      own->set(o, run);
    else
      setConfigField(plan.link, o.name, o.value);
  }
  const int threads = run.threads;
  const bool quiet = run.quiet;
  const std::string& csv = run.csv;
  const std::string& json = run.json;
  // Done after the whole option loop, so that the plan already holds its link fields when the axis
  // is resolved, even if --ebno or --snr came first on the command line.
  resolveAxis(plan);
  checkSweep(plan);
  if (par.rank == 0) {
    for (const std::string& ch : plan.channels) {
      // A copy, because the channel is changed for the test while plan.link must stay as the user
      // set it. One note is enough, hence the break at the first channel that triggers it.
      LinkConfig c = plan.link;
      c.channel = ch;
      if (hardOverFading(c)) {
        std::fprintf(stderr, "hfwsim: note: %s\n", kHardOverFading);
        break;
      }
    }
  }

  // The bar needs a terminal on stderr: in a log file its carriage returns would pile up as one
  // endless line.
  ProgressBar bar(plan.points(), !quiet && par.rank == 0 && isatty(STDERR_FILENO) != 0, par.size);
  SweepRequest req;
  req.plan = plan;
  req.threads = threads;
  req.csv = csv;
  req.json = json;
  if (par.rank == 0)
    for (const std::string& w : stopRuleWarnings(plan)) std::fprintf(stderr, "%s\n", w.c_str());
  SweepHooks hooks;
  hooks.rank = par.rank;
  hooks.ranks = par.size;
  // Captures bar by reference, which is valid because runSweepRequest is called within this
  // function, while bar is still alive.
  hooks.progress = [&bar](int64_t links, int64_t points) { bar(links, points); };

  // After each round every rank holds the round's counts of all ranks (each
  // unit was run by exactly one rank and is zero elsewhere, so the sums are
  // the results themselves), and so takes the same stop decisions.
#ifdef HFW_WITH_MPI
  if (par.mpi) {
    // Each unit of the round becomes F consecutive counters, in the order given in v. With F = 10,
    // decodedBits of the second unit lies at 1 * 10 + 4 = 14. The same order is used again when
    // the results are rebuilt, so a new counter must be added in both places and in kFields.
    hooks.share = [](const std::vector<int64_t>& round, std::vector<UnitResult>& results) {
      constexpr int F = UnitResult::kFields;
      std::vector<int64_t> flat(round.size() * F), all(flat.size());
      for (std::size_t i = 0; i < round.size(); ++i) {
        const UnitResult& r = results[static_cast<std::size_t>(round[i])];
        const int64_t v[F] = {r.bits,        r.errors,        r.frameMisses, r.samples,     r.decodedBits,
                              r.decodedErrors, r.decodedEvents, r.blocks,      r.blockErrors, r.symbols};
        std::copy(v, v + F, flat.begin() + static_cast<std::ptrdiff_t>(i * F));
      }
      // A collective call: each rank must reach it for the same round, with the same units in the
      // same order, or the job hangs or adds unrelated counters. MPI was initialised as FUNNELED,
      // so it may be made only from the main thread, not from a worker.
      MPI_Allreduce(flat.data(), all.data(), static_cast<int>(flat.size()), MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
      for (std::size_t i = 0; i < round.size(); ++i) {
        const int64_t* v = all.data() + i * F;
        UnitResult& r = results[static_cast<std::size_t>(round[i])];
        // Overwrites the whole entry, including units this rank did not run, and sets the final
        // flag to true for them as well.
        r = UnitResult{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], true};
      }
    };
  }
#endif

  std::vector<PointResult> points;
  int failed = 0;
  std::string failure;
  try {
    points = runSweepRequest(req, hooks);
  } catch (const std::exception& e) {
    // Caught here and not left to run(), because under MPI the failure has to end the other ranks
    // before this function returns.
    failed = 1;
    failure = e.what();
  }
#ifdef HFW_WITH_MPI
  if (par.mpi) {
    // A failed rank stops sharing; the others would wait for it forever, so
    // a link failure ends the whole job.
    if (failed) {
      std::fprintf(stderr, "hfwsim (rank %d): %s\n", par.rank, failure.c_str());
      MPI_Abort(MPI_COMM_WORLD, kExitRun);
    }
    // The other ranks hold the same results by now; returning here keeps the table from being
    // printed once per rank.
    if (par.rank != 0) return 0;
  }
#endif
  if (failed) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return kExitRun;
  }

  // The table is left out when CSV or JSON already goes to standard output, where it would corrupt
  // the data.
  if (csv != "-" && json != "-") printPoints(plan.link, points);
  return 0;
}

#ifdef HFW_WITH_MPI
bool startedByMpirun() {
  // The presence of one of the variables is enough, whatever its value. They are set by Open MPI
  // and by launchers that speak PMIx or PMI.
  return std::getenv("OMPI_COMM_WORLD_SIZE") || std::getenv("PMIX_RANK") || std::getenv("PMI_RANK");
}
#endif

int run(int argc, char** argv, const Parallel& par) {
  // All ranks see the same command line and would report the same mistake. Failures at run time
  // are not silenced this way, since they may occur on one rank only.
  const bool talk = par.rank == 0;  // only rank 0 reports usage and configuration errors
  try {
    if (argc < 2) throw UsageError("hfwsim: give a command, link or sweep");
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
      if (talk) std::fputs(usageText().c_str(), stdout);
      return 0;
    }
    if (cmd == "link") {
      // The remaining ranks return success at once; otherwise each would run the same link and
      // print or write the same output.
      if (par.rank != 0) return 0;  // a single link runs on one process
      return runLinkCommand(argc, argv);
    }
    if (cmd == "sweep") return runSweepCommand(argc, argv, par);
    if (cmd == "threshold") return par.rank == 0 ? runThresholdCommand(argc, argv) : 0;
    if (cmd == "tx" || cmd == "rx" || cmd == "convert") {
      if (par.rank != 0) return 0;
      return cmd == "tx" ? hfwsim::runTx(argc, argv) : cmd == "rx" ? hfwsim::runRx(argc, argv) : hfwsim::runConvert(argc, argv);
    }
    throw UsageError("hfwsim: unknown command '" + cmd + "'; expected link, sweep, threshold, tx, rx or convert");
  } catch (const hfwsim::HelpShown&) {
    // Help has already been printed when this arrives; the exception only unwinds out of the
    // command, and asking for help counts as success.
    return 0;
  } catch (const UsageError& e) {
    if (talk) std::fprintf(stderr, "%s\n(hfwsim --help for usage)\n", e.what());
    return kExitUsage;
  } catch (const hfwsim::Usage& e) {
    if (talk) std::fprintf(stderr, "%s\n(hfwsim --help for usage)\n", e.what());
    return kExitUsage;
  } catch (const ConfigError& e) {
    if (talk) std::fprintf(stderr, "%s\n", e.what());
    return kExitUsage;
  } catch (const hfw::RunError& e) {
    std::fprintf(stderr, "hfwsim: %s%s%s\n", e.identifier().c_str(), e.identifier().empty() ? "" : ": ",
                 e.message().c_str());
    return kExitRun;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kExitRun;
  }
}

}  // namespace

int main(int argc, char** argv) {
  retainFreedMemory();  // link after link reuses the same blocks of memory
  Parallel par;
#ifdef HFW_WITH_MPI
  // Only a process that mpirun started joins MPI: a plain run stays a plain
  // process (no singleton start-up, no launcher needed).
  if (startedByMpirun()) {
    int provided = 0;
    // Must precede run(), which reads the rank and size. The arguments are passed by address so
    // that the MPI library may take out its own before the command line is parsed.
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &par.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &par.size);
    par.mpi = true;
  }
#else
  // Without MPI every rank would run the whole sweep and write the same files.
  if (const char* n = std::getenv("OMPI_COMM_WORLD_SIZE"); n && std::atoi(n) > 1) {
    std::fprintf(stderr, "hfwsim: started by mpirun, but built without MPI support (install libopenmpi-dev and rebuild)\n");
    // Stops each process before it does any work or opens an output file.
    return kExitUsage;
  }
#endif
  const int code = run(argc, argv, par);
#ifdef HFW_WITH_MPI
  // Reached after errors too, because run() returns a code for them. It tests par.mpi rather than
  // the environment, so it pairs exactly with the initialisation above.
  if (par.mpi) MPI_Finalize();
#endif
  return code;
}
