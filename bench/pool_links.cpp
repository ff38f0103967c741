// Pools the per-link lines of lost_blocks --every (any number of files, runs
// and seed families) into one point per channel and SNR, written as the rows
// of a sweep's CSV file (the columns of `hfwsim sweep --csv`), so that a
// campaign run in chunks feeds the threshold reader and the stored curves.
// Decoded errors, events and bits, and blocks in error, come from the lines;
// the bits per link from each file's "# point" summaries. What the lines do
// not carry is left out: the coded-bit counts and frame misses are 0, their
// rates, Eb/N0 and the signal's duration NaN.
// A link that appears twice (the same channel, SNR, seed and channel seed)
// is an error: two runs of one chunk would count it twice.
//
//   pool_links FILE... > points.csv
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "chain/link_config.h"
#include "chain/sweep.h"

namespace {

struct Links {
  std::vector<int64_t> errors, events, bits, blockErrors, blocks;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace hfw::chain;
  try {
    if (argc < 2) throw std::runtime_error("usage: pool_links FILE... (lines of lost_blocks --every)");
    std::map<std::pair<std::string, double>, Links> points;
    std::set<std::tuple<std::string, double, std::string, std::string>> seen;
    for (int a = 1; a < argc; ++a) {
      std::ifstream in(argv[a]);
      if (!in) throw std::runtime_error(std::string("cannot read ") + argv[a]);
      std::vector<std::pair<std::pair<std::string, double>, std::pair<int64_t, int64_t>>> lines;  // (point, (errors, events))
      int64_t bitsPerLink = -1;
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind("# point ", 0) == 0) {
          // "... (E errors of B bits, ..." over "links A-B (N)"
          const auto n0 = line.find(" ("), of = line.find(" errors of "), bitsEnd = line.find(" bits,");
          if (n0 == std::string::npos || of == std::string::npos || bitsEnd == std::string::npos)
            throw std::runtime_error(std::string(argv[a]) + ": unreadable summary: " + line);
          const long long n = std::stoll(line.substr(n0 + 2));
          const long long b = std::stoll(line.substr(of + 11, bitsEnd - of - 11));
          if (n <= 0 || b % n != 0) throw std::runtime_error(std::string(argv[a]) + ": bits not a whole number per link");
          if (bitsPerLink >= 0 && bitsPerLink != b / n)
            throw std::runtime_error(std::string(argv[a]) + ": two different bit counts per link");
          bitsPerLink = b / n;
          continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string channel, seed, channelSeed;
        double snr = 0, ber = 0;
        long long link = 0, errors = 0, genie = 0, events = 0;
        int acquired = 0;
        if (!(ss >> channel >> snr >> link >> seed >> channelSeed >> errors >> ber >> genie >> acquired >> events))
          throw std::runtime_error(std::string(argv[a]) + ": unreadable line: " + line);
        if (!seen.insert({channel, snr, seed, channelSeed}).second)
          throw std::runtime_error(std::string(argv[a]) + ": link " + std::to_string(link) + " counted before");
        lines.push_back({{channel, snr}, {errors, events}});
      }
      if (!lines.empty() && bitsPerLink < 0)
        throw std::runtime_error(std::string(argv[a]) + ": no \"# point\" summary (an unfinished run?)");
      for (const auto& [pt, ee] : lines) {
        Links& l = points[pt];
        l.errors.push_back(ee.first);
        l.events.push_back(ee.second);
        l.bits.push_back(bitsPerLink);
        l.blockErrors.push_back(ee.first > 0 ? 1 : 0);
        l.blocks.push_back(1);
      }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<PointResult> rows;
    for (const auto& [pt, l] : points) {
      PointResult pr;
      pr.channel = pt.first;
      pr.SNRdB = pt.second;
      pr.EsNodB = pt.second + 10 * std::log10(1.25);
      pr.links = static_cast<int64_t>(l.errors.size());
      pr.ber = pr.berLow = pr.berHigh = pr.theory = pr.EbNodB = pr.signalSeconds = nan;
      for (std::size_t i = 0; i < l.errors.size(); ++i) {
        pr.decodedErrors += l.errors[i];
        pr.decodedEvents += l.events[i];
        pr.decodedBits += l.bits[i];
        pr.blockErrors += l.blockErrors[i];
        pr.blocks += l.blocks[i];
      }
      const bool fading = channelFades(pr.channel);
      pr.decodedBer = static_cast<double>(pr.decodedErrors) / static_cast<double>(pr.decodedBits);
      decodedInterval(l.errors, l.events, l.bits, fading, pr.decodedBerLow, pr.decodedBerHigh);
      pr.bler = static_cast<double>(pr.blockErrors) / static_cast<double>(pr.blocks);
      berInterval(l.blockErrors, l.blocks, fading, pr.blerLow, pr.blerHigh);
      rows.push_back(pr);
    }
    std::fputs(pointsCsv(rows).c_str(), stdout);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "pool_links: %s\n", ex.what());
    return 1;
  }
  return 0;
}
