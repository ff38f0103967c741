/*
 * Carries a sweep request from opening its output files to writing their final text. Both outputs
 * are opened before runSweep starts, so a bad path costs no simulation time. While the sweep runs,
 * each point that finishes adds its row to the CSV file in order of completion; afterwards all
 * points are gathered again and both files are rewritten in point order. Processes other than rank
 * 0 take the same path with empty file names, which turns every write into nothing. The stop-rule
 * warnings are separate arithmetic on the plan and run no link.
 */
#include "chain/sweep_run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace hfw::chain {

namespace {

// An output file, opened (and emptied) before the sweep runs; "-" is the
// standard output, written at the end only.
class Output {
 public:
  explicit Output(const std::string& file) : file_(file) {
    if (file_.empty() || file_ == "-") return;
    // Binary mode keeps line ends as a bare '\n' on every platform.
    f_.open(file_, std::ios::binary | std::ios::trunc);
    if (!f_) throw std::runtime_error("hfw: cannot write '" + file_ + "': " + std::strerror(errno));
  }
  bool active() const { return !file_.empty(); }
  // Appends and flushes (to a file only).
  void append(const std::string& text) {
    // The constructor opens a stream only for a real file name, so this also passes over "-".
    if (!f_.is_open()) return;
    f_ << text;
    f_.flush();
  }
  // The file's whole final text.
  void finish(const std::string& text) {
    if (file_.empty()) return;
    if (file_ == "-") {
      std::cout << text << std::flush;
      return;
    }
    f_.close();
    // Truncating again drops the rows appended during the run, which the full text replaces.
    f_.open(file_, std::ios::binary | std::ios::trunc);
    f_ << text;
    // A failed write leaves the stream in its error state, so this one test covers the write and
    // the flush.
    if (!f_.flush()) throw std::runtime_error("hfw: cannot write '" + file_ + "'");
    f_.close();
  }

 private:
  std::string file_;
  std::ofstream f_;
};

}  // namespace

std::vector<std::string> stopRuleWarnings(const SweepPlan& plan) {
  std::vector<std::string> out;
  // Without a minimum time there is nothing to miss, and a symbol count of 0 (not yet resolved)
  // would make the division below meaningless.
  if (plan.minSeconds <= 0 || plan.symbolsPerLink <= 0) return out;
  for (const std::string& ch : plan.channels) {
    // The rate is asked for per channel, so one plan can warn on one channel and not on another.
    // With 4800 symbols at 19200 a second a link lasts 0.25 s; 10 links hold 2.5 s, and a minimum
    // of 60 s would need 240.
    const double perLink = plan.symbolsPerLink / channelSymbolRate(ch, plan.symbolRate);
    const double most = perLink * static_cast<double>(plan.links);
    if (most < plan.minSeconds) {
      char buf[512];
      std::snprintf(buf, sizeof buf,
                    "hfw: the stop rule cannot be met on '%s': minSeconds %g needs %.0f links of %.3g s of signal "
                    "each, but a point runs at most %lld (%.3g s); its points stop there",
                    ch.c_str(), plan.minSeconds, std::ceil(plan.minSeconds / perLink), perLink,
                    static_cast<long long>(plan.links), most);
      out.push_back(buf);
    }
  }
  return out;
}

std::vector<PointResult> runSweepRequest(const SweepRequest& req, const SweepHooks& hooks) {
  const SweepPlan& plan = req.plan;
  const bool writes = hooks.rank == 0;
  Output csv(writes ? req.csv : std::string()), json(writes ? req.json : std::string());
  // One slot per unit of the whole plan, whichever process runs it, as runUnits demands.
  std::vector<UnitResult> results(static_cast<std::size_t>(plan.units()));
  std::string header;
  for (const PointColumn& c : pointColumns()) {
    if (!header.empty()) header += ',';
    header += c.name;
  }
  csv.append(header + "\n");
  auto finished = [&](int64_t p, int64_t kept) {
    const PointResult pr = gatherPoint(plan, results, p, kept);
    if (csv.active()) {
      const std::string all = pointsCsv({pr});
      csv.append(all.substr(all.find('\n') + 1));  // the row without the header
    }
    // Called on every rank, with or without files, and after the row has been flushed.
    if (hooks.finished) hooks.finished(p, pr);
  };
  std::function<void(const std::vector<int64_t>&)> share;
  // The wrapper stays empty when no hook is set; otherwise it adds the results, which runSweep's
  // callback does not pass.
  if (hooks.share) share = [&](const std::vector<int64_t>& round) { hooks.share(round, results); };
  const std::vector<int64_t> kept =
      runSweep(plan, req.threads, hooks.rank, hooks.ranks, results, share, hooks.progress, finished);
  std::vector<PointResult> points = gatherPoints(plan, results, kept);
  csv.finish(pointsCsv(points));
  json.finish(pointsJson(plan, points));
  return points;
}

}  // namespace hfw::chain
