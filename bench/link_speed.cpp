// The link's speed and where its time goes: for each case, `links` links of
// the native chain (runLink) on one thread, the simulated seconds of signal
// per second of the thread's CPU time, and the CPU time of every stage per
// link (the blocks' own stage clocks, runtime/stage_clock.h). Signal seconds
// are at the waveform's own symbol rate (milstd.symbolRate, 19 200/s) for every
// case, so that white noise and fading compare (the fading conditions'
// own time base of 2400 symbols/s makes the same link eight times longer).
//
//   link_speed [links] [case ...]
//
// Cases (default: all): awgn-K7, poor-K7, poor-K7-turbo2, poor-K9-turbo2
// ("long" interleaver, one frame, receiver "coherent", Es/N0 10 dB, link i
// seeded i). The machine's load average is printed before and after: on a
// shared machine compare builds side by side in one run, never across runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "chain/link.h"
#include "runtime/native_host.h"
#include "runtime/stage_clock.h"

using namespace hfw;

namespace {

struct Case {
  const char* name;
  const char* channel;
  int K;
  int turbo;
};

const Case kCases[] = {
    {"awgn-K7", "awgn", 7, 0},
    {"poor-K7", "ruim", 7, 0},
    {"poor-K7-turbo2", "ruim", 7, 2},
    {"poor-K9-turbo2", "ruim", 9, 2},
};

std::string load() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

void run(const Case& k, int links) {
  std::vector<stageclock::StageTime> stages;
  double cpu = 0, simulated = 0;
  int64_t events = 0;
  const double symbolRate = hfwModeSetup(VarMilstd{.modointer = "long", .M = 1, .N_tlc = 0, .N_fixa = 9, .codLength = static_cast<double>(k.K)}).symbolRate;
  for (int i = 1; i <= links; ++i) {
    chain::LinkConfig c;
    c.modointer = "long";
    c.codLength = k.K;
    c.channel = k.channel;
    c.receiver = "coherent";
    c.turbo = k.turbo;
    c.seed = i;
    NativeHost host(1);
    stageclock::enable(true);
    const double t0 = stageclock::threadSeconds();
    const chain::LinkResult r = chain::runLink(c, host);
    cpu += stageclock::threadSeconds() - t0;
    for (const stageclock::StageTime& s : stageclock::take()) {
      bool found = false;
      for (stageclock::StageTime& t : stages)
        if (std::strcmp(t.name, s.name) == 0) {
          t.seconds += s.seconds;
          t.calls += s.calls;
          found = true;
        }
      if (!found) stages.push_back(s);
    }
    stageclock::enable(false);
    simulated += static_cast<double>(r.symbols) / symbolRate;
    events += r.decodedEvents;
  }
  std::printf("\n%s: %d links, %.1f s of signal, %.3f s CPU: %.1f simulated seconds per second (decoded error events: %lld)\n",
              k.name, links, simulated, cpu, simulated / cpu, static_cast<long long>(events));
  double staged = 0;
  for (const stageclock::StageTime& s : stages) {
    std::printf("  %-40s %8.1f ms/link %5.1f %%  (%lld calls)\n", s.name, 1e3 * s.seconds / links,
                100 * s.seconds / cpu, static_cast<long long>(s.calls));
    staged += s.seconds;
  }
  std::printf("  %-40s %8.1f ms/link %5.1f %%\n", "(rest: set-up, copies, scoring)", 1e3 * (cpu - staged) / links,
              100 * (cpu - staged) / cpu);
}

}  // namespace

int main(int argc, char** argv) {
  int links = 4;
  std::vector<const Case*> chosen;
  for (int a = 1; a < argc; ++a) {
    bool named = false;
    for (const Case& k : kCases)
      if (std::strcmp(argv[a], k.name) == 0) {
        chosen.push_back(&k);
        named = true;
      }
    if (named) continue;
    char* end = nullptr;
    const long v = std::strtol(argv[a], &end, 10);
    if (*end != '\0' || v < 1) {
      std::fprintf(stderr, "link_speed: '%s' is neither a number of links nor a case (awgn-K7, poor-K7, "
                           "poor-K7-turbo2, poor-K9-turbo2)\n", argv[a]);
      return 2;
    }
    links = static_cast<int>(v);
  }
  if (chosen.empty())
    for (const Case& k : kCases) chosen.push_back(&k);
  chain::retainFreedMemory();
  {
    // One link untimed first: the heap grows to hold a link and the FFT plans
    // are made, costs that belong to no case.
    chain::LinkConfig c;
    c.modointer = "long";
    c.receiver = "coherent";
    NativeHost host(1);
    chain::runLink(c, host);
  }
  std::printf("load average before: %s\n", load().c_str());
  for (const Case* k : chosen) run(*k, links);
  std::printf("\nload average after: %s\n", load().c_str());
  return 0;
}
